// The timing bench, page part: headless Chromium (playwright-core) runs the test page, and the
// DevTools protocol's input events, each given the moment the bench takes for it as its
// timestamp (and once without one, for the browser to stamp), press on a waiting board (mouse, keys; touches on a phone's profile) and move the
// pointer over the title's starfield (a busy loop). Each is set against the time the program gave
// it: the session record's input times ("i"), put on performance.now()'s clock by the program's
// clock origin; the press log's ms are checked against them press by press.
//
//   node tools/bench/timing/page_timing.mjs --page DIR [--count N]
//
// DIR is a test page (build-web-cmake/test-page, bash scripts/build_web.sh --test-page).
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../../..');
const { chromium } = createRequire(join(root, 'tests/web/package.json'))('playwright-core');
const { CHROMIUM_ARGS, chromiumPath, serve, waitFor, csvRows } = await import(join(root, 'tests/web/harness.mjs'));

const WIDTH = 640, HEIGHT = 480;
const PROFILES = {
  desktop: { viewport: { width: 1280, height: 720 }, deviceScaleFactor: 1 },
  phone: { viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
};

function options() {
  const o = { count: 1000 };
  const a = process.argv.slice(2);
  for (let i = 0; i < a.length; i += 2) {
    if (a[i] === '--page') o.page = resolve(a[i + 1]);
    else if (a[i] === '--count') o.count = Number(a[i + 1]);
    else throw new Error('usage: node page_timing.mjs --page DIR [--count N]');
  }
  if (!o.page) throw new Error('usage: node page_timing.mjs --page DIR [--count N]');
  return o;
}

const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));
// The bench's clock as seconds since 1970, as the protocol's timestamps are.
const nowSeconds = () => (performance.timeOrigin + performance.now()) / 1000;

async function screenPoint(page, x, y) {
  const box = await page.locator('#zv-screen').boundingBox();
  return { x: box.x + (x + 0.5) * box.width / WIDTH, y: box.y + (y + 0.5) * box.height / HEIGHT };
}

// Injects `count` inputs of `kind`, `gap` to twice it ms apart; returns their timestamps (s since 1970).
async function inject(cdp, kind, at, count, gap) {
  const times = [];
  for (let i = 0; i < count; ++i) {
    const t = nowSeconds();
    if (kind === 'mouse' || kind === 'mouse-untimed') {
      // Untimed, the browser stamps the event itself when it takes it from the protocol.
      const stamp = kind === 'mouse' ? { timestamp: t } : {};
      await cdp.send('Input.dispatchMouseEvent', { type: 'mousePressed', x: at.x, y: at.y, button: 'left', clickCount: 1, ...stamp });
      await sleep(10);
      await cdp.send('Input.dispatchMouseEvent', { type: 'mouseReleased', x: at.x, y: at.y, button: 'left', clickCount: 1, timestamp: nowSeconds() });
    } else if (kind === 'key') {
      await cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', key: ' ', code: 'Space', text: ' ', windowsVirtualKeyCode: 32, timestamp: t });
      await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', key: ' ', code: 'Space', windowsVirtualKeyCode: 32, timestamp: nowSeconds() });
    } else if (kind === 'touch') {
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: at.x, y: at.y }], timestamp: t });
      await sleep(10);
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [], timestamp: nowSeconds() });
    } else {
      await cdp.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x: at.x + (i % 7), y: at.y + ((i / 7) | 0) % 5, timestamp: t });
    }
    times.push(t);
    await sleep(gap + Math.random() * gap);
  }
  return times;
}

// The record's timed inputs: [kind, value, ms of the program's clock].
function timedInputs(record) {
  const out = [];
  let stamp = null, body = false;
  for (const line of record.split('\n')) {
    if (line === 'events') { body = true; continue; }
    if (!body) continue;
    const [, , kind, ...values] = line.split(' ');
    if (kind === 'i') stamp = Number(values[0]);
    else if (['k', 'b', 'm'].includes(kind)) {
      if (stamp !== null) out.push([kind, values.join(' '), stamp]);
      stamp = null;
    }
  }
  return out;
}

