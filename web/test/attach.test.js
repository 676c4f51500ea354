// attach() in Chromium, driven by real keyboard events and the input-method
// paths of the DevTools protocol: strict typing as the terminal tester types,
// refusals, Backspace, a phone's soft keyboard, paste, IME composition,
// undo and redo, the form's validity, detach. The shared typing scripts are
// in typing.test.js.
import { after, before, beforeEach, test } from 'node:test';
import assert from 'node:assert/strict';
import { startWithTestPage } from './browser.js';

let browser;
let page;
// The page's helpers, installed again after a reload (a phone viewport reloads).
const install = () => page.evaluate(() => {
    // A fresh field for every test, bound to the picture, its events recorded.
    window.bind = (source, options = {}, attributes = {}) => {
      window.binding?.detach();
      const old = document.getElementById('field');
      const field = document.createElement('input');
      field.id = 'field';
      field.autocomplete = 'off';
      for (const [name, value] of Object.entries(attributes)) field.setAttribute(name, value);
      old.replaceWith(field);
      window.events = [];
      field.addEventListener('picmask:refused', (event) => events.push(['refused', event.detail.reason, event.detail.key]));
      field.addEventListener('picmask:change', (event) => events.push(['change', event.detail.text, event.detail.status]));
      field.addEventListener('input', () => events.push(['input', field.value]));
      window.binding = picmask.attach(field, source, options);
      field.focus();
    };
    window.field = () => {
      const field = document.getElementById('field');
      return { value: field.value, caret: field.selectionStart, end: field.selectionEnd,
        valid: field.checkValidity(), message: field.validationMessage, invalid: field.matches(':invalid'),
        ariaInvalid: field.getAttribute('aria-invalid') };
    };
  });
before(async () => {
  ({ browser, page } = await startWithTestPage());
  await install();
});
after(() => browser.stop());
beforeEach(() => page.evaluate(() => window.binding?.detach()));

const bind = (source, options, attributes) => page.evaluate(
  (source, options, attributes) => window.bind(source, options, attributes), source, options, attributes);
const field = () => page.evaluate(() => window.field());
const events = () => page.evaluate(() => window.events);
const caretAt = (index) => page.evaluate((index) => document.getElementById('field').setSelectionRange(index, index), index);

// Types keys one at a time; returns the value after each.
async function typeKeys(keys) {
  const values = [];
  for (const key of keys) {
    if (key === 'Backspace' || key === 'Enter' || key === 'Delete') await page.keyboard.press(key);
    else await page.keyboard.type(key);
    values.push((await field()).value);
  }
  return values;
}

test('strict: keys typed at the end go through the engine as in the tester', async () => {
  const cases = [
    // picture, keys, value after each key
    ['(###) ###-####', [' ', '5', '5', '5', '1', '2', '3', '4', '5', '6', '7'],
      ['(', '(5', '(55', '(555) ', '(555) 1', '(555) 12', '(555) 123-', '(555) 123-4', '(555) 123-45',
        '(555) 123-456', '(555) 123-4567']],
    ['(###) ###-####', ['(', '5', '5', '5', ' ', '1'], ['(', '(5', '(55', '(555) ', '(555) ', '(555) 1']],
    ['#-#', ['1', '2', '3'], ['1-', '1-2', '1-2']],
    ['#-#', ['1', 'Backspace', '2', ' ', '2'], ['1-', '1', '1', '1-', '1-2']],
    ['&&&-####', ['a', 'b', 'c', '1', '2', '3', '4'], ['A', 'AB', 'ABC-', 'ABC-1', 'ABC-12', 'ABC-123', 'ABC-1234']],
    ['{Mon,T{ue,hu},Wed}', ['t', 'h'], ['T', 'Thu']],
    ['{Mon,Tue,Wed}', ['w'], ['Wed']],
    ['[(###)]###-####', ['(', '5', '5', '5', '1'], ['(', '(5', '(55', '(555)', '(555)1']],
    ['[(###)]###-####', ['1', '2', '3', '4'], ['1', '12', '123-', '123-4']],
    ['#*{;,#}', ['1', ',', '2', ' ', '3'], ['1', '1,', '1,2', '1,2,', '1,2,3']],
    ['@@-@', ['é', 'x'], ['é-', 'é-x']],
    ['@-@', ['é'], ['']],
  ];
  for (const [source, keys, want] of cases) {
    await bind(source, { strict: true });
    assert.deepEqual(await typeKeys(keys), want, `${source}: ${keys.join(' ')}`);
    const { caret } = await field();
    assert.equal(caret, want.at(-1).length, `${source}: the caret stays at the end`);
  }
});

