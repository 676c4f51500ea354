// The demo page: it loads without errors, a preset can be typed against, a
// picture that does not compile is shown with a caret. Leaves a screenshot
// in build/demo.png for a person to look at.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { start } from './browser.js';

let browser;
let page;
before(async () => {
  browser = await start();
  page = await browser.open('/web/demo/');
  await page.setViewport({ width: 1280, height: 1000 });
  await page.waitForSelector('body[data-ready="true"]');
});
after(() => browser.stop());

const text = (selector) => page.$eval(selector, (element) => element.textContent);

test('the demo types against the chosen picture and explains it', async () => {
  const presets = await page.$$eval('.preset', (buttons) => buttons.map((button) => button.textContent));
  assert.ok(presets.length >= 5);
  await page.click('.preset:nth-child(3)');  // the date with month names
  await page.keyboard.type('mar 15 2024');
  assert.equal(await page.$eval('#field', (field) => field.value), 'Mar 15, 2024');
  assert.equal(await text('#badge'), 'complete');
  assert.match(await text('#tree'), /^Sequence\n {2}Alternate\n/);
  await page.click('.preset:nth-child(1)');
  await page.keyboard.type('x');
  assert.match(await text('#log'), /✕ "x": expected a digit or '\(', not 'x'/);
  await page.keyboard.type('5551234');
  await page.click('.submit');
  assert.equal(await text('#form-result'), '✓ The form is valid.');
  mkdirSync(new URL('../build', import.meta.url), { recursive: true });
  await page.screenshot({ path: new URL('../build/demo.png', import.meta.url).pathname, fullPage: true });
});

test('a picture that does not compile is shown with a caret under its column', async () => {
  await page.click('#picture', { clickCount: 3 });
  await page.keyboard.type('(###) {###');
  assert.equal(await page.$eval('#picture-error', (element) => element.hidden), false);
  assert.equal(await text('#picture-caret'), '(###) {###\n      ^');
  assert.equal(await text('#picture-reason'), "Does not compile at column 7: '{' is never closed");
  await page.screenshot({ path: new URL('../build/demo-error.png', import.meta.url).pathname });
  await page.keyboard.type('}');
  assert.equal(await page.$eval('#picture-error', (element) => element.hidden), true);
  assert.deepEqual(browser.errors, []);
});
