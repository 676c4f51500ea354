// The npm package as a user gets it: `npm pack` makes the tarball, which is
// installed into a scratch project and used there exactly as the README's
// "From the package" section shows, from Node and from a page in Chromium
// with an import map.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build as esbuild } from 'esbuild';
import { build as viteBuild } from 'vite';
import { start } from './browser.js';

const WEB = fileURLToPath(new URL('..', import.meta.url));
let scratch;
let packed;

// The blocks of a language in the README's package section, in order.
function readmeBlocks(language) {
  const text = readFileSync(join(WEB, 'README.md'), 'utf8');
  const start = text.indexOf('## From the package');
  const section = text.slice(start, text.indexOf('\n## ', start + 1));
  const blocks = [...section.matchAll(new RegExp('```' + language + '\\n([\\s\\S]*?)```', 'g'))].map((m) => m[1]);
  assert.ok(blocks.length > 0, `the README shows a ${language} block`);
  return blocks;
}

const readmeBlock = (language) => readmeBlocks(language)[0];

before(() => {
  scratch = mkdtempSync(join(tmpdir(), 'picmask-package-'));
  const output = execFileSync('npm', ['pack', '--json', '--pack-destination', scratch],
    { cwd: WEB, encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  [packed] = JSON.parse(output);
  writeFileSync(join(scratch, 'package.json'), JSON.stringify({ name: 'scratch', private: true, type: 'module' }));
  execFileSync('npm', ['install', '--offline', '--no-audit', '--no-fund', `./${packed.filename}`],
    { cwd: scratch, stdio: 'ignore' });
});
after(() => rmSync(scratch, { recursive: true, force: true }));

test('the tarball holds the module, its types, the engine and the licence, and nothing of the build', () => {
  assert.equal(packed.filename, 'picmask-0.1.0.tgz');
  const files = packed.files.map(({ path }) => path).sort();
  for (const wanted of ['LICENSE', 'README.md', 'package.json', 'src/picmask.js', 'src/attach.js', 'src/internals.js',
    'src/picmask.d.ts', 'dist/picmask-engine.mjs', 'dist/picmask-engine.wasm']) {
    assert.ok(files.includes(wanted), `${wanted} is in the package`);
  }
  assert.deepEqual(files.filter((path) => /^(test|wrapper|demo|build|node_modules)\//.test(path)), []);
  // Every file readable by all and executable by none; no script names a file the tarball lacks.
  assert.deepEqual(packed.files.filter(({ mode }) => mode !== 0o644).map(({ path }) => path), []);
  const manifest = JSON.parse(readFileSync(join(scratch, 'node_modules', 'picmask', 'package.json'), 'utf8'));
  assert.equal(manifest.license, 'MIT');
  assert.equal(manifest.private, undefined);
  assert.equal(manifest.scripts, undefined);
  // The README is a user's: how to install and use the package, not how to develop it.
  const readme = readFileSync(join(scratch, 'node_modules', 'picmask', 'README.md'), 'utf8');
  assert.match(readme, /npm install \.\/picmask-0\.1\.0\.tgz/);
  assert.doesNotMatch(readme, /make web|build\.sh|web-test/);
  assert.equal(readFileSync(join(scratch, 'node_modules', 'picmask', 'LICENSE'), 'utf8'),
    readFileSync(join(WEB, '..', 'LICENSE'), 'utf8'));
});

test('Node uses the installed package as the README shows', () => {
  writeFileSync(join(scratch, 'use.mjs'), readmeBlock('js'));
  const output = execFileSync(process.execPath, ['use.mjs'], { cwd: scratch, encoding: 'utf8' });
  assert.equal(output, '(813) 448-4801 incomplete, expected a digit\n');
});

test('a page uses the installed package through an import map as the README shows', async () => {
  // The icon link only keeps the browser from asking for a favicon.
  writeFileSync(join(scratch, 'index.html'),
    `<!doctype html>\n<meta charset="utf-8">\n<link rel="icon" href="data:,">\n${readmeBlock('html')}`);
  const browser = await start(scratch);
  try {
    const page = await browser.open('/index.html');
    await page.waitForFunction(() => document.title !== '');
    assert.equal(await page.title(), '(555) 123-4567');
    await page.focus('#phone');
    await page.keyboard.type('5551234567');
    assert.equal(await page.$eval('#phone', (input) => input.value), '(555) 123-4567');
    assert.deepEqual(browser.errors, []);
  } finally {
    await browser.stop();
  }
});

// A page whose script is the README's for a bundler, built into folder/out.
function writePage(folder, script) {
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, 'main.js'),
    `${script}\nwindow.addEventListener('unhandledrejection', (event) => { document.title = String(event.reason); });\n`);
  writeFileSync(join(folder, 'index.html'), '<!doctype html>\n<meta charset="utf-8">\n<link rel="icon" href="data:,">\n'
    + '<input id="phone">\n<script type="module" src="./main.js"></script>\n');
}

// Types into the built page's field, or gives the title an error set.
async function typeInto(folder, path) {
  const browser = await start(folder);
  try {
    const page = await browser.open(path);
    // Bound (attach sets aria-invalid), or failed (the title holds the error).
    await page.waitForFunction(() => document.title !== ''
      || document.querySelector('#phone').getAttribute('aria-invalid') !== null);
    await page.focus('#phone');
    const title = await page.title();
    if (title !== '') return { title, errors: browser.errors };
    await page.keyboard.type('5551234567');
    return { value: await page.$eval('#phone', (input) => input.value), errors: browser.errors };
  } finally {
    await browser.stop();
  }
}

const phoneTyped = { value: '(555) 123-4567', errors: [] };

test('Vite bundles the package unchanged, the .wasm with it, as the README shows', async () => {
  const app = join(scratch, 'vite-app');
  writePage(app, readmeBlocks('js')[1]);
  await viteBuild({ root: app, logLevel: 'silent', configFile: false, build: { outDir: 'out' } });
  const assets = readdirSync(join(app, 'out', 'assets'));
  assert.ok(assets.some((name) => name.endsWith('.wasm')), `vite copied the engine: ${assets}`);
  const bundle = assets.filter((name) => name.endsWith('.js')).map((name) => readFileSync(join(app, 'out', 'assets', name), 'utf8')).join('');
  assert.doesNotMatch(bundle, /from\s*["']node:|require\(["']node:/);
  assert.deepEqual(await typeInto(join(app, 'out'), '/index.html'), phoneTyped);
});

test('esbuild bundles the package unchanged; the page gives the .wasm its address', async () => {
  const app = join(scratch, 'esbuild-app');
  const [, , script] = readmeBlocks('js');
  assert.match(script, /--loader:\.wasm=file/);
  writePage(app, script);
  const options = { absWorkingDir: app, bundle: true, format: 'esm', platform: 'browser', logLevel: 'silent',
    loader: { '.wasm': 'file' } };
  await esbuild({ ...options, entryPoints: ['main.js'], outdir: 'out' });
  writeFileSync(join(app, 'out', 'index.html'), readFileSync(join(app, 'index.html'), 'utf8'));
  assert.ok(readdirSync(join(app, 'out')).some((name) => name.endsWith('.wasm')));
  assert.deepEqual(await typeInto(join(app, 'out'), '/index.html'), phoneTyped);

  // Without the address, the .wasm is not beside the bundle: the error says where it looked and what to pass.
  writePage(join(app, 'plain'), "import { load } from 'picmask';\n"
    + "load().then((picmask) => picmask.attach(document.querySelector('#phone'), '#'));");
  await esbuild({ ...options, entryPoints: ['plain/main.js'], outdir: 'plain/out' });
  writeFileSync(join(app, 'plain', 'out', 'index.html'), readFileSync(join(app, 'index.html'), 'utf8'));
  const refused = await typeInto(join(app, 'plain', 'out'), '/index.html');
  assert.match(refused.title, /^Error: picmask: the engine could not be loaded from picmask-engine\.wasm beside the script .*load\(\{ wasmUrl \}\)/);
});