test('a refused key leaves the text, flashes a class, tells the reason and fires picmask:refused', async () => {
  await bind('(###) ###-####', { refusedMs: 150 });
  await typeKeys(['x']);
  const right = await page.evaluate(() => {
    const field = document.getElementById('field');
    const status = document.getElementById(field.getAttribute('aria-describedby'));
    return { value: field.value, flashing: field.classList.contains('picmask-refused'), status: status.textContent,
      live: status.getAttribute('aria-live'), role: status.getAttribute('role') };
  });
  // Told after the '(' the field would fill in: a digit is what may come.
  assert.deepEqual(right, { value: '', flashing: true, status: "expected a digit, not 'x'", live: 'polite', role: 'status' });
  assert.deepEqual(await events(), [['refused', "expected a digit, not 'x'", 'x']]);
  await page.waitForFunction(() => !document.getElementById('field').classList.contains('picmask-refused'));
  // A taken key clears the message.
  await typeKeys([' ']);
  const status = await page.evaluate(() => document.querySelector('.picmask-status').textContent);
  assert.equal(status, '');
  assert.deepEqual((await events()).slice(1), [['input', '('], ['change', '(', 'incomplete']]);
});

test('strict: Backspace at the end removes the last character, literal or not, and replays', async () => {
  await bind('(###) ###-####', { strict: true });
  const values = await typeKeys([' ', '5', '5', '5', 'Backspace', 'Backspace', 'Backspace', '1', '2', 'Backspace',
    'Backspace', 'Backspace', 'Backspace', 'Backspace']);
  assert.deepEqual(values, ['(', '(5', '(55', '(555) ', '(555)', '(555', '(55', '(551) ', '(551) 2', '(551) ',
    '(551)', '(551', '(55', '(5']);
  await bind('#-#', { strict: true });
  assert.deepEqual(await typeKeys(['Backspace']), ['']);
  assert.deepEqual(await events(), [], 'Backspace on an empty field does nothing');
});

test('an edit that cannot be formatted is refused: the text and selection stay', async () => {
  await bind('(###) ###-####');
  await page.keyboard.type(' 555');
  await caretAt(2);
  await typeKeys(['x']);
  const got = await field();
  assert.deepEqual([got.value, got.caret], ['(555) ', 2]);
  assert.deepEqual((await events()).filter(([kind]) => kind === 'refused').map(([, reason]) => reason),
    ["expected a digit, not 'x'"]);
  // The engine would fill the literal in between the two bytes of 'é'.
  await bind('@-@');
  await page.evaluate(() => document.execCommand('insertText', false, 'é'));
  assert.equal((await field()).value, '');
  assert.deepEqual((await events()).filter(([kind]) => kind === 'refused').map(([, reason]) => reason),
    ["expected any character, not 'é'"]);
});

