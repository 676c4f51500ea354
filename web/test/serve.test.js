// The demo's file server: a port that is taken is said in one line, with
// what to do, and no stack trace.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { serve } from './serve.js';

test('a port that is taken gives one line and status 1', async () => {
  const taken = await serve(0);
  const port = new URL(taken.url).port;
  try {
    const script = fileURLToPath(new URL('./serve.js', import.meta.url));
    const done = spawnSync(process.execPath, [script, port], { encoding: 'utf8', timeout: 30000 });
    assert.equal(done.status, 1);
    assert.equal(done.stdout, '');
    assert.equal(done.stderr, `picmask demo: port ${port} is taken; choose another with make web PORT=N\n`);
  } finally {
    taken.close();
  }
});
