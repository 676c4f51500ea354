// The shared table of cases: the WebAssembly build must give exactly the
// native picmask command's answers, for check, format, strict format and the
// canonical check.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { startWithTestPage } from './browser.js';

const FIELDS = ['picture', 'value', 'check', 'check_column', 'check_reason',
  'format', 'format_text', 'format_column', 'format_reason', 'strict', 'strict_text', 'strict_column', 'strict_reason',
  'canonical', 'canonical_column', 'canonical_reason'];

// The table's escapes: \\ \t \xNN.
function unescape(text) {
  const out = [];
  const raw = Buffer.from(text, 'utf8');
  for (let i = 0; i < raw.length; i += 1) {
    if (raw[i] === 0x5c && i + 1 < raw.length) {
      const next = String.fromCharCode(raw[i + 1]);
      if (next === 'x') {
        out.push(parseInt(raw.subarray(i + 2, i + 4).toString('latin1'), 16));
        i += 3;
      } else {
        out.push(next === 't' ? 9 : 0x5c);
        i += 1;
      }
    } else {
      out.push(raw[i]);
    }
  }
  return out;
}

const table = readFileSync(new URL('../../cases/values.tsv', import.meta.url), 'utf8')
  .split('\n').slice(1).filter((line) => line !== '')
  .map((line, index) => {
    const fields = line.split('\t');
    const row = Object.fromEntries(FIELDS.map((name, at) => [name, fields[at]]));
    return { ...row, line: index + 2, pictureBytes: unescape(row.picture), valueBytes: unescape(row.value) };
  });

let browser;
let page;
before(async () => {
  ({ browser, page } = await startWithTestPage());
});
after(() => browser.stop());

// The page answers every case through the bytes entry, and through the
// string entry when the value is UTF-8 (then the text is compared as bytes).
async function answer(cases) {
  return page.evaluate((cases) => {
    const utf8 = new TextDecoder('utf-8', { fatal: true });
    const asText = (bytes) => { try { return utf8.decode(bytes); } catch { return null; } };
    return cases.map(({ pictureBytes, valueBytes }) => {
      const picture = picmask.picture(new Uint8Array(pictureBytes));
      const value = new Uint8Array(valueBytes);
      const canonical = { canonical: true };
      const bytes = { check: picture.check(value), format: picture.format(value),
        strict: picture.format(value, { strict: true }), test: picture.test(value), all: picture.checkMany([value])[0],
        canonical: picture.check(value, canonical), canonicalTest: picture.test(value, canonical),
        canonicalAll: picture.checkMany([value], canonical)[0] };
      bytes.format.text = Array.from(bytes.format.text);
      bytes.strict.text = Array.from(bytes.strict.text);
      const text = asText(value);
      let string = null;
      if (text !== null) {
        string = { check: picture.check(text), format: picture.format(text),
          strict: picture.format(text, { strict: true }), test: picture.test(text), all: picture.checkMany([text])[0],
          canonical: picture.check(text, canonical), canonicalTest: picture.test(text, canonical),
          canonicalAll: picture.checkMany([text], canonical)[0] };
        // A text that is not UTF-8 cannot be a string: exact tells so.
        string.exact = true;
        for (const mode of ['format', 'strict']) {
          string.exact &&= string[mode].exact === (asText(new Uint8Array(bytes[mode].text)) !== null);
          if (string[mode].exact) string[mode].text = Array.from(new TextEncoder().encode(string[mode].text));
          else string[mode].text = bytes[mode].text;
        }
      }
      picture.dispose();
      return { bytes, string };
    });
  }, cases.map(({ pictureBytes, valueBytes }) => ({ pictureBytes, valueBytes })));
}

function asTable(result, row) {
  const none = (reason) => (reason === '' ? '-' : reason);
  const table = {
    check: result.check.status,
    check_column: String(result.check.byteOffset + 1),
    check_reason: none(result.check.reason),
    canonical: result.canonical.status,
    canonical_column: String(result.canonical.byteOffset + 1),
    canonical_reason: none(result.canonical.reason),
  };
  for (const mode of ['format', 'strict']) {
    const answer = result[mode];
    table[mode] = answer.status;
    table[`${mode}_text`] = answer.status === 'refused' ? row[`${mode}_text`]
      : Buffer.from(answer.text).toString('latin1');
    table[`${mode}_column`] = String(answer.byteOffset + 1);
    table[`${mode}_reason`] = none(answer.reason);
  }
  return table;
}

function expected(row) {
  const fields = Object.fromEntries(FIELDS.slice(2).map((name) => [name, row[name]]));
  // The table escapes the formatted text; compare the bytes themselves.
  for (const mode of ['format', 'strict']) {
    if (row[mode] !== 'refused') fields[`${mode}_text`] = Buffer.from(unescape(row[`${mode}_text`])).toString('latin1');
  }
  return fields;
}

test('every case of the shared table gets the picmask command\'s answer', async () => {
  const results = await answer(table);
  let strings = 0;
  table.forEach((row, index) => {
    const where = `values.tsv:${row.line}: ${row.picture} | ${row.value}`;
    assert.deepEqual(asTable(results[index].bytes, row), expected(row), `${where} (bytes)`);
    // The compiled checker's verdicts: test and checkMany.
    for (const entry of [results[index].bytes, results[index].string].filter(Boolean)) {
      assert.equal(entry.test, row.check === 'complete', `${where}: test`);
      assert.equal(entry.all, row.check, `${where}: checkMany`);
      assert.equal(entry.canonicalTest, row.canonical === 'complete', `${where}: canonical test`);
      assert.equal(entry.canonicalAll, row.canonical, `${where}: canonical checkMany`);
    }
    if (results[index].string) {
      strings += 1;
      assert.equal(results[index].string.exact, true, `${where}: exact tells whether the text is UTF-8`);
      assert.deepEqual(asTable(results[index].string, row), expected(row), `${where} (string)`);
    }
  });
  assert.ok(table.length > 50, 'the table was read');
  assert.ok(strings >= table.length - 5, 'most values also went through the string entry');
  // Formatting, strict too, never splits a character, so a string's results are whole text.
  assert.ok(results.every(({ string }) => !string || (string.strict.exact && string.format.exact)),
            'formatted strings are whole characters');
});
