// Starts Debian's Chromium headless through puppeteer-core, and the file
// server, for one test file.
import { accessSync, constants, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, join } from 'node:path';
import puppeteer from 'puppeteer-core';
import { serve } from './serve.js';

export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH ?? '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      try {
        accessSync(join(dir, name), constants.X_OK);
        return join(dir, name);
      } catch { /* not here */ }
    }
  }
  throw new Error('no chromium on PATH: run ./setup.sh web');
}

// root: the folder the file server serves (the repository by default).
export async function start(root) {
  const server = await serve(0, root);
  const profile = mkdtempSync(join(tmpdir(), 'picmask-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync', '--disable-dev-shm-usage',
    `--user-data-dir=${profile}`];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: findChromium(), headless: true, args,
    userDataDir: profile });
  const errors = [];
  const open = async (path) => {
    const page = await browser.newPage();
    page.on('pageerror', (error) => errors.push(error));
    page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
    await page.goto(server.url + path);
    return page;
  };
  const stop = async () => {
    await browser.close();
    server.close();
    rmSync(profile, { recursive: true, force: true });
  };
  return { browser, open, stop, errors, url: server.url };
}

// A browser with the test page open and its module loaded.
export async function startWithTestPage() {
  const browser = await start();
  const page = await browser.open('/web/test/page.html');
  await page.waitForFunction('window.ready');
  return { browser, page };
}
