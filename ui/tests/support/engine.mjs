// Starts a real engine for one test: the built application folder copied
// into a fresh temporary folder, run headless, stopped and removed after.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const LISTENING = /\[Kestrova\] Local engine listening at (http:\/\/127\.0\.0\.1:\d+\/)/;

export function appDir() {
  const dir = process.env.TOVANI_APP_DIR;
  if (!dir || !fs.existsSync(path.join(dir, 'tovani-gas'))) {
    throw new Error('TOVANI_APP_DIR must name the built application folder (with tovani-gas and ui/)');
  }
  return dir;
}

async function waitForState(url, deadline) {
  while (Date.now() < deadline) {
    try {
      const res = await fetch(new URL('api/state', url));
      if (res.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`engine at ${url} did not answer GET /api/state`);
}

// env: extra environment variables for the engine (fake outside services).
export async function startEngine({ env = {} } = {}) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tovani-ui-test-'));
  const source = appDir();
  fs.copyFileSync(path.join(source, 'tovani-gas'), path.join(folder, 'tovani-gas'));
  fs.chmodSync(path.join(folder, 'tovani-gas'), 0o755);
  fs.cpSync(path.join(source, 'ui'), path.join(folder, 'ui'), { recursive: true });
  const child = spawn('./tovani-gas', ['--headless'], { cwd: folder, env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`engine did not report its address:\n${output}`)), 20000);
    const onData = (chunk) => {
      output += chunk.toString();
      const m = output.match(LISTENING);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    };
    child.stdout.on('data', onData);
    child.stderr.on('data', (chunk) => { output += chunk.toString(); });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`engine exited with ${code} before listening:\n${output}`));
    });
  });
  await waitForState(url, Date.now() + 20000);

  // With Staff Access on, the test's own reads need a session: signInAs
  // keeps one for every later call.
  let session = '';
  async function call(method, route, body) {
    const headers = body ? { 'Content-Type': 'application/json' } : {};
    if (session) headers['X-Tovani-Session'] = session;
    const res = await fetch(new URL(route.replace(/^\//, ''), url), {
      method,
      headers,
      body: body ? JSON.stringify(body) : undefined,
    });
    const text = await res.text();
    let json = null;
    try { json = JSON.parse(text); } catch { json = null; }
    return { status: res.status, json, text, headers: res.headers };
  }

  return {
    url,
    folder,
    async signInAs(username, pin) {
      const res = await call('POST', '/api/tovani/rbac/login', { username, pin });
      session = (res.json && res.json.token) || '';
      return res;
    },
    get: (route) => call('GET', route),
    post: (route, body) => call('POST', route, body),
    async state() {
      return (await call('GET', '/api/state')).json;
    },
    async stop() {
      if (child.exitCode === null) {
        const exited = new Promise((r) => child.once('exit', r));
        child.kill('SIGTERM');
        const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
        await exited;
        clearTimeout(timer);
      }
      fs.rmSync(folder, { recursive: true, force: true });
    },
  };
}
