// The shared typing scripts (cases/typing.tsv) typed into a real input in
// Chromium: keys as keyboard events, pastes through the clipboard, selections
// set on the element. Every step must leave the text, caret, answer and
// reason the native field model gives.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { startWithTestPage } from './browser.js';

const COLUMNS = ['script', 'picture', 'mode', 'action', 'argument', 'text', 'caret', 'result', 'reason', 'status',
  'anchor', 'column'];

// The table's escapes: \\ \t \xNN (a byte; the tables keep them for ASCII controls).
function unescape(text) {
  return text.replace(/\\(x[0-9a-fA-F]{2}|t|\\)/g, (_, code) =>
    code === 't' ? '\t' : code === '\\' ? '\\' : String.fromCharCode(parseInt(code.slice(1), 16)));
}

export function readScripts() {
  const lines = readFileSync(new URL('../../cases/typing.tsv', import.meta.url), 'utf8').split('\n');
  return lines.slice(1).filter((line) => line !== '').map((line, index) => {
    const cells = line.split('\t');
    const step = Object.fromEntries(COLUMNS.map((name, at) => [name, cells[at]]));
    for (const name of ['picture', 'argument', 'text']) step[name] = unescape(step[name]);
    return { ...step, caret: Number(step.caret), anchor: Number(step.anchor), line: index + 2 };
  });
}

let browser;
let page;
before(async () => {
  ({ browser, page } = await startWithTestPage());
  await page.browserContext().overridePermissions(browser.url, ['clipboard-read', 'clipboard-write',
    'clipboard-sanitized-write']);
});
after(() => browser.stop());

async function bind(picture, strict) {
  await page.evaluate((picture, strict) => {
    window.binding?.detach();
    const old = document.getElementById('field');
    const field = document.createElement('input');
    field.id = 'field';
    field.autocomplete = 'off';
    old.replaceWith(field);
    window.refusals = [];
    field.addEventListener('picmask:refused', (event) => refusals.push(event.detail));
    window.binding = picmask.attach(field, picture, { strict });
    field.focus();
  }, picture, strict);
}

async function perform(step) {
  const { action, argument } = step;
  if (action === 'type') {
    for (const key of argument) await page.keyboard.type(key);
  } else if (action === 'paste') {
    await page.evaluate((text) => navigator.clipboard.writeText(text), argument);
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyV', { commands: ['paste'] });
    await page.keyboard.up('Control');
  } else if (action === 'set') {
    await page.evaluate((text) => { binding.value = text; }, argument);
  } else if (action === 'backspace') {
    await page.keyboard.press('Backspace');
  } else if (action === 'delete') {
    await page.keyboard.press('Delete');
  } else if (action === 'select') {
    const [anchor, caret] = argument.split(' ').map(Number);
    await page.evaluate((anchor, caret) => document.getElementById('field').setSelectionRange(
      Math.min(anchor, caret), Math.max(anchor, caret), anchor <= caret ? 'forward' : 'backward'), anchor, caret);
  } else {
    throw new Error(`no action ${action}`);
  }
}

test('the page answers every typing script as the native field model', async () => {
  const steps = readScripts();
  assert.ok(steps.length > 20);
  let script = null;
  const wrong = [];
  for (const step of steps) {
    if (step.script !== script) {
      script = step.script;
      await bind(step.picture, step.mode === 'strict');
    }
    await page.evaluate(() => { window.refusals = []; });
    await perform(step);
    const got = await page.evaluate(() => {
      const field = document.getElementById('field');
      const chars = (text, units) => [...text.slice(0, units)].length;
      // The caret is the end of a selection that moves: selectionEnd unless it was made backward.
      const backward = field.selectionDirection === 'backward';
      const caret = backward ? field.selectionStart : field.selectionEnd;
      const anchor = backward ? field.selectionEnd : field.selectionStart;
      const first = window.refusals[0];
      return { text: field.value, caret: chars(field.value, caret), anchor: chars(field.value, anchor),
        refused: first !== undefined, reason: first?.reason ?? '-',
        column: first === undefined ? '-' : String(chars(field.value, first.position) + 1),
        status: binding.state.status };
    });
    const answer = {
      text: got.text,
      caret: got.caret,
      anchor: got.anchor,
      result: got.refused ? 'refused' : 'taken',
      reason: got.reason,
      column: got.column,
      status: got.status === 'complete' ? 'complete' : 'incomplete',
    };
    const want = { text: step.text, caret: step.caret, anchor: step.anchor, result: step.result, reason: step.reason,
      column: step.column, status: step.status };
    if (JSON.stringify(answer) !== JSON.stringify(want)) {
      wrong.push(`typing.tsv:${step.line}: ${step.script} ${step.action} '${step.argument}'\n`
        + `  table: ${JSON.stringify(want)}\n  page:  ${JSON.stringify(answer)}`);
    }
  }
  assert.deepEqual(wrong, []);
  assert.deepEqual(browser.errors, []);
});
