// The module's API in Chromium: compiling, checking, formatting, explaining,
// positions in UTF-16 units and bytes, the bytes entry, disposing.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { startWithTestPage } from './browser.js';

let browser;
let page;
before(async () => {
  ({ browser, page } = await startWithTestPage());
});
after(() => browser.stop());

const run = (fn, ...args) => page.evaluate(fn, ...args);

test('a picture that does not compile throws a PictureError with column, position and reason', async () => {
  const cases = [
    // picture, column (bytes, 1-based), position (UTF-16 units), reason
    ['{Mon,Tue', 1, 0, "'{' is never closed"],
    ['ab{é', 4, 3, 'bytes 128 to 255 are not allowed in a picture'],
    ['', 1, 0, null],
    ['##\u0000#', 3, 2, 'a picture cannot hold a NUL byte'],
  ];
  const results = await run((cases) => cases.map(([source]) => {
    try {
      picmask.picture(source);
      return null;
    } catch (error) {
      return { name: error.name, isError: error instanceof picmaskModule.PictureError, column: error.column,
        position: error.position, reason: error.reason, message: error.message, source: error.source };
    }
  }), cases);
  cases.forEach(([source, column, position, reason], index) => {
    const got = results[index];
    assert.ok(got, `${JSON.stringify(source)} must not compile`);
    assert.equal(got.isError, true);
    assert.equal(got.name, 'PictureError');
    assert.equal(got.source, source);
    assert.deepEqual([got.column, got.position], [column, position], JSON.stringify(source));
    if (reason) assert.equal(got.reason, reason);
    assert.ok(got.reason.length > 0);
    assert.equal(got.message, `picture does not compile at column ${column}: ${got.reason}`);
  });
});

test('check and format give positions in UTF-16 units and in bytes', async () => {
  const cases = [
    // picture, value, check: [status, position, byteOffset, reason]
    ['@@#', 'é€x', ['refused', 1, 2, "expected a digit, not '€'"]],
    ['@@@@#', '😀1', ['complete', 3, 5, '']],
    ['@@@@#', '😀', ['incomplete', 2, 4, 'incomplete, expected a digit']],
    ['#-#', '1-x', ['refused', 2, 2, "expected a digit, not 'x'"]],
    ['@@', 'a\u0000', ['complete', 2, 2, '']],
  ];
  const results = await run((cases) => cases.map(([source, value]) => {
    const picture = picmask.picture(source);
    const { status, position, byteOffset, reason } = picture.check(value);
    picture.dispose();
    return [status, position, byteOffset, reason];
  }), cases);
  cases.forEach(([source, value, want], index) => assert.deepEqual(results[index], want, `${source} ${value}`));
});

test('format answers with the text, also when it stops or comes out incomplete', async () => {
  const got = await run(() => {
    const phone = picmask.picture('(###) ###-####');
    const results = ['5551234567', '(555) 123-4567', '555', 'x55', '', '813.448-4801'].map((value) => phone.format(value));
    results.push(phone.format('x55', { strict: true }), phone.format('813.448-4801', { strict: true }));
    phone.dispose();
    return results;
  });
  assert.deepEqual(got.map(({ text, status, position, reason }) => [text, status, position, reason]), [
    ['(555) 123-4567', 'complete', 10, ''],
    ['(555) 123-4567', 'complete', 14, ''],
    ['(555) ', 'incomplete', 3, 'incomplete, expected a digit'],
    // Told after the '(' that the picture fills in by itself.
    ['', 'refused', 0, "expected a digit, not 'x'"],
    ['', 'incomplete', 0, "incomplete, expected '('"],
    ['(813) 448-4801', 'complete', 12, ''],
    ['', 'refused', 0, "expected '(', not 'x'"],
    ['(813) ', 'refused', 3, "expected a digit, not '.'"],
  ]);
  assert.equal(got[2].expected, 'expected a digit');
});

test('the bytes entry takes and gives Uint8Array, for values that are not UTF-8', async () => {
  const got = await run(() => {
    const picture = picmask.picture(new Uint8Array([0x40, 0x21, 0x23]));  // "@!#"
    const check = picture.check(new Uint8Array([0xff, 0x61, 0x31]));
    const format = picture.format(new Uint8Array([0xff, 0x61, 0x31]));
    const refused = picture.check(new Uint8Array([0xff, 0xfe, 0xfd]));
    picture.dispose();
    return { check, format: { ...format, isBytes: format.text instanceof Uint8Array, text: Array.from(format.text) },
      refused };
  });
  assert.equal(got.check.status, 'complete');
  assert.deepEqual(got.format.text, [0xff, 0x41, 0x31]);
  assert.equal(got.format.isBytes, true);
  assert.deepEqual([got.refused.status, got.refused.position, got.refused.reason],
    ['refused', 2, "expected a digit, not '\\xfd'"]);
});

test('explain gives the compiled tree, one element a line', async () => {
  const tree = await run(() => picmask.picture('{Mon,T{ue,hu},Wed}').explain());
  assert.equal(tree, [
    'Alternate',
    "  Format 'Mon'",
    '  Sequence',
    "    Format 'T'",
    '    Alternate',
    "      Format 'ue'",
    "      Format 'hu'",
    "  Format 'Wed'",
    '',
  ].join('\n'));
});