test('paste, select-all and type, and inserting text go through formatting', async () => {
  await page.browserContext().overridePermissions(browser.url, ['clipboard-read', 'clipboard-write',
    'clipboard-sanitized-write']);
  const paste = async (text) => {
    await page.evaluate((text) => navigator.clipboard.writeText(text), text);
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyV', { commands: ['paste'] });
    await page.keyboard.up('Control');
    return field();
  };
  const selectAll = async () => {
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyA', { commands: ['selectAll'] });
    await page.keyboard.up('Control');
  };
  await bind('(###) ###-####');
  const pasted = await paste('5551234567');
  assert.deepEqual([pasted.value, pasted.caret, pasted.valid], ['(555) 123-4567', 14, true]);
  await selectAll();
  await typeKeys(['9']);
  assert.deepEqual([(await field()).value, (await field()).caret], ['(9', 2]);
  const refused = await paste('abc');
  assert.deepEqual([refused.value, refused.caret], ['(9', 2]);
  assert.deepEqual((await events()).filter(([kind]) => kind === 'refused').map(([, reason]) => reason),
    ["expected a digit, not 'a'"]);
  await page.evaluate(() => document.execCommand('insertText', false, '55 12'));
  assert.equal((await field()).value, '(955) 12');
});

test('the form knows the state: custom validity while incomplete, :invalid, aria-invalid', async () => {
  await bind('#####[-####]', {}, { name: 'zip' });
  const steps = [];
  steps.push(await field());
  await page.keyboard.type('1234');
  steps.push(await field());
  await page.keyboard.type('5');
  steps.push(await field());
  await page.keyboard.type('6');
  steps.push(await field());
  const formValid = await page.evaluate(() => document.getElementById('form').checkValidity());
  await page.keyboard.type('789');
  steps.push(await field());
  assert.deepEqual(steps.map(({ value, valid, invalid, message, ariaInvalid }) => [value, valid, invalid, message, ariaInvalid]), [
    ['', true, false, '', 'false'],
    ['1234', false, true, 'incomplete, expected a digit', 'true'],
    ['12345', true, false, '', 'false'],
    ['12345-6', false, true, 'incomplete, expected a digit', 'true'],
    ['12345-6789', true, false, '', 'false'],
  ]);
  assert.equal(formValid, false, 'an incomplete field keeps the form from being sent');
  await bind('#####', {}, { required: '' });
  const empty = await field();
  assert.equal(empty.valid, false, 'required still makes an empty field invalid');
});

test('a value already in the field is formatted when attached; binding.value formats too', async () => {
  const got = await page.evaluate(() => {
    const field = document.getElementById('field');
    field.value = '5551234567';
    window.binding = picmask.attach(field, '(###) ###-####');
    const first = [field.value, binding.state.status];
    binding.value = '555';
    return { first, second: [field.value, binding.state.status, binding.state.reason] };
  });
  assert.deepEqual(got, { first: ['(555) 123-4567', 'complete'],
    second: ['(555) ', 'incomplete', 'incomplete, expected a digit'] });
});

test('IME composition is left alone until it ends, then formatted', async () => {
  await bind('(###) ###-####');
  const client = await page.createCDPSession();
  await client.send('Input.imeSetComposition', { text: '5', selectionStart: 1, selectionEnd: 1 });
  const during = await field();
  await client.send('Input.imeSetComposition', { text: '55', selectionStart: 2, selectionEnd: 2 });
  await client.send('Input.insertText', { text: '555' });
  const got = await field();
  assert.equal(during.value, '5', 'the composition is not touched while it lasts');
  assert.equal(got.value, '(555) ');
  await client.detach();
});

test('a soft keyboard that sends no key events types as a keyboard does', async () => {
  // A phone's viewport and touch; the keyboard sends only text (insertText),
  // for each key and for a word it completes, and composes letters.
  const viewport = async (settings) => {
    await page.setViewport(settings);
    await page.waitForFunction('window.ready');
    await install();
  };
  await viewport({ width: 390, height: 844, isMobile: true, hasTouch: true });
  const client = await page.createCDPSession();
  const insert = (text) => client.send('Input.insertText', { text });
  try {
    await bind('(###) ###-####');
    await page.tap('#field');
    for (const key of '5551234567') await insert(key);
    assert.deepEqual([(await field()).value, (await field()).caret], ['(555) 123-4567', 14]);
    await caretAt(6);
    await page.keyboard.press('Backspace');
    assert.deepEqual([(await field()).value, (await field()).caret], ['(551) 234-567', 3]);
    await insert('5');
    assert.deepEqual([(await field()).value, (await field()).caret], ['(555) 123-4567', 6]);
    await bind('{Mon,T{ue,hu},Wed,Fri,S{at,un}}');
    await client.send('Input.imeSetComposition', { text: 'T', selectionStart: 1, selectionEnd: 1 });
    await client.send('Input.imeSetComposition', { text: 'Th', selectionStart: 2, selectionEnd: 2 });
    await client.send('Input.imeSetComposition', { text: 'Thu', selectionStart: 3, selectionEnd: 3 });
    await insert('Thu');
    assert.deepEqual([(await field()).value, (await field()).caret], ['Thu', 3]);
    assert.deepEqual((await events()).filter(([kind]) => kind === 'refused'), []);
  } finally {
    await client.detach();
    await viewport({ width: 800, height: 600 });
  }
});

