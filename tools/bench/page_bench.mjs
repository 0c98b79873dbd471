// The bench's page stage: headless Chromium (playwright-core) runs the game's page and bare
// canvas pages that do the same (page/stars.html: 160 stars at 60 frames a second; page/wait.html:
// woken at 18.2 Hz; page/static.html: a still canvas) one after the other in each pair, and
// prints the medians with their ratios: the CPU of all of Chromium's processes together, the
// frames a second, what the first visit transfers, and the first frame under Chromium's Slow 4G
// emulation. Both are served by scripts/serve_web.py, the README's way of serving the page.
//
//   node tools/bench/page_bench.mjs --page DIR [--runs N] [--seconds S] [--only first-frames]
//
// --only first-frames measures the first frames and the first visit's transfers alone.
import { createRequire } from 'node:module';
import { spawn, execFileSync } from 'node:child_process';
import { createServer } from 'node:net';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { loadavg, cpus } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../..');
// playwright-core comes with the browser test's packages (tests/web: npm ci).
const { chromium } = createRequire(join(root, 'tests/web/package.json'))('playwright-core');

const CHROMIUM_ARGS = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync'];
const VIEWPORT = { width: 1280, height: 720 };
// Chromium's own Slow 4G preset: 1.6 Mbit/s down and 750 kbit/s up at 90 %, 562.5 ms of latency.
const SLOW_4G = { offline: false, latency: 150 * 3.75, downloadThroughput: 1.6e6 / 8 * 0.9, uploadThroughput: 750e3 / 8 * 0.9 };
const PAGE_FILES = ['index.html', 'index.js', 'index.wasm', 'index.data', 'manifest.webmanifest', 'icons/192.png',
  'icons/512.png', 'sw.js'];

function options() {
  const o = { runs: 5, seconds: 10 };
  const args = process.argv.slice(2);
  for (let i = 0; i < args.length; i += 2) {
    const name = args[i].replace(/^--/, '');
    if (!['page', 'runs', 'seconds', 'only'].includes(name) || i + 1 >= args.length)
      throw new Error('usage: node page_bench.mjs --page DIR [--runs N] [--seconds S] [--only first-frames]');
    o[name] = name === 'page' ? resolve(args[i + 1]) : name === 'only' ? args[i + 1] : Number(args[i + 1]);
  }
  if (!o.page) throw new Error('--page is needed');
  if (o.only !== undefined && o.only !== 'first-frames') throw new Error('--only takes first-frames');
  return o;
}

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
}

const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

function freePort() {
  return new Promise((ok, fail) => {
    const s = createServer();
    s.once('error', fail);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => ok(port));
    });
  });
}

// scripts/serve_web.py over `dir`; its log lines ("GET /path HTTP/1.1" status bytes) kept.
async function serve(dir) {
  const port = await freePort();
  const child = spawn('python3', [join(root, 'scripts/serve_web.py'), dir, String(port)], { stdio: ['ignore', 'ignore', 'pipe'] });
  const log = [];
  let rest = '';
  child.stderr.on('data', (d) => {
    const lines = (rest + d).split('\n');
    rest = lines.pop();
    for (const l of lines) {
      const m = /"(\w+) (\S+) [^"]*" (\d+) (\d+)$/.exec(l);
      if (m) log.push({ method: m[1], path: m[2], status: Number(m[3]), bytes: Number(m[4]) });
    }
  });
  const url = `http://127.0.0.1:${port}/`;
  for (let i = 0; i < 100; ++i) {
    try {
      await fetch(url + 'does-not-exist');
      log.length = 0;
      return { url, log, stop: () => child.kill('SIGTERM') };
    } catch {
      await sleep(50);
    }
  }
  child.kill('SIGTERM');
  throw new Error('serve_web.py did not answer');
}

