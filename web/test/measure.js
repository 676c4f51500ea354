// Sizes and speed of the browser build, for the README (not a test).
//   npm run measure
import { readFileSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { start } from './browser.js';

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function sizes() {
  for (const file of ['dist/kpat-engine.wasm', 'dist/kpat-engine.mjs', 'src/kpat.js', 'src/attach.js']) {
    const bytes = readFileSync(new URL(`../${file}`, import.meta.url));
    console.log(`${file}: ${bytes.length} bytes, ${gzipSync(bytes, { level: 9 }).length} gzip`);
  }
}

async function loadTimes(browser, runs = 15) {
  const times = [];
  for (let run = 0; run < runs; run += 1) {
    const page = await browser.open('/web/test/page.html');
    await page.waitForFunction('window.ready');
    times.push(await page.evaluate(() => performance.now()));
    await page.close();
  }
  console.log(`page open to engine ready (module fetched, compiled, instantiated): median ${median(times).toFixed(1)} ms of ${runs}`);
}

async function inPage(page) {
  return page.evaluate(() => {
    const time = (fn, reps) => {
      const begin = performance.now();
      for (let rep = 0; rep < reps; rep += 1) fn(rep);
      return (performance.now() - begin) / reps;
    };
    const results = {};
    const phone = kpat.picture('(###) ###-####');
    const values = Array.from({ length: 1000 }, (_, i) => `(${String(100 + (i % 900))}) ${String(i).padStart(3, '0').slice(-3)}-${String(1000 + i).slice(-4)}`);
    for (let warm = 0; warm < 3; warm += 1) values.forEach((value) => phone.check(value));
    results.checkNs = time(() => values.forEach((value) => phone.check(value)), 20) / values.length * 1e6;
    results.formatNs = time(() => values.forEach((value) => phone.format(value.replace(/\D/g, ''))), 20) / values.length * 1e6;

    const field = document.getElementById('field');
    const binding = kpat.attach(field, phone);
    field.focus();
    const keys = [...' 5551234567'];
    const typeOne = (key) => field.dispatchEvent(new InputEvent('beforeinput', { inputType: 'insertText', data: key, cancelable: true, bubbles: true }));
    const typeAll = () => {
      binding.value = '';
      keys.forEach(typeOne);
    };
    for (let warm = 0; warm < 50; warm += 1) typeAll();
    const perKey = [];
    for (let rep = 0; rep < 300; rep += 1) {
      binding.value = '';
      for (const key of keys) {
        const begin = performance.now();
        typeOne(key);
        perKey.push(performance.now() - begin);
      }
    }
    perKey.sort((a, b) => a - b);
    results.keyMedianUs = perKey[Math.floor(perKey.length / 2)] * 1000;
    results.keyP99Us = perKey[Math.floor(perKey.length * 0.99)] * 1000;
    results.keyMaxUs = perKey.at(-1) * 1000;
    results.valueCorrect = field.value;
    // An edit in the middle: the browser's edit is simulated by setting the
    // value and the caret, then the input event the binding formats.
    results.editUs = time(() => {
      binding.value = '5551234567';
      field.value = '(555) 12-4567';
      field.setSelectionRange(8, 8);
      field.dispatchEvent(new InputEvent('input', { inputType: 'deleteContentBackward', bubbles: true }));
    }, 2000) * 1000;
    results.editCorrect = field.value;
    binding.detach();
    return results;
  });
}

const browser = await start();
sizes();
await loadTimes(browser);
const page = await browser.open('/web/test/page.html');
await page.waitForFunction('window.ready');
const r = await inPage(page);
console.log(`check, 1000 phone values: ${r.checkNs.toFixed(0)} ns a value (picture.check: UTF-8 in, answer out)`);
console.log(`format, 1000 raw phone values: ${r.formatNs.toFixed(0)} ns a value`);
console.log(`keystroke through attach (typing call, state, validity, events): median ${r.keyMedianUs.toFixed(1)} us, p99 ${r.keyP99Us.toFixed(1)} us, max ${r.keyMaxUs.toFixed(1)} us -> ${r.valueCorrect}`);
console.log(`edit in the middle (format, fallback, caret): ${r.editUs.toFixed(1)} us -> ${r.editCorrect}`);
await browser.stop();
