// Compiled with tsc --noEmit --strict by types.test.js: the declarations
// must describe the module as a page uses it.
import { attach, load, Picture, PictureError, type CheckResult, type FormatResult } from '../src/picmask.js';

export async function usage(input: HTMLInputElement): Promise<string[]> {
  const picmask = await load({ wasmUrl: new URL('../dist/picmask-engine.wasm', import.meta.url) });
  const phone: Picture = picmask.picture('(###) ###-####');
  const checked: CheckResult = phone.check('(555) 123-45');
  const formatted: FormatResult = phone.format('5551234567');
  const strict: FormatResult = phone.format('555-123-4567', { strict: true });
  const bytes: Uint8Array = phone.format(new Uint8Array([53])).text;
  input.pattern = phone.regex();
  const posix: string = phone.regex('posix');
  const binding = picmask.attach(input, '(###) ###-####', { refusedMs: 200, strict: false, capacity: 64 });
  input.addEventListener('picmask:refused', (event) => console.log(event.detail.reason, event.detail.key));
  input.addEventListener('picmask:change', (event) => console.log(event.detail.text, event.detail.status));
  binding.value = '555';
  const rest: string = binding.rest('_').fixed ? binding.rest().text : '';
  binding.undo();
  binding.redo();
  const own = attach(input, phone);
  own.detach();
  binding.detach();
  try {
    picmask.picture('{');
  } catch (error) {
    if (error instanceof PictureError) return [error.reason, String(error.column), String(error.position)];
  }
  phone.dispose();
  return [checked.status, formatted.text, String(bytes.length), phone.explain(), binding.state.reason, posix, strict.status, rest];
}