test('long values grow the memory and come back whole', async () => {
  const got = await run(() => {
    const digits = picmask.picture('*#');
    const value = '7'.repeat(1 << 20);
    const check = digits.check(value);
    const format = digits.format(value);
    const late = digits.check(`${'7'.repeat(1 << 20)}x`);
    digits.dispose();
    return { check: check.status, same: format.text === value, late: [late.status, late.position] };
  });
  assert.deepEqual(got, { check: 'complete', same: true, late: ['refused', 1 << 20] });
});

test('test and checkMany answer through the compiled checker, between other calls and as memory grows', async () => {
  const got = await run(() => {
    const phone = picmask.picture('(###) ###-####');
    const values = ['(555) 123-4567', '555-1234', '(555) 12', new TextEncoder().encode('(555) 000-1111'),
      '(555) 123-4567\u00e9', ''];
    const tests = values.map((value) => phone.test(value));
    // A long value moves the module's input; the short ones after it still land.
    const long = phone.test(`(555) 123-4567${'9'.repeat(1 << 20)}`);
    const after = [phone.check('(555) 1').status, phone.test('(555) 123-4567'), phone.test('(555) 123-456')];
    const all = phone.checkMany([...values, '7'.repeat(1 << 16)]);
    const many = phone.checkMany(Array.from({ length: 10000 }, (_, i) => (i % 2 ? '(555) 123-4567' : '555')));
    let thrown = null;
    try { phone.checkMany('not an array'); } catch (error) { thrown = error.constructor.name; }
    phone.dispose();
    let disposed = null;
    try { phone.test('(555) 123-4567'); } catch (error) { disposed = error.message; }
    return { tests, long, after, all, many: [many.length, many.filter((s) => s === 'complete').length], thrown,
      disposed };
  });
  assert.deepEqual(got, {
    tests: [true, false, false, true, false, false],
    long: false,
    after: ['incomplete', true, false],
    all: ['complete', 'refused', 'incomplete', 'complete', 'refused', 'incomplete', 'refused'],
    many: [10000, 5000],
    thrown: 'TypeError',
    disposed: 'picmask: the picture has been disposed',
  });
});

test('a disposed picture refuses every call; disposing twice is harmless', async () => {
  const got = await run(() => {
    const picture = picmask.picture('###');
    picture.dispose();
    picture.dispose();
    const calls = [() => picture.check('1'), () => picture.format('1'), () => picture.explain()];
    return { disposed: picture.disposed, errors: calls.map((call) => { try { call(); return null; } catch (e) { return e.message; } }) };
  });
  assert.equal(got.disposed, true);
  for (const error of got.errors) assert.match(error ?? '', /disposed/);
});

test('load() gives one shared instance, or one of its own from wasmUrl or wasmBinary', async () => {
  assert.deepEqual(browser.errors, [], 'no errors in the page so far');
  const got = await run(async () => {
    const again = await picmaskModule.load();
    const url = new URL('../dist/picmask-engine.wasm', location.href);
    const fromUrl = await picmaskModule.load({ wasmUrl: url });
    const binary = await (await fetch(url)).arrayBuffer();
    const fromBinary = await picmaskModule.load({ wasmBinary: binary });
    let missing = null;
    try { await picmaskModule.load({ wasmUrl: new URL('nothing.wasm', location.href) }); } catch (e) { missing = String(e); }
    let error = null;
    try { picmask.picture('#').check(5); } catch (e) { error = e.name; }
    const answers = [fromUrl, fromBinary].map((instance) => instance.picture('#-#').format('12').text);
    return { same: again === picmask, own: fromUrl !== picmask && fromBinary !== picmask, answers, missing: missing !== null, error };
  });
  assert.deepEqual(got, { same: true, own: true, answers: ['1-2', '1-2'], missing: true, error: 'TypeError' });
  // The missing module's 404, and nothing else.
  assert.ok(browser.errors.every((error) => /404/.test(String(error))), String(browser.errors));
  browser.errors.length = 0;
});

test('the module works in a module worker too', async () => {
  const got = await run(() => new Promise((resolve, reject) => {
    const worker = new Worker('./worker.js', { type: 'module' });
    worker.onerror = (event) => reject(new Error(event.message));
    worker.onmessage = ({ data }) => {
      if (data === 'ready') worker.postMessage(['(###) ###-####', '5551234567']);
      else resolve(data);
    };
  }));
  assert.deepEqual([got.check.status, got.check.reason, got.format], ['refused', "expected '(', not '5'", '(555) 123-4567']);
});

test('formatting that needs far more room than the value grows its buffer', async () => {
  // Each digit brings 49 literals with it.
  const got = await run(() => {
    const picture = picmask.picture(`*{#${'-'.repeat(49)}}`);
    const format = picture.format('1'.repeat(1000));
    picture.dispose();
    return [format.status, format.text.length, format.text.slice(0, 52)];
  });
  assert.deepEqual(got, ['complete', 50000, `1${'-'.repeat(49)}1-`]);
});