function figures(lags) {
  const n = lags.length, mean = lags.reduce((a, b) => a + b, 0) / n;
  const s = [...lags].sort((a, b) => a - b);
  const median = n % 2 ? s[(n - 1) / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
  const sd = Math.sqrt(lags.reduce((a, b) => a + (b - mean) ** 2, 0) / n);
  const worst = lags.reduce((w, v) => (Math.abs(v) > Math.abs(w) ? v : w), 0);
  return { mean, median, sd, worst };
}

async function runProfile(browser, url, name, o, out) {
  const context = await browser.newContext(PROFILES[name]);
  const page = await context.newPage();
  await page.goto(`${url}index.html?seed=1`, { waitUntil: 'domcontentloaded' });
  await page.waitForFunction(() => window.zvGame !== undefined && typeof Module !== 'undefined' && Module._zv_web_clock_origin, null, { timeout: 60_000 });
  await sleep(1500);
  const cdp = await context.newCDPSession(page);
  const origin = await page.evaluate(() => Module._zv_web_clock_origin());
  const timeOrigin = await page.evaluate(() => performance.timeOrigin);
  const cases = [];
  const centre = await screenPoint(page, 320, 240);
  if (name === 'desktop') cases.push(['move', 'm', 'pointer move', 'title starfield (busy)', await inject(cdp, 'move', centre, o.count, 8)]);
  await page.keyboard.press('Space');
  await sleep(4000);
  await page.keyboard.press('n');
  await sleep(2000);
  const level = await screenPoint(page, 303, 98);
  if (name === 'phone') {
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [level] });
    await sleep(60);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  } else {
    await page.mouse.click(level.x, level.y);
  }
  await sleep(5000);
  const free = await screenPoint(page, o.free.x, o.free.y);
  if (name === 'desktop') {
    cases.push(['mouse', 'b', 'mouse press', 'waiting board', await inject(cdp, 'mouse', free, o.count, 20)]);
    cases.push(['key', 'k', 'key press', 'waiting board', await inject(cdp, 'key', free, o.count, 20)]);
    cases.push(['mouse', 'b', 'mouse press, no timestamp given', 'waiting board', await inject(cdp, 'mouse-untimed', free, o.count, 20)]);
  } else {
    cases.push(['touch', 'b', 'touch', 'waiting board', await inject(cdp, 'touch', free, o.count, 20)]);
  }
  await sleep(500);
  await page.keyboard.press('k');  // the board ends: its row, its onset with it
  await sleep(1500);
  const presses = csvRows(await page.evaluate(() => new TextDecoder().decode(window.zvGame.savedFile('paspaudimai.csv'))));
  const session = presses.length ? presses[0].session : '';
  const record = await page.evaluate((n) => {
    const b = window.zvGame.savedFile(n);
    return b ? new TextDecoder().decode(b) : '';
  }, `irasas-${session}.zvr`);
  const history = csvRows(await page.evaluate(() => new TextDecoder().decode(window.zvGame.savedFile('rezultatai.csv') || new Uint8Array())));
  const inputs = timedInputs(record);
  const pressTimes = [];
  for (const [, kind, what, where, times] of cases) {
    const lo = times[0] * 1000 - timeOrigin - 20, hi = times[times.length - 1] * 1000 - timeOrigin + 1000;
    const wanted = inputs.filter(([k, v, ms]) => k === kind && (kind !== 'b' || v === '1') && origin + ms >= lo && origin + ms <= hi);
    const n = Math.min(wanted.length, times.length);
    const lags = [];
    for (let i = 0; i < n; ++i) lags.push(origin + wanted[i][2] - (times[i] * 1000 - timeOrigin));
    if (kind !== 'm') for (let i = 0; i < n; ++i) pressTimes.push(wanted[i][2]);
    out.push({ backend: `page, ${name}`, what, where, injected: times.length, n, ...(n ? figures(lags) : {}) });
  }
  // The press log's ms: each press's event time less the board's start.
  const board = presses.filter((r) => r.event === 'press' && r.key !== 'K');
  const tail = board.slice(-pressTimes.length);
  let mismatched = 0;
  const start = pressTimes.length && tail.length === pressTimes.length ? pressTimes[0] - Number(tail[0].ms) : null;
  if (start !== null) tail.forEach((r, i) => { if (Number(r.ms) !== pressTimes[i] - start) ++mismatched; });
  const onset = history.length ? history[history.length - 1].onset_ms : '';
  out.notes.push(`page, ${name}: ${tail.length} presses' ms checked against their event times, ${mismatched} differ; onset_ms ${onset || '(none)'}`);
  await context.close();
}

const o = options();
o.free = { x: Number(process.env.ZV_TIMING_FREE_X || 620), y: Number(process.env.ZV_TIMING_FREE_Y || 470) };
const server = await serve(o.page);
const url = `http://127.0.0.1:${server.address().port}/`;
const browser = await chromium.launch({ executablePath: chromiumPath(), args: CHROMIUM_ARGS });
const out = [];
out.notes = [];
try {
  for (const name of ['desktop', 'phone']) await runProfile(browser, url, name, o, out);
} finally {
  await browser.close();
  server.close();
}
const ms = (v) => (v === undefined ? '-' : `${v.toFixed(2)} ms`);
for (const r of out) {
  const count = r.n === r.injected ? `${r.n}` : `${r.n} of ${r.injected}`;
  console.log(`| ${r.backend} | ${r.what} | ${r.where} | ${count} | ${ms(r.mean)} | ${ms(r.median)} | ${ms(r.sd)} | ${ms(r.worst)} |`);
}
for (const n of out.notes) console.log(n);
