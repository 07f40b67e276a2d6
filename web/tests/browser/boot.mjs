// Boots the built page in each window mode under the shell's content security policy, with a
// fake shell IPC object, in headless Chromium from the system.
import { createServer } from 'node:http';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = fileURLToPath(new URL('.', import.meta.url));
const dist = resolve(here, '../../dist');
const configSource = resolve(here, '../../../config/app_config.cpp');
const CHROMIUM = process.env.CHROMIUM ?? '/usr/bin/chromium';

// The policy exactly as the shell sends it (the string literal pieces of `c.csp`).
async function readCsp() {
  const text = await readFile(configSource, 'utf8');
  const block = text.slice(text.indexOf('c.csp ='), text.indexOf(';\n', text.indexOf('c.csp =')));
  const parts = [...block.matchAll(/"((?:[^"\\]|\\.)*)"/g)].map((m) => m[1]);
  if (parts.length === 0) throw new Error('CSP not found in app_config.cpp');
  return parts.join('');
}

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.woff2': 'font/woff2',
  '.png': 'image/png',
  '.json': 'application/json',
};

function serve(csp) {
  const server = createServer(async (req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    let file = normalize(join(dist, path));
    if (!file.startsWith(dist) || !existsSync(file) || path.endsWith('/')) file = join(dist, 'index.html');
    const body = await readFile(file);
    const type = TYPES[extname(file)] ?? 'application/octet-stream';
    const headers = { 'content-type': type };
    if (type.startsWith('text/html')) headers['content-security-policy'] = csp;
    res.writeHead(200, headers);
    res.end(body);
  });
  return new Promise((ok) => server.listen(0, '127.0.0.1', () => ok(server)));
}

// Installed before the page's scripts, like the shell's own script.
function fakeShell({ label, compact, tray, kv, qaProbe = null }) {
  const store = new Map(Object.entries(kv));
  const callbacks = new Map();
  let nextId = 1;
  const calls = [];
  window.__calls = calls;
  window.__csp = [];
  document.addEventListener('securitypolicyviolation', (e) => {
    window.__csp.push(`${e.violatedDirective} ${e.blockedURI}`);
  });
  const answers = {
    app_info: () => ({
      version: '0.1.6',
      apiHost: 'api.example.test',
      userAgent: 'VorloWallet-Desktop (Darwin)',
      build: 'qa',
      platform: 'macos',
      deviceName: 'test-host',
      vaultBackend: 'keychain',
      qaProbe,
    }),
    receive_compact_open: () => null,
    session_state: () => ({ status: 'locked', uid: 'ID1', email: 'a@b.c', deviceRegistered: true, bioUnlock: false }),
    kv_get: (a) => store.get(a.key) ?? null,
    kv_set: (a) => void store.set(a.key, a.value) ?? null,
    kv_remove: (a) => void store.delete(a.key) ?? null,
    'plugin:event|listen': () => nextId++,
    'plugin:event|unlisten': () => null,
    tray_get_snapshot: () => null,
    qa_ready: () => null,
    activity_ping: () => null,
  };
  const ipc = {
    label,
    invoke(cmd, args = {}) {
      calls.push([cmd, args]);
      const answer = answers[cmd];
      if (!answer) return Promise.reject(`Command ${cmd} not found`);
      return Promise.resolve(answer(args));
    },
    transformCallback(fn) {
      const id = nextId++;
      callbacks.set(id, fn);
      return id;
    },
    unregisterCallback(id) {
      callbacks.delete(id);
    },
  };
  Object.defineProperty(window, '__VORLO_IPC__', { value: Object.freeze(ipc) });
  if (tray) window.__VORLO_TRAY__ = true;
  if (compact) window.__VORLO_COMPACT__ = compact;
}

const MODES = [
  // A locked session with a registered device opens the PIN page in the bare frame.
  { name: 'main', path: '/index.html', label: 'main', ready: '[data-e2e="bare-layout"]', opensCompact: false, lang: 'en-EN' },
  {
    name: 'main under the windows probe',
    path: '/index.html',
    label: 'main',
    qaProbe: 'windows',
    ready: '[data-e2e="bare-layout"]',
    opensCompact: true,
  },
  {
    name: 'tray',
    path: '/index.html?win=tray',
    label: 'tray',
    tray: true,
    kv: { language: 'pl-PL' },
    lang: 'pl-PL',
    ready: '[data-e2e="tray-popover"]',
    qa: 'tray',
    neverLoads: /\/assets\/(App|bootstrap)-/,
  },
  {
    name: 'compact',
    path: '/index.html?win=receive-compact',
    label: 'receive-compact',
    compact: { currency: 'usdt.trc20', ticker: 'USDT', network: 'TRC-20 · Tron', address: 'TQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLSE' },
    kv: { language: 'ru-RU' },
    lang: 'ru-RU',
    ready: '[data-e2e="compact-address"]',
    qa: 'compact',
    neverLoads: /\/assets\/(App|bootstrap)-/,
  },
  // Without the shell nobody is signed in: the app's pages send the user to the sign-in frame.
  { name: 'main, outside the shell', path: '/home', noShell: true, ready: '[data-e2e="auth-layout"]', lang: 'en-EN' },
];