test('undo and redo restore the text before and after each change', async () => {
  await bind('(###) ###-####');
  await page.keyboard.type('555123');
  await caretAt(2);
  await page.keyboard.press('Backspace');
  assert.equal((await field()).value, '(551) 23');
  const press = async (key, shift = false) => {
    await page.keyboard.down('Control');
    if (shift) await page.keyboard.down('Shift');
    await page.keyboard.press(key);
    if (shift) await page.keyboard.up('Shift');
    await page.keyboard.up('Control');
    return field();
  };
  const undone = await press('KeyZ');
  assert.deepEqual([undone.value, undone.caret], ['(555) 123-', 2]);
  assert.equal((await press('KeyZ')).value, '(555) 12');
  assert.equal((await press('KeyZ', true)).value, '(555) 123-');
  assert.equal((await press('KeyY')).value, '(551) 23');
  assert.equal((await press('KeyY')).value, '(551) 23', 'nothing left to redo');
  const state = await page.evaluate(() => binding.state);
  assert.deepEqual([state.text, state.status], ['(551) 23', 'incomplete']);
});

test('the state after a key is the check of the new text; rest() tells what is left', async () => {
  await bind('#-#');
  const details = [];
  await page.evaluate(() => document.getElementById('field').addEventListener('picmask:change',
    (event) => window.events.push(['detail', event.detail.position])));
  await page.keyboard.type('1');
  const state = await page.evaluate(() => binding.state);
  assert.deepEqual([state.text, state.position, state.status], ['1-', 2, 'incomplete']);
  details.push(...(await events()).filter(([kind]) => kind === 'detail'));
  assert.deepEqual(details, [['detail', 2]]);
  await bind('(###) ###-####');
  await page.keyboard.type('555');
  assert.deepEqual(await page.evaluate(() => binding.rest('_')), { fixed: true, text: '___-____' });
  await bind('#####[-####]');
  await page.keyboard.type('12345');
  assert.deepEqual(await page.evaluate(() => binding.rest()), { fixed: false, text: "expected '-' or the end" });
});

test('a refusal keeps the caret and the selection as they were, and a complete text expects nothing', async () => {
  await bind('(###) ###-####');
  await page.keyboard.type('5551234567');
  assert.deepEqual(await page.evaluate(() => [binding.state.status, binding.state.expected]), ['complete', '']);
  // Strict: a refused value set from the page leaves the caret where it was,
  // so the next key goes on the text rather than replacing it.
  await bind('(###) ###-####', { strict: true });
  await page.keyboard.type('(555');
  await page.evaluate(() => { binding.value = '555-x'; });
  assert.deepEqual(await field().then(({ value, caret, end }) => [value, caret, end]), ['(555) ', 6, 6]);
  await page.keyboard.type('1');
  assert.equal((await field()).value, '(555) 1');
  // A refused key over a backward selection keeps it backward.
  await page.evaluate(() => document.getElementById('field').setSelectionRange(1, 3, 'backward'));
  await page.keyboard.type('x');
  assert.deepEqual(await page.evaluate(() => {
    const input = document.getElementById('field');
    return [input.value, input.selectionStart, input.selectionEnd, input.selectionDirection];
  }), ['(555) 1', 1, 3, 'backward']);
});