// CPU nanoseconds of every thread of `pid` and of all its descendants.
function treeCpuNs(pid) {
  const parent = new Map();
  for (const d of readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = readFileSync(`/proc/${d}/stat`, 'utf8');
      parent.set(Number(d), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch { /* gone */ }
  }
  let ns = 0;
  for (const p of parent.keys()) {
    let a = p;
    while (a !== pid && parent.has(a) && a > 1) a = parent.get(a);
    if (a !== pid) continue;
    try {
      for (const t of readdirSync(`/proc/${p}/task`)) ns += Number(readFileSync(`/proc/${p}/task/${t}/schedstat`, 'utf8').split(' ')[0]);
    } catch { /* gone */ }
  }
  return ns;
}

// The browser's own process: the one Chromium this program started (one at a time).
function browserPid() {
  for (const d of readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = readFileSync(`/proc/${d}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      const cmd = readFileSync(`/proc/${d}/cmdline`, 'utf8');
      if (ppid === process.pid && !cmd.includes('--type=') && !cmd.includes('serve_web.py')) return Number(d);
    } catch { /* gone */ }
  }
  throw new Error('no browser process');
}

// A fresh browser for each measurement: nothing left over from the one before.
async function withBrowser(fn) {
  const browser = await chromium.launch({ executablePath: chromiumPath(), args: CHROMIUM_ARGS });
  try {
    const context = await browser.newContext({ viewport: VIEWPORT });
    await context.addInitScript(frameClock);
    return await fn(context, await context.newPage(), browserPid());
  } finally {
    await browser.close();
  }
}

// The CPU share (% of a core) of Chromium and the frames a second (from `frames`) over `ms`.
async function measure(page, pid, ms, frames) {
  const f0 = await page.evaluate(frames);
  const c0 = treeCpuNs(pid);
  const t0 = performance.now();
  await sleep(ms);
  const c1 = treeCpuNs(pid);
  const t1 = performance.now();
  const f1 = await page.evaluate(frames);
  return { cpu: 100 * (c1 - c0) / ((t1 - t0) * 1e6), fps: (f1 - f0) / ((t1 - t0) / 1000) };
}

// The test page counts its frames; the published page's are counted by frameClock.
const gameFrames = () => (window.zvGame ? window.zvGame.frames() : window.zvFrameClock.frames);
const benchFrames = () => (window.zvBench ? window.zvBench.frames : 0);

// Put into the page before its own scripts run: when the screen first shows a picture (the
// program's first frame the page holds inline, or the program's own), when the program draws
// its first frame (black: the title is not drawn yet) and its first with the title on it; and
// how many frames the program has drawn.
// Times in ms from the start of navigation, as the page's own clock counts.
function frameClock() {
  const t = { shown: null, program: null, title: null, frames: 0, counting: false };
  window.zvFrameClock = t;
  const proto = CanvasRenderingContext2D.prototype;
  const draw = proto.drawImage;
  const put = proto.putImageData;
  const oneColour = (p) => {
    for (let i = 4; i < p.length; i += 4) if (p[i] !== p[0] || p[i + 1] !== p[1] || p[i + 2] !== p[2]) return false;
    return true;
  };
  proto.drawImage = function (source, ...rest) {
    if (t.shown === null && this.canvas.id === 'zv-first' && source instanceof HTMLImageElement) t.shown = performance.now();
    return draw.call(this, source, ...rest);
  };
  proto.putImageData = function (data, ...rest) {
    const r = put.call(this, data, ...rest);
    // A frame puts each area that changed, one after another in one task: counted once.
    if (this.canvas.id === 'zv-view' && !t.counting) {
      ++t.frames;
      t.counting = true;
      queueMicrotask(() => { t.counting = false; });
    }
    if (this.canvas.id === 'zv-view' && t.title === null) {
      const now = performance.now();
      if (t.program === null) t.program = now;
      if (t.shown === null) t.shown = now;
      if (!oneColour(data.data)) t.title = now;
    }
    return r;
  };
}

// The page's frame clock once the program has drawn the title.
async function firstGameFrame(page) {
  await page.waitForFunction(() => window.zvFrameClock && window.zvFrameClock.title !== null, null, { polling: 5, timeout: 120_000 });
  return page.evaluate(() => ({ ...window.zvFrameClock }));
}

async function playPage(o, game, seconds) {
  return withBrowser(async (context, page, pid) => {
    const r = {};
    await page.goto(`${game.url}index.html?seed=1`);
    await firstGameFrame(page);
    await sleep(1000);
    r.stars = await measure(page, pid, seconds * 500, gameFrames);
    await page.keyboard.press('Space');  // the title ends
    await sleep(4000);
    await page.keyboard.press('P');  // a board
    await sleep(5000);
    r.board = await measure(page, pid, seconds * 1000, gameFrames);
    return r;
  });
}

async function playReferences(ref, seconds) {
  const r = {};
  for (const [name, file, ms] of [['stars', 'stars.html', seconds * 500], ['wait', 'wait.html', seconds * 1000],
    ['still', 'static.html', seconds * 1000]]) {
    r[name] = await withBrowser(async (context, page, pid) => {
      await page.goto(ref.url + file);
      await sleep(3000);  // the browser's own start settles
      return measure(page, pid, ms, benchFrames);
    });
  }
  return r;
}

// The first visit: every response the server sent until the offline worker holds the page.
async function firstVisit(game) {
  return withBrowser(async (context, page) => {
    game.log.length = 0;
    await page.goto(`${game.url}index.html?seed=1`);
    await firstGameFrame(page);
    await page.evaluate(async () => {
      const r = await navigator.serviceWorker.ready;
      while (r.active.state !== 'activated') await new Promise((ok) => setTimeout(ok, 50));
    });
    await sleep(1000);
    return game.log.slice();
  });
}

// The first frames (frameClock), in ms from the start of navigation, under Slow 4G: on a first
// visit, then on a visit after it (the offline worker answering), and the bare stars page's.
async function slowFirstFrames(game, ref) {
  const r = await withBrowser(async (context, page) => {
    const cdp = await context.newCDPSession(page);
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions', SLOW_4G);
    await page.goto(`${game.url}index.html?seed=1`);
    const first = await firstGameFrame(page);
    await page.evaluate(async () => {
      const reg = await navigator.serviceWorker.ready;
      while (reg.active.state !== 'activated') await new Promise((ok) => setTimeout(ok, 50));
    });
    await page.goto('about:blank');
    await page.goto(`${game.url}index.html?seed=1`);
    const again = await firstGameFrame(page);
    return { first, again };
  });
  r.bare = await withBrowser(async (context, page) => {
    const cdp = await context.newCDPSession(page);
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions', SLOW_4G);
    const bareFrame = async () => {
      await page.goto(ref.url + 'stars.html');
      await page.waitForFunction(() => window.zvBench && window.zvBench.frames > 0, null, { polling: 5 });
      return page.evaluate(() => performance.now());
    };
    const first = await bareFrame();
    await page.goto('about:blank');
    return { first, again: await bareFrame() };  // from the browser's cache, asked whether it changed
  });
  return r;
}

function median(values) {
  const v = values.filter((x) => Number.isFinite(x)).sort((a, b) => a - b);
  if (!v.length) return NaN;
  return v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
}

function row(label, game, bare, unit, digits = 2) {
  const ratio = bare ? `${(game / bare).toFixed(2)}x` : '-';
  console.log(`| ${label} | ${game.toFixed(digits)} ${unit} | ${bare.toFixed(digits)} ${unit} | ${ratio} |`);
}

async function main() {
  const o = options();
  const game = await serve(o.page);
  const ref = await serve(join(here, 'page'));
  const loadBefore = loadavg().map((l) => l.toFixed(2)).join(' ');
  try {
    const pairs = [];
    const slow = [];
    for (let run = 1; run <= o.runs; ++run) {
      console.error(`page bench: pair ${run} of ${o.runs}`);
      if (!o.only) pairs.push({ game: await playPage(o, game, o.seconds), bare: await playReferences(ref, o.seconds) });
      slow.push(await slowFirstFrames(game, ref));
    }
    const visit = await firstVisit(game);
    const m = (f) => median(pairs.map(f));
    console.log(`Page: medians of ${o.runs} paired runs in headless Chromium (${o.seconds} s windows, all of its ` +
      `processes); load average ${loadBefore} before, ${loadavg().map((l) => l.toFixed(2)).join(' ')} after, on ${cpus().length} cores`);
    console.log('| figure | page | bare canvas page | page / bare |');
    console.log('|---|---|---|---|');
    if (!o.only) {
      row('CPU, title starfield / 160 stars', m((p) => p.game.stars.cpu), m((p) => p.bare.stars.cpu), '% of a core', 1);
      row('frames a second, starfield', m((p) => p.game.stars.fps), m((p) => p.bare.stars.fps), 'fps', 1);
      row('CPU while a board waits / woken at 18.2 Hz', m((p) => p.game.board.cpu), m((p) => p.bare.wait.cpu), '% of a core');
      row('CPU while a board waits / a still page', m((p) => p.game.board.cpu), m((p) => p.bare.still.cpu), '% of a core');
    }
    for (const [visit, key] of [['first visit', 'first'], ['next visit', 'again']]) {
      const bare = median(slow.map((s) => s.bare[key]));
      row(`Slow 4G, ${visit}: first frame shown (the page's inline picture)`, median(slow.map((s) => s[key].shown)), bare, 'ms', 0);
      row(`Slow 4G, ${visit}: the program's first frame (black)`, median(slow.map((s) => s[key].program)), bare, 'ms', 0);
      row(`Slow 4G, ${visit}: the program's first frame with the title`, median(slow.map((s) => s[key].title)), bare, 'ms', 0);
    }

    const sent = new Map();
    for (const e of visit) {
      const path = e.path.split('?')[0].replace(/^\/$/, '/index.html').slice(1);
      const s = sent.get(path) ?? { full: 0, revalidated: 0, bytes: 0 };
      if (e.status === 200) s.full += 1;
      if (e.status === 304) s.revalidated += 1;
      s.bytes += e.bytes;
      sent.set(path, s);
    }
    const onDisk = PAGE_FILES.reduce((n, f) => n + statSync(join(o.page, f)).size, 0);
    const total = [...sent.values()].reduce((n, s) => n + s.bytes, 0);
    const twice = [...sent].filter(([, s]) => s.full > 1).map(([p]) => p);
    console.log('');
    console.log(`First visit: ${total} bytes of bodies sent for a page of ${onDisk} bytes; wasm ` +
      `${statSync(join(o.page, 'index.wasm')).size} bytes`);
    console.log('| file | full responses | answered "not modified" | bytes sent |');
    console.log('|---|---|---|---|');
    for (const [p, s] of [...sent].sort()) console.log(`| ${p} | ${s.full} | ${s.revalidated} | ${s.bytes} |`);
    console.log(twice.length ? `Sent whole more than once: ${twice.join(', ')}` : 'Every file was sent whole once.');
  } finally {
    game.stop();
    ref.stop();
  }
}

await main();
