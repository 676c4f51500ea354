// Sizes and speed of the browser build, for the README (not a test).
//   node test/measure.js (after sh build.sh; make bench runs both)
import { readFileSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { start } from './browser.js';

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function sizes() {
  for (const file of ['dist/picmask-engine.wasm', 'dist/picmask-engine.mjs', 'src/picmask.js', 'src/attach.js']) {
    const bytes = readFileSync(new URL(`../${file}`, import.meta.url));
    console.log(`${file}: ${bytes.length} bytes, ${gzipSync(bytes, { level: 9 }).length} gzip`);
  }
}

async function loadTimes(browser, runs = 15) {
  const times = [];
  const loads = [];
  for (let run = 0; run < runs; run += 1) {
    const page = await browser.open('/web/test/page.html');
    await page.waitForFunction('window.ready');
    times.push(await page.evaluate(() => performance.now()));
    loads.push(await page.evaluate(() => window.loadMs));
    await page.close();
  }
  console.log(`page open to engine ready: median ${median(times).toFixed(1)} ms of ${runs}; `
    + `load() alone (fetch, compile, instantiate the .wasm): median ${median(loads).toFixed(1)} ms`);
}

async function inPage(page) {
  await page.evaluate(async () => {
    const { default: createEngine } = await import('../dist/picmask-engine.mjs');
    const module = await createEngine();
    const put = (text) => {
      const at = module._picmask_input(text.length);
      for (let i = 0; i < text.length; i += 1) module.HEAPU8[at + i] = text.charCodeAt(i);
      return at;
    };
    const handle = module._picmask_compile(put('(###) ###-####'), 14);
    window.rawCheck = (values) => {
      const base = module._picmask_input(values.length * 16);
      values.forEach((value, i) => { for (let c = 0; c < value.length; c += 1) module.HEAPU8[base + i * 16 + c] = value.charCodeAt(c); });
      const check = module._picmask_check;
      const once = () => { for (let i = 0; i < values.length; i += 1) check(handle, base + i * 16, values[i].length); };
      for (let warm = 0; warm < 30; warm += 1) once();
      const begin = performance.now();
      for (let rep = 0; rep < 100; rep += 1) once();
      return (performance.now() - begin) / 100 / values.length;
    };
  });
  return page.evaluate(() => {
    const time = (fn, reps) => {
      const begin = performance.now();
      for (let rep = 0; rep < reps; rep += 1) fn(rep);
      return (performance.now() - begin) / reps;
    };
    const results = {};
    const phone = picmask.picture('(###) ###-####');
    const values = Array.from({ length: 1000 }, (_, i) => `(${String(100 + (i % 900))}) ${String(i).padStart(3, '0').slice(-3)}-${String(1000 + i).slice(-4)}`);
    const raws = values.map((value) => value.replace(/\D/g, ''));
    // Warm up until the engine's code and ours are optimized.
    for (let warm = 0; warm < 30; warm += 1) values.forEach((value, i) => { phone.check(value); phone.format(raws[i]); });
    results.checkNs = time(() => values.forEach((value) => phone.check(value)), 100) / values.length * 1e6;
    // Verdicts alone: test() and checkMany() through the compiled checker,
    // beside the RegExp a page would use instead, in the same page.
    const regexp = /^\(\d{3}\) \d{3}-\d{4}$/;
    let sink = 0;
    for (let warm = 0; warm < 30; warm += 1) values.forEach((value) => { sink += phone.test(value) + regexp.test(value); });
    results.testNs = time(() => values.forEach((value) => { sink += phone.test(value); }), 300) / values.length * 1e6;
    results.regexpNs = time(() => values.forEach((value) => { sink += regexp.test(value); }), 300) / values.length * 1e6;
    results.checkManyNs = time(() => { sink += phone.checkMany(values).length; }, 300) / values.length * 1e6;
    results.sink = sink;
    results.formatNs = time(() => raws.forEach((value) => phone.format(value)), 100) / values.length * 1e6;
    // The bare export, without the module's copying in and out.
    results.rawCheckNs = rawCheck(values) * 1e6;
    const field = document.getElementById('field');
    const binding = picmask.attach(field, phone);
    field.focus();
    const keys = [...' 5551234567'];
    const typeOne = (key) => field.dispatchEvent(new InputEvent('beforeinput', { inputType: 'insertText', data: key, cancelable: true, bubbles: true }));
    const typeAll = () => {
      binding.value = '';
      keys.forEach(typeOne);
    };
    for (let warm = 0; warm < 100; warm += 1) typeAll();
    // The timer is coarse without cross-origin isolation: time whole values.
    const perValue = [];
    for (let rep = 0; rep < 300; rep += 1) {
      const begin = performance.now();
      typeAll();
      perValue.push(performance.now() - begin);
    }
    results.keyMeanUs = perValue.reduce((sum, ms) => sum + ms, 0) / perValue.length / keys.length * 1000;
    results.keyWorstUs = Math.max(...perValue) / keys.length * 1000;
    results.valueCorrect = field.value;
    // At 1,000 characters of text: a key at the end, a key and a Backspace
    // in the middle (each retypes the 500 characters after it).
    binding.detach();
    const long = picmask.attach(field, '*{####-}');
    field.focus();
    const thousand = '1234'.repeat(200);  // 800 digits, 1,000 characters formatted
    const press = (inputType, data, caret) => {
      field.setSelectionRange(caret, caret);
      field.dispatchEvent(new InputEvent('beforeinput', { inputType, data, cancelable: true, bubbles: true }));
    };
    const longKey = (inputType, data, caret) => {
      const times = [];
      for (let rep = 0; rep < 200; rep += 1) {
        long.value = thousand;
        const begin = performance.now();
        for (let key = 0; key < 10; key += 1) press(inputType, data, caret(key));
        times.push((performance.now() - begin) / 10);
      }
      return { meanUs: times.reduce((sum, ms) => sum + ms, 0) / times.length * 1000, worstUs: Math.max(...times) * 1000 };
    };
    results.longEnd = longKey('insertText', '9', () => field.value.length);
    results.longMiddle = longKey('insertText', '9', (key) => 500 + key);
    results.longBackspace = longKey('deleteContentBackward', null, (key) => 500 - key);
    results.longLength = thousand.length + thousand.length / 4;
    long.detach();
    return results;
  });
}

const browser = await start();
sizes();
await loadTimes(browser);
const page = await browser.open('/web/test/page.html');
await page.waitForFunction('window.ready');
const r = await inPage(page);
console.log(`check, 1000 phone values: ${r.checkNs.toFixed(0)} ns a value through picture.check, ${r.rawCheckNs.toFixed(0)} ns through the bare export`);
console.log(`test, 1000 phone values: ${r.testNs.toFixed(0)} ns a value through picture.test, `
  + `${r.regexpNs.toFixed(0)} ns through RegExp.test (test / RegExp: ${(r.testNs / r.regexpNs).toFixed(2)}), `
  + `${r.checkManyNs.toFixed(0)} ns a value through picture.checkMany`);
console.log(`format, 1000 raw phone values: ${r.formatNs.toFixed(0)} ns a value`);
console.log(`keystroke through attach (typing call, state, validity, events): mean ${r.keyMeanUs.toFixed(1)} us, worst value of 300 ${r.keyWorstUs.toFixed(1)} us a key -> ${r.valueCorrect}`);
const show = ({ meanUs, worstUs }) => `mean ${meanUs.toFixed(1)} us, worst run of 10 keys ${worstUs.toFixed(1)} us a key`;
console.log(`keystroke through attach at ${r.longLength} characters of text: at the end ${show(r.longEnd)}; `
  + `in the middle ${show(r.longMiddle)}; Backspace in the middle ${show(r.longBackspace)}`);
await browser.stop();
