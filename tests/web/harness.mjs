// What the page's browser tests share: Chromium and its flags, a static server of a page's folder,
// waiting on the page, and reading what it saved.
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { readFileSync } from 'node:fs';
import { extname, join, resolve } from 'node:path';

export const CHROMIUM_ARGS = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync'];
const MIME = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.webmanifest': 'application/manifest+json', '.png': 'image/png' };

// Chromium on PATH, or where $CHROMIUM says.
export function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
}

// Serves the folder on a free port of 127.0.0.1; `routes` maps a path to a page of its own.
export function serve(dir, routes = {}) {
  const root = resolve(dir);
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    if (routes[path] !== undefined) return res.writeHead(200, { 'Content-Type': 'text/html' }).end(routes[path]);
    const file = resolve(join(root, path === '/' ? 'index.html' : path));
    if (!file.startsWith(root + '/')) return res.writeHead(403).end();
    let body;
    try {
      body = readFileSync(file);
    } catch {
      return res.writeHead(404).end();
    }
    res.writeHead(200, { 'Content-Type': MIME[extname(file)] ?? 'application/octet-stream' }).end(body);
  });
  return new Promise((ok) => server.listen(0, '127.0.0.1', () => ok(server)));
}

// What `test` gives once it gives something, within `ms`; else an error saying `what`.
export async function waitFor(what, ms, test) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await test();
    if (v) return v;
    if (Date.now() > end) throw new Error(what);
    await new Promise((ok) => setTimeout(ok, 100));
  }
}

// A file the page saved, as text, or null.
export const savedText = (page, name) => page.evaluate((n) => {
  const b = window.zvGame && window.zvGame.savedFile(n);
  return b ? new TextDecoder().decode(b) : null;
}, name);

// The rows of a table this program wrote (no quoted fields), by column name.
export function csvRows(text) {
  const lines = (text || '').split('\r\n').filter((l) => l.length);
  if (!lines.length) return [];
  const names = lines[0].split(',');
  return lines.slice(1).map((l) => Object.fromEntries(l.split(',').map((v, i) => [names[i], v])));
}

// Everything the origin's storage holds, as text: each localStorage key and value, and each entry
// (its key and its file's contents) of every IndexedDB database.
export const storedText = (page) => page.evaluate(async () => {
  const parts = [];
  for (let i = 0; i < localStorage.length; ++i) parts.push(localStorage.key(i) + '=' + localStorage.getItem(localStorage.key(i)));
  for (const { name } of await indexedDB.databases()) {
    parts.push(await new Promise((ok) => {
      const open = indexedDB.open(name);
      open.onerror = () => ok('');
      open.onsuccess = () => {
        const db = open.result, found = [];
        if (!db.objectStoreNames.length) { db.close(); return ok(''); }
        const all = db.transaction([...db.objectStoreNames]).objectStore(db.objectStoreNames[0]).openCursor();
        all.onsuccess = () => {
          const c = all.result;
          if (!c) { db.close(); return ok(found.join('\n')); }
          const v = c.value && c.value.contents;
          found.push(name + ' ' + c.key + (v ? ' ' + new TextDecoder().decode(v) : ''));
          c.continue();
        };
        all.onerror = () => ok(found.join('\n'));
      };
    }));
  }
  return parts.join('\n');
});