// A stored language wins over the browser's: the PIN page shows its title in it.
async function languageModes() {
  const modes = [];
  for (const lang of ['tr-TR', 'pl-PL', 'ru-RU']) {
    const file = resolve(here, `../../src/shared/i18n/locales/${lang}/translation.json`);
    if (!existsSync(file)) continue;
    const text = JSON.parse(await readFile(file, 'utf8')).pin?.unlock?.title;
    if (typeof text !== 'string') continue;
    modes.push({ name: `main in ${lang}`, path: '/index.html', label: 'main', kv: { language: lang }, lang, ready: '[data-e2e="bare-layout"]', text });
  }
  return modes;
}

async function main() {
  if (!existsSync(join(dist, 'index.html'))) throw new Error('web/dist is missing: run npm run build first');
  const csp = await readCsp();
  // Fonts must be files: font-src 'self' refuses data: addresses.
  const { readdir } = await import('node:fs/promises');
  for (const name of await readdir(join(dist, 'assets'))) {
    if (name.endsWith('.css') && (await readFile(join(dist, 'assets', name), 'utf8')).includes('data:font')) {
      throw new Error(`${name} inlines a font as a data: address`);
    }
  }
  const server = await serve(csp);
  const origin = `http://127.0.0.1:${server.address().port}`;
  const profile = await mkdtemp(join(tmpdir(), 'vorlo-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    locale: 'en-US',
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
  let passed = 0;
  let failed = 0;
  try {
    for (const mode of [...MODES, ...(await languageModes())]) {
      const page = await context.newPage();
      const problems = [];
      page.on('console', (msg) => {
        if (msg.type() === 'error') problems.push(`console: ${msg.text()}`);
      });
      page.on('pageerror', (err) => problems.push(`page error: ${err.message}`));
      page.on('requestfailed', (r) => problems.push(`request failed: ${r.url()}`));
      const requested = [];
      page.on('request', (r) => requested.push(r.url()));
      if (mode.noShell) {
        await page.addInitScript(() => {
          window.__csp = [];
          document.addEventListener('securitypolicyviolation', (e) => window.__csp.push(`${e.violatedDirective} ${e.blockedURI}`));
        });
      } else {
        await page.addInitScript(fakeShell, { label: mode.label, tray: mode.tray, compact: mode.compact, kv: mode.kv ?? {}, qaProbe: mode.qaProbe ?? null });
      }
      try {
        await page.goto(origin + mode.path);
        await page.waitForSelector(mode.ready, { timeout: 10_000 });
        // Let late chunks, fonts and effects settle before counting violations.
        await page.evaluate(() => document.fonts.ready);
        await page.waitForTimeout(200);
        const violations = await page.evaluate(() => window.__csp);
        problems.push(...violations.map((v) => `csp: ${v}`));
        if (mode.neverLoads) {
          for (const url of requested.filter((u) => mode.neverLoads.test(u))) problems.push(`loaded ${url}`);
        }
        // The document carries the language the page shows.
        if (mode.lang) {
          const lang = await page.evaluate(() => document.documentElement.lang);
          if (lang !== mode.lang) problems.push(`document language ${JSON.stringify(lang)}, not ${mode.lang}`);
        }
        if (mode.text) {
          const shown = await page.textContent(mode.ready);
          if (!shown?.includes(mode.text)) problems.push(`shows ${JSON.stringify(shown)}, without ${JSON.stringify(mode.text)}`);
        }
        if (mode.opensCompact !== undefined) {
          const calls = await page.evaluate(() => window.__calls);
          const opened = calls.filter(([cmd]) => cmd === 'receive_compact_open');
          if (mode.opensCompact && (opened.length !== 1 || opened[0][1].args?.currency !== 'usdt.trc20')) {
            problems.push(`expected one receive_compact_open with the QA sample, got ${JSON.stringify(opened)}`);
          }
          if (!mode.opensCompact && opened.length > 0) problems.push('opened the compact window by itself');
        }
        if (mode.qa) {
          const calls = await page.evaluate(() => window.__calls);
          if (!calls.some(([cmd, args]) => cmd === 'qa_ready' && args.what === mode.qa)) problems.push(`no qa_ready ${mode.qa}`);
        }
      } catch (error) {
        problems.push(String(error?.message ?? error).split("\n")[0]);
        if (process.env.DEBUG_BOOT) problems.push(await page.content(), JSON.stringify(await page.evaluate(() => window.__calls)));
      }
      await page.close();
      if (problems.length === 0) {
        passed += 1;
        console.log(`ok   boots: ${mode.name}`);
      } else {
        failed += 1;
        console.log(`FAIL boots: ${mode.name}\n  ${problems.join('\n  ')}`);
      }
    }
  } finally {
    await context.close();
    server.close();
    await rm(profile, { recursive: true, force: true });
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
