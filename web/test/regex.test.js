// The exported ECMAScript expressions, run by Chromium's own RegExp with the
// 'v' flag and by the pattern attribute, and the JSON Schema ones with the
// 'u' flag (as JSON Schema validators run them), in Chromium and in Node:
// each must say of every value what check says, on the shared table's
// pictures and on short values.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { startWithTestPage } from './browser.js';
import { load } from '../src/picmask.js';

let browser;
let page;
before(async () => {
  ({ browser, page } = await startWithTestPage());
});
after(() => browser.stop());

// The table's pictures and values that are text (UTF-8 without escapes of
// other bytes), with \t and \\ read back.
const rows = readFileSync(new URL('../../cases/values.tsv', import.meta.url), 'utf8')
  .split('\n').slice(1).filter((line) => line !== '' && !/\\x/.test(line.split('\t').slice(0, 2).join('\t')))
  .map((line) => line.split('\t').slice(0, 2).map((field) => field.replace(/\\t/g, '\t').replace(/\\\\/g, '\\')));
const valuesOf = new Map();
for (const [picture, value] of rows) valuesOf.set(picture, [...(valuesOf.get(picture) ?? []), value]);

// Runs where picmask is the module: whether RegExp(flag) of each picture's
// flavor of expression says of each value what check says.
function agreement(picmask, cases, flavor, flag) {
  const letters = ['1', 'a', 'Q', '-', '(', ' ', 'x', '\r', '\n', '\u00e9', '\u20ac', '\u{1f600}', '\u0665'];
  const short = [''];
  for (let length = 1, from = 0; length <= 3; length += 1) {
    const to = short.length;
    for (let index = from; index < to; index += 1) for (const letter of letters) short.push(short[index] + letter);
    from = to;
  }
  let exported = 0;
  const refused = [];
  const wrong = [];
  for (const { picture, values } of cases) {
    const compiled = picmask.picture(picture);
    let expression;
    try {
      expression = compiled.regex(flavor);
    } catch (error) {
      refused.push(`${picture}: ${error.message}`);
      continue;
    }
    exported += 1;
    const matcher = new RegExp(expression, flag);
    // A complete value with a line end after it, as '$' would let through elsewhere.
    const ended = values.map((value) => `${value}\n`);
    for (const value of [...values, ...ended, ...short]) {
      const complete = compiled.check(value).status === 'complete';
      if (matcher.test(value) !== complete) wrong.push({ picture, expression, value, complete });
    }
    compiled.dispose();
  }
  return { exported, refused, wrong: wrong.slice(0, 5), total: wrong.length };
}

const cases = [...valuesOf].map(([picture, values]) => ({ picture, values }));

for (const [flavor, flag] of [['ecmascript', 'v'], ['json-schema', 'u']]) {
  test(`RegExp with the ${flag} flag agrees with check on every value (${flavor}, Chromium)`, async () => {
    const got = await run(`(${agreement})(picmask, ${JSON.stringify(cases)}, '${flavor}', '${flag}')`);
    console.log(`regex ${flavor}: ${got.exported} pictures exported; refused: ${got.refused.join('; ')}`);
    assert.deepEqual(got.wrong, []);
    assert.ok(got.exported >= 20, `${got.exported} pictures exported`);
  });
}

test('Node reads the JSON Schema expressions as Chromium does', async () => {
  const got = agreement(await load(), cases, 'json-schema', 'u');
  assert.deepEqual(got.wrong, []);
  assert.ok(got.exported >= 20, `${got.exported} pictures exported`);
});

test('the pattern attribute takes the expression as it is', async () => {
  const got = await run(() => {
    const input = document.createElement('input');
    input.pattern = picmask.picture('(###) ###-####').regex();
    const valid = (value) => {
      input.value = value;
      return input.checkValidity();
    };
    return [valid('(555) 123-4567'), valid('555-1234'), valid('(555) 123-45678')];
  });
  assert.deepEqual(got, [true, false, false]);
});

test('a picture without an expression throws with the reason; a bad flavor is a TypeError', async () => {
  const got = await run(() => {
    const reasons = [];
    for (const [picture, flavor] of [['*99999{*99999#}', 'ecmascript'], ['*?a!-', 'pcre2'], ['#', 'perl']]) {
      try {
        picmask.picture(picture).regex(flavor);
      } catch (error) {
        reasons.push(`${error.name}: ${error.message}`);
      }
    }
    return { reasons, posix: picmask.picture('#####[-####]').regex('posix') };
  });
  assert.deepEqual(got.reasons, [
    'RangeError: picmask: no expression for this picture: its automaton has more states than an expression is written for',
    'RangeError: picmask: no expression for this picture: no value completes it',
    'TypeError: picmask: flavor must be one of pcre2, ecmascript, posix, json-schema',
  ]);
  assert.equal(got.posix, '^[0-9]{5}(-[0-9]{4})?$');
});

// Past PCRE2's limits (groups nested 250 deep, 64 KiB of code) and
// PostgreSQL's, the ECMAScript expressions are the browsers' own to run:
// RegExp with the v flag and the pattern attribute take them, and say what
// check says.
test('large expressions, nested deep, run in RegExp and the pattern attribute', async () => {
  const nested = `{a${'{a,b'.repeat(260)}${'}'.repeat(260)},c}`;
  const cases = [
    [nested, ['aa', `${'b'.repeat(260)}a`, 'b'.repeat(261), 'c', 'ca']],
    ['*7300{#-}', ['1-'.repeat(7300), '1-'.repeat(7299), `${'1-'.repeat(7300)}1`]],
    ['*40000#', ['7'.repeat(40000), '7'.repeat(39999)]],
    ['*99999#', ['7'.repeat(99999), '7'.repeat(100000)]],
  ];
  const got = await run((cases) => {
    const wrong = [];
    const input = document.createElement('input');
    for (const [picture, values] of cases) {
      const compiled = picmask.picture(picture);
      const expression = compiled.regex('ecmascript');
      const matcher = new RegExp(expression, 'v');
      input.pattern = expression;
      for (const value of values) {
        const complete = compiled.check(value).status === 'complete';
        input.value = value;
        if (matcher.test(value) !== complete || input.checkValidity() !== complete) {
          wrong.push({ picture: picture.slice(0, 20), value: value.slice(0, 20), complete });
        }
      }
      compiled.dispose();
    }
    return wrong;
  }, cases);
  assert.deepEqual(got, []);
});

const run = (fn, ...args) => page.evaluate(fn, ...args);