test('raw gives and takes the typed characters alone; message words the page\'s own validity text', async () => {
  await bind('(###) ###-####');
  await page.keyboard.type('(555) 123-4567');
  assert.equal(await page.evaluate(() => binding.raw), '5551234567');
  await page.evaluate(() => { binding.raw = '8134484801'; });
  assert.deepEqual(await page.evaluate(() => [binding.value, binding.raw]), ['(813) 448-4801', '8134484801']);
  // A function cannot cross into the page: the page makes the binding itself.
  await page.evaluate(() => window.bind('(###) ###-####',
    { message: (answer) => `Phone: ${answer.status}${answer.key ? ` (${answer.key})` : ''}` }));
  await page.keyboard.type('55x');
  const got = await field();
  assert.equal(got.message, 'Phone: incomplete');
  assert.equal(await page.evaluate(() => document.querySelector('.picmask-status').textContent), 'Phone: refused (x)');
  // The events keep the engine's words.
  assert.deepEqual((await events()).filter(([kind]) => kind === 'refused').map(([, reason]) => reason),
    ["expected a digit, not 'x'"]);
});

test('attach says what is wrong with what it is given, and a second attach replaces the first', async () => {
  const errors = await page.evaluate(() => {
    const attempts = [null, document.createElement('div'), Object.assign(document.createElement('input'), { type: 'number' })];
    return attempts.map((input) => {
      try {
        picmask.attach(input, '#');
        return 'no error';
      } catch (error) {
        return `${error.name}: ${error.message}`;
      }
    });
  });
  assert.deepEqual(errors, [
    'TypeError: picmask.attach: expected an <input> element, not null',
    'TypeError: picmask.attach: expected an <input> element, not a <div>',
    'TypeError: picmask.attach: a <input type="number"> has no caret or selection to keep; '
      + 'use type="text" (with inputmode="numeric" for digits)',
  ]);
  // A framework's re-render that attaches again without detaching: typing goes through one binding.
  await bind('(###) ###-####');
  await page.evaluate(() => { window.second = picmask.attach(document.getElementById('field'), '(###) ###-####'); });
  await page.keyboard.type('5551234567');
  assert.equal((await field()).value, '(555) 123-4567');
  await page.evaluate(() => window.second.detach());
});

test('a deletion the browser makes itself (a word at a time) reaches the field', async () => {
  await bind('&&&-####');
  await page.keyboard.type('abc1234');
  await page.keyboard.down('Control');
  await page.keyboard.press('Backspace');
  await page.keyboard.up('Control');
  const got = await field();
  assert.deepEqual([got.value, got.caret], ['ABC', 3], 'the literal after the word goes with it');
});

test('detach() restores the element', async () => {
  const got = await page.evaluate(() => {
    const field = document.getElementById('field');
    field.setAttribute('aria-describedby', 'help');
    const picture = picmask.picture('###');
    const binding = picmask.attach(field, picture);
    field.focus();
    document.execCommand('insertText', false, '1x');
    const bound = [field.value, field.validationMessage !== '', document.querySelectorAll('.picmask-status').length];
    binding.detach();
    binding.detach();
    document.execCommand('insertText', false, 'x');
    const result = { bound, value: field.value, message: field.validationMessage,
      describedBy: field.getAttribute('aria-describedby'), invalid: field.getAttribute('aria-invalid'),
      statuses: document.querySelectorAll('.picmask-status').length, pictureAlive: !picture.disposed };
    picture.dispose();
    return result;
  });
  assert.deepEqual(got, { bound: ['', false, 1], value: 'x', message: '', describedBy: 'help', invalid: null,
    statuses: 0, pictureAlive: true });
});

test('a picture given as a string is owned by the binding and disposed on detach', async () => {
  const got = await page.evaluate(() => {
    const binding = picmask.attach(document.getElementById('field'), '###');
    const { picture } = binding;
    binding.detach();
    return picture.disposed;
  });
  assert.equal(got, true);
  assert.deepEqual(browser.errors, []);
});
