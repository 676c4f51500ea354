// kpat in the browser: the engine's own C++ built as WebAssembly, behind a
// small API. Strings cross as UTF-8 bytes, so the engine sees exactly what the
// native library sees for the same UTF-8 text.
import createEngine from '../dist/kpat-engine.mjs';
import { attach as attachBinding } from './attach.js';

const encoder = new TextEncoder();
const decoder = new TextDecoder();
const STATUS = ['complete', 'incomplete', 'refused'];

// Offsets of the Answer record of wrapper/engine.cpp.
const REASON_SIZE = 256;
const AT = { status: 0, position: 4, textLength: 8, reasonLength: 12, expectedLength: 16, text: 20,
  reason: 24, expected: 24 + REASON_SIZE + 16 };

// Calls into one instance of the module; every answer is copied out at once.
class Engine {
  constructor(module) {
    this.module = module;
    this.answerAddress = module._kpat_answer();
  }

  // Writes the byte strings one after another into the module's input room;
  // returns the address of each.
  input(...parts) {
    const size = parts.reduce((sum, bytes) => sum + bytes.length, 0);
    const base = this.module._kpat_input(size);
    if (base === 0) throw new RangeError('kpat: out of memory');
    const heap = this.module.HEAPU8;
    let at = base;
    return parts.map((bytes) => {
      heap.set(bytes, at);
      at += bytes.length;
      return at - bytes.length;
    });
  }

  answer(address) {
    const heap = this.module.HEAPU8;
    const view = new DataView(heap.buffer);
    const u32 = (offset) => view.getUint32(address + offset, true);
    const bytes = (at, length) => heap.slice(at, at + length);
    return {
      status: STATUS[view.getInt32(address + AT.status, true)],
      byteOffset: u32(AT.position),
      text: bytes(u32(AT.text), u32(AT.textLength)),
      reason: decoder.decode(bytes(address + AT.reason, u32(AT.reasonLength))),
      expected: decoder.decode(bytes(address + AT.expected, u32(AT.expectedLength))),
    };
  }

  compile(bytes) {
    const [at] = this.input(bytes);
    const handle = this.module._kpat_compile(at, bytes.length);
    return { handle, answer: handle === 0 ? this.answer(this.answerAddress) : null };
  }

  call(name, handle, ...parts) {
    const addresses = this.input(...parts);
    const args = [handle];
    addresses.forEach((at, index) => args.push(at, parts[index].length));
    return this.answer(this.module[name](...args));
  }
}

// The index of the UTF-16 unit that starts the character holding byte
// byteOffset of the UTF-8 form of text (text.length past the end).
export function utf16Index(text, byteOffset) {
  let bytes = 0;
  let units = 0;
  for (const char of text) {
    const code = char.codePointAt(0);
    bytes += code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    if (bytes > byteOffset) return units;
    units += char.length;
  }
  return units;
}

export class PictureError extends Error {
  constructor(source, column, position, reason) {
    super(`picture does not compile at column ${column}: ${reason}`);
    this.name = 'PictureError';
    this.source = source;
    this.column = column;      // 1-based byte column, as the kpat command reports it
    this.position = position;  // index into the picture string (UTF-16 units)
    this.reason = reason;
  }
}

const finalizer = new FinalizationRegistry(({ engine, handle }) => engine.module._kpat_free(handle));
export const internals = Symbol('kpat internals');

function asBytes(value) {
  if (value instanceof Uint8Array) return value;
  if (typeof value === 'string') return encoder.encode(value);
  throw new TypeError('kpat: expected a string or a Uint8Array');
}

// Answers for a string give positions in UTF-16 units; answers for bytes in bytes.
function located(answer, value) {
  const position = typeof value === 'string' ? utf16Index(value, answer.byteOffset) : answer.byteOffset;
  return { status: answer.status, position, byteOffset: answer.byteOffset, reason: answer.reason,
    expected: answer.expected };
}

export class Picture {
  #engine;
  #handle;

  constructor(engine, handle, source) {
    this.#engine = engine;
    this.#handle = handle;
    this.source = source;
    finalizer.register(this, { engine, handle }, this);
  }

  #live() {
    if (this.#handle === 0) throw new Error('kpat: the picture has been disposed');
    return this.#handle;
  }

  check(value) {
    const answer = this.#engine.call('_kpat_check', this.#live(), asBytes(value));
    return located(answer, value);
  }

  format(value) {
    const answer = this.#engine.call('_kpat_format', this.#live(), asBytes(value));
    const text = typeof value === 'string' ? decoder.decode(answer.text) : answer.text;
    return { text, ...located(answer, value) };
  }

  explain() {
    return decoder.decode(this.#engine.call('_kpat_explain', this.#live()).text);
  }

  get disposed() {
    return this.#handle === 0;
  }

  dispose() {
    if (this.#handle === 0) return;
    finalizer.unregister(this);
    this.#engine.module._kpat_free(this.#handle);
    this.#handle = 0;
  }

  // For the input binding: one key typed after text, and which characters of
  // a text were typed rather than filled in.
  get [internals]() {
    return {
      type: (text, key) => {
        const answer = this.#engine.call('_kpat_type', this.#live(), encoder.encode(text), encoder.encode(key));
        return { stored: decoder.decode(answer.text), ...located(answer, text) };
      },
      typedMarks: (text) => {
        const marks = this.#engine.call('_kpat_typed_marks', this.#live(), encoder.encode(text)).text;
        // One mark a UTF-16 unit: that of the first byte of its character.
        const units = [];
        let byte = 0;
        for (const char of text) {
          const code = char.codePointAt(0);
          for (let unit = 0; unit < char.length; unit += 1) units.push(marks[byte] === 1);
          byte += code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        }
        return units;
      },
    };
  }
}

class Kpat {
  #engine;

  constructor(engine) {
    this.#engine = engine;
  }

  picture(source) {
    const bytes = asBytes(source);
    const { handle, answer } = this.#engine.compile(bytes);
    if (handle !== 0) return new Picture(this.#engine, handle, source);
    const position = typeof source === 'string' ? utf16Index(source, answer.byteOffset) : answer.byteOffset;
    throw new PictureError(source, answer.byteOffset + 1, position, answer.reason);
  }

  attach(input, picture, options = {}) {
    if (picture instanceof Picture) return attachBinding(input, picture, options);
    const owned = this.picture(picture);
    return attachBinding(input, owned, { ...options, ownsPicture: true });
  }
}

let defaultInstance = null;

// Loads the module. options.wasmUrl: where kpat-engine.wasm is, when not
// beside kpat-engine.mjs; options.wasmBinary: its bytes, already fetched.
export function load(options = {}) {
  const custom = options.wasmUrl !== undefined || options.wasmBinary !== undefined;
  if (!custom && defaultInstance) return defaultInstance;
  const settings = {};
  if (options.wasmUrl !== undefined) settings.locateFile = () => String(options.wasmUrl);
  if (options.wasmBinary !== undefined) settings.wasmBinary = options.wasmBinary;
  const instance = createEngine(settings).then((module) => new Kpat(new Engine(module)));
  if (!custom) {
    defaultInstance = instance;
    instance.catch(() => { defaultInstance = null; });
  }
  return instance;
}

export { attachBinding as attach };
