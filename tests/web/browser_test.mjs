// Plays the web page in headless Chromium with the script of the headless reference run and
// checks that the page shows what the headless run showed: every settled screen on the way,
// the final frame (attributes, palette and the canvas's own pixels, count included), the
// tones asked for and where the page scheduled them on its audio clock, and the settings file
// saved to IndexedDB and read back after a reload. Then two boards of presses on a busy machine
// (a move and a key at once, quick clicks); the browser's own keys left to it and the page hidden
// in the press log; and the page on a phone: offline after one visit, filling the screen, played
// by touch and key bar, whose keys after a tap press nothing and whose Ctrl+X ends a board.
//
//   node browser_test.mjs --page DIR --reference DIR [--published DIR] [--shots DIR] [--idle SECONDS]
//
// --page holds the test page (index.html and the rest, with the test hooks); --reference is
// headless_script's --out; --published is the folder to publish, checked for holding only what
// a server should serve; --only runs one part (results, page, report, study) while a part is being
// worked on; --big-history holds the tables of many boards for the report's size and blocking.
import { chromium } from 'playwright-core';
import { unzipSync } from 'fflate';
import { execFileSync } from 'node:child_process';
import { Worker } from 'node:worker_threads';
import { createServer } from 'node:http';
import { createHash } from 'node:crypto';
import { mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { extname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const WIDTH = 640;
const HEIGHT = 480;
const POLL_MS = 100;
// How long a click holds the button, as the headless run's clicks do (and longer than a poll).
const CLICK_HOLD_MS = 100;
const SETTLE_TIMEOUT_MS = 60_000;
const SAVE_TIMEOUT_MS = 10_000;
const SETTINGS_FILE = 'DORaz.dat';
// One sample of the tone timeline, in seconds.
const TONE_SAMPLE = 1 / 44100;
// The clock of a round, as the headless run leaves it out: text row 1, columns 1-20.
const CLOCK_REGION = { right: 20 * 8, bottom: 16 };
// The count of found numbers: text row 1, columns 75-80.
const COUNT_REGION = { left: 74 * 8, right: WIDTH, top: 0, bottom: 16 };
const CHROMIUM_ARGS = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync'];
const MIME = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.webmanifest': 'application/manifest+json', '.png': 'image/png' };
const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const PRESS_TIMEOUT_MS = 5_000;
// Rows 102-109 of the game menu; 105 opens the hint-key screen.
const HINT_ENTRY = { x1: 50, y1: 148, x2: 153, y2: 180 };
// Where no number lies in the split layout, away from the menu tab.
const EMPTY_SPOT = { x: 40, y: 300 };

function options() {
  const args = process.argv.slice(2);
  const o = { shots: 'browser-test-shots', idle: 3 };
  for (let i = 0; i < args.length; i += 2) {
    const name = args[i].replace(/^--/, '');
    if (!(name in { page: 1, published: 1, reference: 1, shots: 1, idle: 1, only: 1, 'big-history': 1, 'big-native': 1 }) || i + 1 >= args.length) {
      throw new Error(`usage: node browser_test.mjs --page DIR --reference DIR [--published DIR] [--shots DIR] [--idle SECONDS] [--only PART] [--big-history DIR [--big-native REPORT]]`);
    }
    o[name] = args[i + 1];
  }
  if (!o.page || !o.reference) throw new Error('--page and --reference are needed');
  o.idle = Number(o.idle);
  return o;
}

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  try {
    return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  } catch {
    throw new Error('chromium is not on PATH: apt-get install chromium');
  }
}

// Files the tests serve beside the page's own, by path ("/studija.json").
const EXTRA_FILES = new Map();

// Serves the page's files on a free port of 127.0.0.1.
function serve(dir) {
  const root = resolve(dir);
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    if (EXTRA_FILES.has(path)) {
      res.writeHead(200, { 'Content-Type': 'application/json' }).end(EXTRA_FILES.get(path));
      return;
    }
    const file = resolve(join(root, path === '/' ? 'index.html' : path));
    if (!file.startsWith(root + '/')) {
      res.writeHead(403).end();
      return;
    }
    try {
      const body = readFileSync(file);
      res.writeHead(200, { 'Content-Type': MIME[extname(file)] ?? 'application/octet-stream' }).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  return new Promise((ok) => server.listen(0, '127.0.0.1', () => ok(server)));
}

// The same hash as the headless run's: FNV-1a over the attributes outside the clock, then the
// palette. Self-contained, as it runs in the page.
function screenHash(attributes, palette, clock, width, height) {
  let h = 2166136261;
  const mix = (v) => { h = Math.imul(h ^ v, 16777619) >>> 0; };
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      if (y >= clock.bottom || x >= clock.right) mix(attributes[y * width + x]);
    }
  }
  for (const v of palette) mix(v);
  return h;
}

// The hash of the frame last shown, computed in the page: handing the whole frame over at every
// poll would hold up the page's main thread, and so the game, for tens of milliseconds.
async function pageScreenHash(page, clock) {
  return page.evaluate(`(() => {
    const a = window.zvGame && window.zvGame.attributes();
    return a ? (${screenHash})(a, window.zvGame.palette(), ${JSON.stringify(clock)}, ${WIDTH}, ${HEIGHT}) : null;
  })()`);
}

async function pageScreen(page) {
  const s = await page.evaluate(() => {
    const a = window.zvGame && window.zvGame.attributes();
    return a ? { attributes: Array.from(a), palette: Array.from(window.zvGame.palette()) } : null;
  });
  return s && { attributes: Uint8Array.from(s.attributes), palette: Uint8Array.from(s.palette) };
}

async function failIfEnded(page) {
  const ended = await page.evaluate(() => window.zvGame && window.zvGame.ended);
  if (ended) throw new Error(`the program ended (code ${ended.code}${ended.message ? ': ' + ended.message : ''})`);
}

// Waits until nothing but the clock has changed for `settleSeconds`; returns that screen's hash.
async function settle(page, ref, what) {
  const start = Date.now();
  let last = null;
  let since = Date.now();
  while (Date.now() - start < SETTLE_TIMEOUT_MS) {
    await failIfEnded(page);
    const h = await pageScreenHash(page, ref.clockRegion);
    if (h !== last) {
      last = h;
      since = Date.now();
    } else if (h !== null && Date.now() - since >= ref.settleSeconds * 1000) {
      return h;
    }
    await page.waitForTimeout(POLL_MS);
  }
  throw new Error(`the screen did not settle within ${SETTLE_TIMEOUT_MS / 1000} s ${what}`);
}

// While the page waits: its main thread's busy time per second (Chromium's own counters) and
// the CPU time of all of Chromium's processes per second.
async function idleCpu(page, seconds) {
  const cdp = await page.context().newCDPSession(page);
  const browserCdp = await page.context().browser().newBrowserCDPSession();
  await cdp.send('Performance.enable');
  const metric = async () => {
    const { metrics } = await cdp.send('Performance.getMetrics');
    return Object.fromEntries(metrics.map((m) => [m.name, m.value]));
  };
  const processes = async () => (await browserCdp.send('SystemInfo.getProcessInfo')).processInfo;
  const before = await metric();
  const procBefore = await processes();
  await page.waitForTimeout(seconds * 1000);
  const after = await metric();
  const procAfter = await processes();
  const wall = after.Timestamp - before.Timestamp;
  let cpu = 0;
  for (const p of procAfter) {
    const q = procBefore.find((x) => x.id === p.id);
    cpu += p.cpuTime - (q ? q.cpuTime : 0);
  }
  return { task: (after.TaskDuration - before.TaskDuration) / wall, processes: cpu / wall };
}

function expandLevel(v) { return ((v & 63) << 2) | ((v & 63) >> 4); }

// Differences between the page's frame and the reference, outside the clock.
function frameDifferences(got, want, clock) {
  const diffs = [];
  for (let i = 0; i < WIDTH * HEIGHT; ++i) {
    const x = i % WIDTH, y = Math.floor(i / WIDTH);
    if (y < clock.bottom && x < clock.right) continue;
    if (got[i] !== want[i]) diffs.push({ x, y, got: got[i], want: want[i] });
  }
  return diffs;
}

// The RGBA pixels the page shows (the frame its shown canvas is worked out from) against the
// reference frame through its palette.
async function canvasDifferences(page, want, palette, clock) {
  const rgba = Uint8Array.from(await page.evaluate(() => Array.from(ZV.frame())));
  const diffs = [];
  for (let i = 0; i < WIDTH * HEIGHT; ++i) {
    const x = i % WIDTH, y = Math.floor(i / WIDTH);
    if (y < clock.bottom && x < clock.right) continue;
    const a = want[i];
    const rgb = [0, 1, 2].map((k) => expandLevel(palette[3 * a + k]));
    if (rgb.some((v, k) => rgba[4 * i + k] !== v) || rgba[4 * i + 3] !== 255) {
      diffs.push({ x, y, got: Array.from(rgba.slice(4 * i, 4 * i + 4)), want: rgb });
    }
  }
  return diffs;
}

function describe(diffs) {
  return `${diffs.length} pixels, first ${JSON.stringify(diffs.slice(0, 5))}`;
}

function inRegion(d, r) { return d.x >= r.left && d.x < r.right && d.y >= r.top && d.y < r.bottom; }

// The character printed in `colour` in a text cell (row and column from 1): the glyph whose
// pixels are exactly the cell's pixels of that colour; ' ' when none is; null when no glyph fits.
function readCell(attributes, glyphs, row, column, colour) {
  const rows = [];
  for (let r = 0; r < 16; ++r) {
    let bits = 0;
    for (let c = 0; c < 8; ++c) {
      if (attributes[((row - 1) * 16 + r) * WIDTH + (column - 1) * 8 + c] === colour) bits |= 0x80 >> c;
    }
    rows.push(bits);
  }
  if (rows.every((b) => b === 0)) return ' ';
  const hit = Object.entries(glyphs).find(([, g]) => g.every((b, i) => b === rows[i]));
  return hit ? hit[0] : null;
}

// The count of found numbers at the top right (columns 77-79, white); 0 before the first find.
function readCount(attributes, glyphs) {
  const text = [77, 78, 79].map((c) => readCell(attributes, glyphs, 1, c, 15)).join('').trim();
  return text === '' ? 0 : /^[0-9]+$/.test(text) ? Number(text) : null;
}

async function countOnPage(page, ref) {
  // Only the top text row: the page is slow enough on a busy machine.
  const top = await page.evaluate((n) => {
    const a = window.zvGame && window.zvGame.attributes();
    return a ? Array.from(a.subarray(0, n)) : null;
  }, WIDTH * 16);
  return top ? readCount(top, ref.glyphs) : null;
}

// Waits until the count reads `n`; false when it does not within the time.
async function countReaches(page, ref, n, timeoutMs = PRESS_TIMEOUT_MS) {
  const start = Date.now();
  while (Date.now() - start < timeoutMs) {
    if (await countOnPage(page, ref) === n) return true;
    await page.waitForTimeout(20);
  }
  return false;
}

function centreOf(b) { return { x: Math.floor((b.x1 + b.x2) / 2), y: Math.floor((b.y1 + b.y2) / 2) }; }

// A screen pixel's place on the page.
async function pagePoint(page, x, y) {
  const box = await page.locator('#zv-screen').boundingBox();
  if (!box) throw new Error('the canvas is not on the page');
  return { x: box.x + (x + 0.5) * box.width / WIDTH, y: box.y + (y + 0.5) * box.height / HEIGHT };
}

async function clickScreenPixel(page, x, y) {
  const box = await page.locator('#zv-screen').boundingBox();
  if (!box) throw new Error('the canvas is not on the page');
  await page.mouse.click(box.x + (x + 0.5) * box.width / WIDTH, box.y + (y + 0.5) * box.height / HEIGHT,
    { delay: CLICK_HOLD_MS });
}

// Press and release in one task of the page: both reach the program between two of its polls.
async function quickClickScreenPixel(page, x, y) {
  await page.evaluate(([x, y, w, h]) => {
    const c = document.getElementById('zv-screen');
    const r = c.getBoundingClientRect();
    const at = { clientX: r.left + (x + 0.5) * r.width / w, clientY: r.top + (y + 0.5) * r.height / h, button: 0, bubbles: true };
    c.dispatchEvent(new MouseEvent('mousemove', at));
    c.dispatchEvent(new MouseEvent('mousedown', at));
    c.dispatchEvent(new MouseEvent('mouseup', at));
  }, [x, y, WIDTH, HEIGHT]);
}

// The settings file as IndexedDB holds it (the page's store of /save), or null.
async function storedSettings(page) {
  return page.evaluate((name) => new Promise((ok) => {
    const open = indexedDB.open('/save');
    open.onerror = () => ok(null);
    open.onsuccess = () => {
      const db = open.result;
      if (!db.objectStoreNames.contains('FILE_DATA')) return ok(null);
      const get = db.transaction('FILE_DATA').objectStore('FILE_DATA').get('/save/' + name);
      get.onsuccess = () => ok(get.result && get.result.contents ? Array.from(get.result.contents) : null);
      get.onerror = () => ok(null);
    };
  }), SETTINGS_FILE);
}

async function waitFor(what, timeoutMs, probe) {
  const start = Date.now();
  for (;;) {
    const v = await probe();
    if (v) return v;
    if (Date.now() - start > timeoutMs) throw new Error(`${what} within ${timeoutMs / 1000} s`);
    await new Promise((ok) => setTimeout(ok, POLL_MS));
  }
}

function sameBytes(a, b) { return a.length === b.length && a.every((v, i) => v === b[i]); }

async function play(page, ref, refDir, o, log) {
  const [typeAhead, ...steps] = ref.steps;
  // The title ends on a key typed while the page loads; holding the program back until it has
  // been typed makes the title run exactly as long as in the headless run.
  let typed;
  const keyTyped = new Promise((ok) => { typed = ok; });
  await page.route('**/index.wasm', async (route) => { await keyTyped; await route.continue(); });
  await page.goto(`${o.url}index.html?seed=${ref.seed}`, { waitUntil: 'domcontentloaded' });
  await page.waitForFunction(() => window.zvGame !== undefined, null, { timeout: 30_000 });
  await page.keyboard.press(typeAhead.key);
  typed();

  for (const [i, step] of steps.entries()) {
    const what = step.key !== undefined ? `before the key "${step.key}"` : `before clicking button ${step.click}`;
    const h = await settle(page, ref, what);
    if (h !== step.settledHash) {
      throw new Error(`step ${i + 2}: the settled screen ${what} is not the headless run's (hash ${h}, want ${step.settledHash})`);
    }
    if (i === 0) {
      const pointer = await page.evaluate(() => getComputedStyle(document.getElementById('zv-pointer')).display);
      if (pointer !== 'block') throw new Error(`the pointer is not drawn over the waiting start screen (${pointer})`);
      if (o.idle > 0) {
        const cpu = await idleCpu(page, o.idle);
        log(`idle on the start screen for ${o.idle} s: main thread busy ${(100 * cpu.task).toFixed(2)}%, ` +
          `Chromium's processes ${(100 * cpu.processes).toFixed(2)}% of one core`);
      }
    }
    if (step.key !== undefined) await page.keyboard.press(step.key);
    else if (step.quick) await quickClickScreenPixel(page, step.x, step.y);
    else await clickScreenPixel(page, step.x, step.y);
    log(`step ${i + 2}: ${step.key !== undefined ? 'key ' + step.key : `${step.quick ? 'quick-' : ''}clicked button ${step.click} at ${step.x},${step.y}`}`);
  }

  const h = await settle(page, ref, 'after the last step');
  const got = await pageScreen(page);
  const want = readFileSync(join(refDir, 'frame.bin'));
  const wantPalette = readFileSync(join(refDir, 'palette.bin'));
  const diffs = frameDifferences(got.attributes, want, ref.clockRegion);
  const countDiffs = diffs.filter((d) => inRegion(d, COUNT_REGION));
  if (countDiffs.length) throw new Error(`the count of found numbers (${ref.foundCount}) is not shown as in the headless run: ${describe(countDiffs)}`);
  if (diffs.length) throw new Error(`the final frame differs from the headless run's: ${describe(diffs)}`);
  if (!sameBytes(got.palette, wantPalette)) throw new Error(`the palette differs: ${got.palette} want ${Array.from(wantPalette)}`);
  const canvas = await canvasDifferences(page, want, wantPalette, ref.clockRegion);
  const countOnCanvas = canvas.filter((d) => inRegion(d, COUNT_REGION));
  if (countOnCanvas.length) throw new Error(`the canvas does not show the count ${ref.foundCount}: ${describe(countOnCanvas)}`);
  if (canvas.length) throw new Error(`the canvas does not show the frame: ${describe(canvas)}`);
  if (h !== ref.finalHash) throw new Error(`the final hash ${h} is not the headless run's ${ref.finalHash}`);
  const tones = await page.evaluate(() => window.zvGame.toneRequests);
  if (tones !== ref.tones) throw new Error(`the page asked for ${tones} tones, the headless run for ${ref.tones}`);
  log(`the final frame is the headless run's: ${ref.foundCount} numbers found, the count on the canvas`);
  await checkScheduledTones(page, ref, log);
}

// The page schedules each tone on its audio clock where the program's timeline puts it: a tone
// the headless run played right after the one before starts exactly where that one ends.
async function checkScheduledTones(page, ref, log) {
  const got = await page.evaluate(() => window.zvGame.scheduled);
  const want = ref.toneList;
  if (got.length !== want.length) {
    throw new Error(`the page scheduled ${got.length} tones on its audio clock, the headless run played ${want.length}` +
      (got.length === 0 ? ' (did the page get to play sound?)' : ''));
  }
  let joined = 0;
  for (let i = 0; i < got.length; ++i) {
    const g = got[i], w = want[i];
    if (Math.abs(g.hz - w.hz) > 1e-6) throw new Error(`tone ${i + 1} sounds at ${g.hz} Hz, not ${w.hz}`);
    if (Math.abs(g.seconds - w.seconds) > TONE_SAMPLE) throw new Error(`tone ${i + 1} lasts ${g.seconds} s, not ${w.seconds}`);
    if (i === 0) continue;
    const end = got[i - 1].start + got[i - 1].seconds;
    const wantJoined = Math.abs(w.start - (want[i - 1].start + want[i - 1].seconds)) < 1e-6;
    if (wantJoined && Math.abs(g.start - end) > 1e-9) {
      throw new Error(`tone ${i + 1} starts at ${g.start} s on the audio clock, not where tone ${i} ends (${end} s)`);
    }
    if (g.start < end - 1e-9) throw new Error(`tone ${i + 1} starts at ${g.start} s, before tone ${i} ends (${end} s)`);
    if (wantJoined) ++joined;
  }
  log(`${got.length} tones scheduled on the audio clock, ${joined} of them exactly where the one before ends`);
}

// Leaving the start screen wrote the settings file: it must reach IndexedDB and come back
// after a reload.
async function checkSavedSettings(page, ref, refDir, log) {
  const want = Array.from(readFileSync(join(refDir, 'game', SETTINGS_FILE)));
  const stored = await waitFor('the settings file was not saved to IndexedDB', SAVE_TIMEOUT_MS, () => storedSettings(page));
  if (!sameBytes(stored, want)) throw new Error(`IndexedDB holds ${stored.length} bytes of settings, not the ${want.length} the game wrote`);
  await page.unroute('**/index.wasm');
  await page.reload({ waitUntil: 'domcontentloaded' });
  const back = await waitFor('the reloaded page did not start', 30_000,
    () => page.evaluate((name) => window.zvGame && window.zvGame.frames() > 0 && Array.from(window.zvGame.savedFile(name) || []), SETTINGS_FILE));
  if (!sameBytes(back, want)) throw new Error(`after a reload the game directory holds ${back.length} bytes of settings, not ${want.length}`);
  log(`the settings file (${want.length} bytes) was saved to IndexedDB and read back after a reload`);
}

// The link beside the screen opens the results report, made by the program, in a new tab.
async function checkReportLink(page, shots, log) {
  const [tab] = await Promise.all([page.context().waitForEvent('page'), page.click('#zv-report')]);
  await tab.waitForURL(/^blob:/).catch(() => {});
  await tab.waitForLoadState('load');
  if (!tab.url().startsWith('blob:')) throw new Error(`the report opened at ${tab.url()}, not the page's own blob`);
  const heading = await tab.locator('h1').innerText();
  // The script completes no board: the report says there are no results yet.
  const says = await tab.locator('#empty, #summary').first().innerText();
  if (heading !== 'Rezultatai' || !says.includes('Rezultatų dar nėra')) {
    throw new Error(`the new tab shows "${heading}": "${says}"`);
  }
  mkdirSync(shots, { recursive: true });
  await tab.screenshot({ path: join(shots, 'report.png') });
  await tab.close();
  log(`the link "Ataskaita" opened the report in a new tab: "${says}"`);
}

// Ctrl+X during the title ends the program, and the page says so.
async function checkCtrlXEnds(page, log) {
  await page.keyboard.press('Control+x');
  const ended = await waitFor('Ctrl+X did not end the program', 10_000, () => page.evaluate(() => window.zvGame.ended));
  if (ended.code !== 0 || ended.message) throw new Error(`the program ended with code ${ended.code} ${ended.message}`);
  const text = await page.locator('#zv-ended').innerText();
  if (text !== 'Programa baigta') throw new Error(`the page says "${text}" at the end`);
  log('Ctrl+X ended the program with code 0: "Programa baigta"');
}

// Leaves the title with a key and waits for the start screen (the title's length, and so the
// palette it leaves, is the page's own: it is not the headless run's screen).
async function toStartScreen(page, ref, typeKey) {
  await waitFor('the page did not start', 60_000, () => page.evaluate(() => window.zvGame && window.zvGame.frames() > 0));
  await typeKey('a');
  await settle(page, ref, 'on the start screen');
}

// The history's completed boards as [level, wrong presses] pairs.
async function completedBoards(page) {
  return (await historyRows(page)).filter((r) => r.outcome === 'completed')
    .map((r) => [Number(r.level), Number(r.wrong_presses)]);
}

// Presses one after another, each followed by a look at the count; a press the count missed is
// counted as lost and made again, so the board goes on.
async function pressAll(page, ref, buttons, press) {
  const boardsBefore = (await completedBoards(page)).length;
  // The 100th find ends the board at once: the history has its row, the next board is drawn.
  const boardDone = () => waitFor('', PRESS_TIMEOUT_MS, async () => (await completedBoards(page)).length > boardsBefore)
    .then(() => true, () => false);
  let lost = 0;
  for (let n = 1; n <= 100; ++n) {
    for (;;) {
      await press(centreOf(buttons[n - 1]));
      if (n < 100 ? await countReaches(page, ref, n) : await boardDone()) break;
      if (await countOnPage(page, ref) !== n - 1) throw new Error(`press on number ${n}: the count reads ${await countOnPage(page, ref)}`);
      if (++lost > 10) throw new Error('more than 10 presses lost');
    }
  }
  return lost;
}

// Two boards on a busy machine (Chromium's CPU slowed fourfold, a core kept busy): 100 presses
// as a move followed at once by a key, then 100 quick clicks; every one must be counted.
async function checkPressesOnABusyMachine(page, ref, o, log) {
  page.setDefaultTimeout(60_000);
  await page.goto(`${o.url}index.html?seed=${ref.seed}`, { waitUntil: 'domcontentloaded' });
  await toStartScreen(page, ref, (k) => page.keyboard.press(k));
  const burner = new Worker('for (;;) {}', { eval: true });
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
  try {
    await page.keyboard.press('p');
    await settle(page, ref, 'on the first board');
    const t0 = Date.now();
    const keyLost = await pressAll(page, ref, ref.buttons, async (p) => {
      const at = await pagePoint(page, p.x, p.y);
      // Sent back to back: the move and the key reach the page in one batch of input.
      await Promise.all([page.mouse.move(at.x, at.y), page.keyboard.press('x')]);
    });
    const keySeconds = (Date.now() - t0) / 1000;
    await settle(page, ref, 'on the second board');
    const t1 = Date.now();
    const clickLost = await pressAll(page, ref, ref.secondBoardButtons, async (p) => {
      const at = await pagePoint(page, p.x, p.y);
      await page.mouse.click(at.x, at.y);
    });
    const clickSeconds = (Date.now() - t1) / 1000;
    log(`busy machine: 100 presses as a move and a key at once: ${100 - keyLost} counted at once, ${keyLost} lost ` +
      `(${keySeconds.toFixed(1)} s); 100 quick clicks: ${100 - clickLost} counted at once, ${clickLost} lost (${clickSeconds.toFixed(1)} s)`);
    if (keyLost || clickLost) throw new Error(`presses lost: ${keyLost} of the moves and keys, ${clickLost} of the quick clicks`);
    const rows = await waitFor('the two boards are not in the history', SAVE_TIMEOUT_MS, async () => {
      const r = await completedBoards(page);
      return r.length >= 2 && r;
    });
    if (JSON.stringify(rows) !== JSON.stringify([[1, 0], [2, 0]])) {
      throw new Error(`the history holds ${JSON.stringify(rows)} as [level, wrong presses], not two boards without a wrong press`);
    }
    log('both boards are in the history, levels 1 and 2, no wrong press');
  } finally {
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 }).catch(() => {});
    await burner.terminate();
  }
}

async function tap(page, x, y) {
  const at = await pagePoint(page, x, y);
  await page.touchscreen.tap(at.x, at.y);
}

async function tapKey(page, selector) {
  const box = await page.locator(selector).boundingBox();
  if (!box) throw new Error(`${selector} is not on the page`);
  if (box.width < 40 || box.height < 40) throw new Error(`${selector} is ${box.width}x${box.height} CSS pixels: too small for a finger`);
  await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
}

const padKey = (k) => `#zv-pad button[data-key="${k}"]`;

// A key of the letter pad, which is one tap away: "ABC" opens it when it is closed.
async function tapPadKey(page, k) {
  if (await page.locator('#zv-pad').isHidden()) await tapKey(page, '#zv-pad-toggle');
  await tapKey(page, padKey(k));
}

async function pointerShown(page) {
  return page.evaluate(() => getComputedStyle(document.getElementById('zv-pointer')).display === 'block');
}

async function canvasBox(page) {
  return page.evaluate(() => {
    const r = document.getElementById('zv-screen').getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height, vw: innerWidth, vh: innerHeight };
  });
}

function near(a, b) { return Math.abs(a - b) <= 1; }

// The page's own controls: a language, a title, buttons with names.
async function checkAccessible(page) {
  const a = await page.evaluate(() => ({
    lang: document.documentElement.lang,
    title: document.title,
    unnamed: Array.from(document.querySelectorAll('#zv-tools button, #zv-tools a, #zv-confirm button'))
      .filter((b) => !(b.getAttribute('aria-label') || b.textContent).trim()).length,
    notButtons: Array.from(document.querySelectorAll('#zv-keys [data-key]')).filter((b) => b.tagName !== 'BUTTON').length,
  }));
  if (a.lang !== 'lt' || !a.title || a.unnamed || a.notButtons) throw new Error(`the page's controls: ${JSON.stringify(a)}`);
}

// The sizes the key bar must fit whole: tablets and touch laptops in landscape, phones both ways.
const TOUCH_SIZES = [
  { width: 1180, height: 820 }, { width: 1024, height: 768 }, { width: 1280, height: 800 },
  { width: 667, height: 375, phone: true }, { width: 844, height: 390, phone: true },
  { width: 390, height: 844, phone: true }, { width: 820, height: 1180 },
];

// Every key of the key bar and every link inside the window, none over the screen, at each size;
// a screenshot of each to look at.
async function checkKeyBarFits(browser, o, log) {
  const seen = [];
  for (const size of TOUCH_SIZES) {
    const context = await browser.newContext({ viewport: { width: size.width, height: size.height }, hasTouch: true,
      isMobile: !!size.phone, deviceScaleFactor: size.phone ? 2 : 1 });
    const page = await context.newPage();
    await page.goto(`${o.url}index.html?seed=1`, { waitUntil: 'domcontentloaded' });
    await waitFor('the page did not start', 30_000, () => page.evaluate(() => window.zvGame && window.zvGame.frames() > 0));
    const r = await page.evaluate(() => {
      const screen = document.getElementById('zv-screen').getBoundingClientRect();
      const out = [];
      let key = Infinity;
      for (const b of document.querySelectorAll('#zv-tools button, #zv-tools a')) {
        const k = b.getBoundingClientRect();
        if (!k.width && !k.height) continue;
        const name = b.getAttribute('data-key') || b.textContent;
        if (k.left < 0 || k.top < 0 || k.right > innerWidth + 0.5 || k.bottom > innerHeight + 0.5) out.push(`"${name}" at ${k.left},${k.top}-${k.right},${k.bottom}`);
        if (k.left < screen.right - 0.5 && k.right > screen.left + 0.5 && k.top < screen.bottom - 0.5 && k.bottom > screen.top + 0.5) out.push(`"${name}" over the screen`);
        if (b.closest('#zv-keys')) key = Math.min(key, k.width, k.height);
      }
      return { outside: out, screen: { w: screen.width, h: screen.height }, key,
        keys: document.querySelectorAll('#zv-keys button').length, scrolls: document.scrollingElement.scrollWidth > innerWidth };
    });
    const name = `page-${size.width}x${size.height}.png`;
    await page.screenshot({ path: join(o.shots, name) });
    await context.close();
    const at = `${size.width}x${size.height}`;
    if (r.keys < 42) throw new Error(`${at}: only ${r.keys} keys on the key bar`);
    if (r.outside.length || r.scrolls) throw new Error(`${at}: ${r.outside.join('; ') || 'the page scrolls sideways'}`);
    if (r.key < 32) throw new Error(`${at}: keys of ${r.key} px`);
    if (r.screen.w < size.width * 0.4) throw new Error(`${at}: the screen is only ${r.screen.w} px wide`);
    seen.push(`${at}: screen ${Math.round(r.screen.w)}x${Math.round(r.screen.h)}, keys ${Math.round(r.key)} px (${name})`);
  }
  log(`the key bar fits whole, every key inside the window: ${seen.join('; ')}`);
}

// A key goes to the game unless the player works a page control with the keyboard: after a
// click on "Visas ekranas" or "Ataskaita" Space is the game's; after Tab, Enter is the link's.
async function checkKeysGoToTheGame(browser, o, log) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
  const page = await context.newPage();
  await page.goto(`${o.url}index.html?seed=1`, { waitUntil: 'domcontentloaded' });
  await waitFor('the page did not start', 30_000, () => page.evaluate(() => window.zvGame && window.zvGame.frames() > 0));
  const keys = () => page.evaluate(() => window.zvGame.keys.join('|'));
  const said = [];
  if (await page.locator('#zv-fullscreen').isVisible()) {
    await page.click('#zv-fullscreen');
    await page.waitForTimeout(300);
    const full = await page.evaluate(() => !!document.fullscreenElement);
    await page.keyboard.press('Space');
    await page.waitForTimeout(300);
    if (await keys() !== ' ') throw new Error(`after "Visas ekranas" Space reached the game as "${await keys()}"`);
    if (await page.evaluate(() => !!document.fullscreenElement) !== full) throw new Error('Space worked the fullscreen button');
    said.push(`Space after "Visas ekranas" (fullscreen ${full ? 'kept' : 'not entered'})`);
    if (full) await page.evaluate(() => document.exitFullscreen());
  }
  const [tab] = await Promise.all([context.waitForEvent('page'), page.click('#zv-report')]);
  await tab.close();
  await page.bringToFront();
  const before = await keys();
  await page.keyboard.press('Space');
  await page.waitForTimeout(300);
  if (await keys() !== (before ? before + '|' : '') + ' ') throw new Error(`after "Ataskaita" Space reached the game as "${await keys()}"`);
  said.push('Space after "Ataskaita"');
  // With the keyboard: Tab to "Rezultatai", Enter works the link (nothing to hand over yet).
  await page.evaluate(() => document.activeElement && document.activeElement.blur());
  let focused = '';
  for (let i = 0; i < 6 && focused !== 'zv-results'; ++i) {
    await page.keyboard.press('Tab');
    focused = await page.evaluate(() => document.activeElement && document.activeElement.id);
  }
  if (focused !== 'zv-results') throw new Error('Tab does not reach "Rezultatai"');
  const typed = await keys();
  await page.keyboard.press('Enter');
  const note = await waitFor('Enter on "Rezultatai" said nothing', 5_000, async () => (await page.locator('#zv-note').isVisible()) && page.locator('#zv-note').innerText());
  if (await keys() !== typed) throw new Error('Enter on the focused link went to the game as well');
  if (!/dar nera/.test(note)) throw new Error(`before any board "Rezultatai" says "${note}"`);
  said.push(`Enter on "Rezultatai" reached by Tab is the link's: "${note}"`);
  await context.close();
  log(`keys: ${said.join('; ')}`);
}

// The start screen's glyphs, shown at 1.667 and 2.5 times: every one-pixel stroke of the frame
// must cover the same width on the page (its light summed across the stroke), within half a
// device pixel. Nearest-neighbour scaling makes them 1 or 2 pixels at 1.667 times.
async function checkCrispPixels(browser, o, log) {
  const seen = [];
  for (const scale of [5 / 3, 2.5]) {
    const w = Math.round(WIDTH * scale), h = Math.round(HEIGHT * scale);
    const context = await browser.newContext({ viewport: { width: w + 160, height: h } });
    const page = await context.newPage();
    await page.goto(`${o.url}index.html?seed=1`, { waitUntil: 'domcontentloaded' });
    await waitFor('the page did not start', 30_000, () => page.evaluate(() => window.zvGame && window.zvGame.frames() > 0));
    // Frames are drawn by the areas that changed: after the stars and after the start screen,
    // the shown canvas is what drawing the frame whole gives.
    await page.waitForTimeout(1000);
    const drift = [await page.evaluate(() => window.zvGame.viewDifferences())];
    await page.keyboard.press('a');  // the title ends: the start screen's texts
    await page.waitForTimeout(2500);
    drift.push(await page.evaluate(() => window.zvGame.viewDifferences()));
    if (drift.some((d) => d !== 0)) throw new Error(`at ${scale.toFixed(3)} times the shown canvas differs from a whole redraw in ${drift.join(', ')} pixels`);
    const box = await page.locator('#zv-screen').boundingBox();
    if (Math.abs(box.width - WIDTH * scale) > 1) throw new Error(`the screen is ${box.width} px wide, not ${WIDTH * scale}`);
    const shot = await page.screenshot({ clip: box, path: join(o.shots, `crisp-${scale.toFixed(3)}.png`) });
    const r = await page.evaluate(async ([png, s]) => {
      const img = new Image();
      img.src = 'data:image/png;base64,' + png;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.width; c.height = img.height;
      const ctx = c.getContext('2d');
      ctx.drawImage(img, 0, 0);
      const px = ctx.getImageData(0, 0, c.width, c.height).data;
      const a = window.zvGame.attributes(), pal = window.zvGame.palette();
      const lum = (i) => pal[3 * i] + pal[3 * i + 1] + pal[3 * i + 2];
      const widths = [];
      for (let y = 1; y < 479; ++y) {
        for (let x = 2; x < 638; ++x) {
          const at0 = (dx, dy) => a[(y + dy) * 640 + x + dx];
          const fg = at0(0, 0), bg = at0(-1, 0);
          // Upright, alone on its row: its own colour above and below, the same ground both sides.
          if (fg === bg || at0(-2, 0) !== bg || at0(1, 0) !== bg || at0(2, 0) !== bg) continue;
          if (at0(0, -1) !== fg || at0(0, 1) !== fg || Math.abs(lum(fg) - lum(bg)) < 60) continue;
          // A stroke one pixel wide: the light across it, in device pixels, on the row at its middle.
          const dy = Math.floor((y + 0.5) * s * img.height / (480 * s));
          const from = Math.floor((x - 1) * s), to = Math.ceil((x + 2) * s);
          const at = (dx) => { const i = 4 * (dy * c.width + dx); return px[i] + px[i + 1] + px[i + 2]; };
          const L0 = at(from), L1 = at(Math.floor((x + 0.5) * s));
          if (Math.abs(L1 - L0) < 150) continue;
          let sum = 0;
          for (let dx = from; dx < to && dx < c.width; ++dx) sum += Math.min(1, Math.max(0, (at(dx) - L0) / (L1 - L0)));
          widths.push(sum);
        }
      }
      widths.sort((p, q) => p - q);
      return { n: widths.length, min: widths[0], max: widths[widths.length - 1],
        low: widths[Math.floor(widths.length * 0.02)], high: widths[Math.floor(widths.length * 0.98)] };
    }, [shot.toString('base64'), scale]);
    await context.close();
    if (r.n < 30) throw new Error(`at ${scale.toFixed(3)} times only ${r.n} strokes were found to measure`);
    if (r.high - r.low > 0.5) {
      throw new Error(`at ${scale.toFixed(3)} times the strokes are ${r.low.toFixed(2)} to ${r.high.toFixed(2)} px wide (of ${r.n}; all ${r.min.toFixed(2)}-${r.max.toFixed(2)})`);
    }
    seen.push(`${scale.toFixed(3)}x: ${r.n} strokes ${r.low.toFixed(2)}-${r.high.toFixed(2)} px`);
  }
  log(`crisp pixels: every stroke the same width within half a pixel: ${seen.join('; ')}`);
}

const AXE = fileURLToPath(new URL('./node_modules/axe-core/axe.min.js', import.meta.url));

// axe-core over the page with a keyboard and with the key bar, and over the end: no violation.
async function checkAxe(browser, o, log) {
  const seen = [];
  for (const [what, options] of [['desktop', { viewport: { width: 1280, height: 720 } }],
    ['phone', { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true }]]) {
    const context = await browser.newContext(options);
    const page = await context.newPage();
    await page.goto(`${o.url}index.html?seed=1`, { waitUntil: 'domcontentloaded' });
    await waitFor('the page did not start', 30_000, () => page.evaluate(() => window.zvGame && window.zvGame.frames() > 0));
    for (const moment of ['playing', 'ended']) {
      if (moment === 'ended') {
        await page.keyboard.press('Control+x');
        await waitFor('Ctrl+X did not end the program', 10_000, () => page.evaluate(() => window.zvGame.ended));
      }
      await page.addScriptTag({ path: AXE });
      const r = await page.evaluate(async () => {
        const result = await window.axe.run(document, { resultTypes: ['violations'] });
        return { violations: result.violations.map((v) => `${v.id} (${v.nodes.length}: ${v.nodes.slice(0, 3).map((n) => n.target.join(' ')).join(', ')})`), passes: result.passes.length };
      });
      if (r.violations.length) throw new Error(`axe-core, ${what}, ${moment}: ${r.violations.join('; ')}`);
      seen.push(`${what} ${moment}`);
    }
    await context.close();
  }
  log(`axe-core finds no violation (${seen.join(', ')})`);
}

const REPORT_LIMIT_BYTES = 300 * 1024;

// The pointer's path (kelias.csv) of one board of a history: a loop over the screen, read
// every 50 ms of the board's time.
function boardPathTable(row) {
  let text = 'participant,session,board,ms,x,y\r\n';
  const readings = Math.floor(Number(row.total_seconds) * 20);
  for (let i = 0; i < readings; ++i) {
    const a = i / 40;
    text += `${row.participant},${row.session},${row.board},${i * 50},${Math.round(320 + 280 * Math.cos(a))},${Math.round(240 + 200 * Math.sin(a * 1.3))}\r\n`;
  }
  return { text, readings };
}

// In the page's report, an older board than the six it holds is chosen: the page that made the
// report draws it, with the board's title, its buttons from the board file and its finds from
// the press log; a board without a path says so; with the page closed, the report says so too.
async function checkChosenPath(tab, page, dir, shots, log, closePage) {
  const pick = tab.locator('#kelias-pick');
  await waitFor('the report got no list of boards from the page', 30_000, () => pick.isEnabled());
  const options = await pick.evaluate((s) => [...s.options].slice(1).map((o) => ({ board: o.value, name: o.textContent })));
  const history = csvRows(readFileSync(join(dir, 'rezultatai.csv'), 'utf8'));
  const completed = history.filter((r) => r.outcome === 'completed' && r.practice !== '1').map((r) => r.board).reverse();
  if (options.map((o) => o.board).join() !== completed.join()) {
    throw new Error(`the report lists ${options.length} boards, not the history's ${completed.length} newest first`);
  }
  const paths = new Set(csvRows(readFileSync(join(dir, 'kelias.csv'), 'utf8')).map((r) => r.board));
  const chosen = options.slice(6).find((o) => paths.has(o.board));
  if (!chosen) throw new Error('no board older than the report\'s six has a path');
  await page.evaluate(() => { window.zvLongTasks = []; });
  const asked = Date.now();
  await pick.selectOption(chosen.board);
  const chart = tab.locator('.pick .picked svg.path');
  await chart.waitFor({ timeout: 30_000 });
  const took = Date.now() - asked;
  if (closePage) await tab.locator('.pick').screenshot({ path: join(shots, 'report-chosen-path.png') });
  await page.waitForTimeout(200);
  const tasks = await page.evaluate(() => window.zvLongTasks);
  const drawn = await chart.evaluate((svg) => ({
    title: svg.getAttribute('aria-label'),
    buttons: svg.querySelector('path.buttons').getAttribute('d'),
    finds: (svg.querySelector('.finds path[stroke="#000"]').getAttribute('d').match(/h0/g) || []).length,
    lines: svg.querySelectorAll('.readings polyline').length,
  }));
  const title = `Pelės kelias: ${chosen.name.split(', ').slice(0, 4).join(', ')}`;
  const one = csvRows(readFileSync(join(dir, 'lentos.csv'), 'utf8')).find((r) => r.board === chosen.board && r.number === '1');
  const finds = csvRows(readFileSync(join(dir, 'paspaudimai.csv'), 'utf8'))
    .filter((r) => r.board === chosen.board && r.event === 'press' && (r.result === 'found' || r.result === 'hint')).length;
  const buttons = (drawn.buttons.match(/z/g) || []).length;
  if (drawn.title !== title || buttons !== 100 || !drawn.buttons.startsWith(`M${one.x1} ${one.y1}h`) ||
      drawn.finds !== finds || !drawn.lines) {
    throw new Error(`the chosen board's chart: ${JSON.stringify({ ...drawn, buttons })}, wanted "${title}", ${finds} finds`);
  }
  const bare = options.find((o) => !paths.has(o.board));
  await pick.selectOption(bare.board);
  await waitFor('a board without a path was not said to have none', 30_000,
    () => tab.locator('.pick .picked').textContent().then((t) => t.includes('kelias.csv jo neturi')));
  await tab.addScriptTag({ path: AXE });
  // Every rule axe-core runs by default over the whole report, the chooser and its chart
  // included: WCAG's and its best practices (a main landmark, all content in landmarks).
  const violations = await tab.evaluate(async () => (await window.axe.run(document, {
    resultTypes: ['violations'],
  })).violations.map((v) => `${v.id} (${v.nodes.slice(0, 3).map((n) => n.target.join(' ')).join(', ')})`));
  if (violations.length) throw new Error(`axe-core on the report: ${violations.join(', ')}`);
  let said = `the report drew a board whose path it does not hold (${chosen.board}, ${options.indexOf(chosen) + 1}th newest of ${options.length}): ` +
    `its title, 100 buttons, ${finds} finds, ${drawn.lines} lines, after ${took} ms, the page's main thread held up ` +
    `${tasks.length ? Math.max(...tasks).toFixed(0) + ' ms at most' : 'under 50 ms at a time'}; a board without a path said so; axe-core finds no violation, its best practices included`;
  if (closePage) {
    await page.close();
    await pick.selectOption(chosen.board);
    await waitFor('with the page closed the report did not say so', 30_000,
      () => tab.locator('.pick .pick-note').textContent().then((t) => t.includes('žaidimo puslapis, iš kurio sudaryta ši ataskaita, uždarytas')));
    said += '; with the page closed the report says so';
  }
  log(said);
}

// The report of a long history, made by the page: its size, and how long it holds up the page's
// main thread at a time (measured and said, not asserted: the machine may be busy), on the first
// click, which also starts the page's audio, and on a second one, once the latest board has its
// pointer path, which the report draws. Without workers (noWorker) the page makes the same
// reports in a frame of its own.
async function checkBigReport(browser, o, log, noWorker = false) {
  if (!o['big-history']) return;
  const dir = resolve(o['big-history']);
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
  if (noWorker) await context.addInitScript(() => { delete window.Worker; });
  const page = await context.newPage();
  await page.goto(`${o.url}index.html?seed=1`, { waitUntil: 'domcontentloaded' });
  await waitFor('the page did not start', 30_000, () => page.evaluate(() => window.zvGame && window.zvGame.frames() > 0));
  const history = csvRows(readFileSync(join(dir, 'rezultatai.csv'), 'utf8'));
  const boards = history.length;
  const put = (name, bytes) => page.evaluate(([n, b64]) => window.zvGame.writeFile(n, Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))),
    [name, bytes.toString('base64')]);
  // The files put in are saved to IndexedDB within a second: that save is the test's doing, not
  // the report's, and is waited out before a click is measured.
  const settled = async () => {
    // The save starts within a second of the change; then none runs or waits.
    await page.waitForTimeout(1500);
    await waitFor('the saves did not settle', 30_000, () => page.evaluate(() => !window.zvGame.saveState().busy));
  };
  for (const name of readdirSync(dir).filter((n) => n.endsWith('.csv'))) await put(name, readFileSync(join(dir, name)));
  await settled();
  await page.evaluate(() => {
    window.zvLongTasks = [];
    new PerformanceObserver((l) => { for (const e of l.getEntries()) window.zvLongTasks.push(e.duration); }).observe({ type: 'longtask' });
  });
  const openReport = async () => {
    await page.evaluate(() => { window.zvLongTasks = []; });
    const started = Date.now();
    // Held as a person holds a click: the press and the release are tasks of their own.
    const [tab] = await Promise.all([context.waitForEvent('page'), page.click('#zv-report', { delay: CLICK_HOLD_MS })]);
    // The tab first shows the page that waits for the report, then the report.
    await tab.locator('h1').waitFor({ timeout: 60_000 });
    await tab.waitForLoadState('load');
    const took = Date.now() - started;
    if (!tab.url().startsWith('blob:')) throw new Error(`the report opened at ${tab.url()}`);
    // Opened with noopener, the tab has a process of its own: the report's parsing and layout
    // are not the game's.
    if (await tab.evaluate(() => window.opener !== null)) throw new Error("the report's tab can reach the page (no noopener)");
    await page.waitForTimeout(200);
    const tasks = await page.evaluate(() => window.zvLongTasks);
    const html = await tab.evaluate(async () => (await fetch(location.href)).text());
    return { tab, took, html, size: Buffer.byteLength(html), most: tasks.length ? Math.max(...tasks) : 0, tasks: tasks.length };
  };
  const first = await openReport();
  const tab = first.tab;
  const frames = await page.evaluate(() => document.querySelectorAll('iframe').length);
  if (noWorker !== (frames === 1)) throw new Error(`${frames} frames on the page ${noWorker ? 'without' : 'with'} workers`);
  const rows = await tab.locator('#lentele tbody tr').count();
  if (!rows) throw new Error('the report of the long history shows no rows');
  if (!noWorker) {
    const pictures = await tab.evaluate(() => [...document.querySelectorAll('img.graph')].map((i) => `${i.naturalWidth}x${i.naturalHeight} ${i.src.slice(0, 14)}`));
    if (pictures.length !== 2 || pictures.some((p) => p !== '640x480 data:image/png')) throw new Error(`the report's pictures: ${pictures}`);
    if (o['big-native']) {
      // The page's PNG of each graph, pixel for pixel the window report's of the same history.
      const theirs = readFileSync(o['big-native'], 'utf8').match(/data:image\/png;base64,[A-Za-z0-9+/=]+/g);
      const differ = await tab.evaluate(async (uris) => {
        const pixels = async (src) => {
          const img = new Image();
          img.src = src;
          await img.decode();
          const c = document.createElement('canvas');
          c.width = img.naturalWidth;
          c.height = img.naturalHeight;
          const ctx = c.getContext('2d');
          ctx.drawImage(img, 0, 0);
          return ctx.getImageData(0, 0, c.width, c.height).data;
        };
        const ours = [...document.querySelectorAll('img.graph')].map((i) => i.src);
        const out = [];
        for (let k = 0; k < ours.length; ++k) {
          const [a, b] = [await pixels(ours[k]), await pixels(uris[k])];
          let n = a.length === b.length ? 0 : -1;
          for (let i = 0; n >= 0 && i < a.length; ++i) if (a[i] !== b[i]) ++n;
          out.push(n);
        }
        return out;
      }, theirs);
      if (differ.length !== 2 || differ.some((n) => n !== 0)) throw new Error(`the page's graphs differ from the window report's: ${differ}`);
    }
    for (const width of [390, 1280]) {
      await tab.setViewportSize({ width, height: 800 });
      await tab.screenshot({ path: join(o.shots, `report-page-${width}.png`), fullPage: true });
    }
  }
  await tab.close();

  // The latest board's path, drawn over its buttons in the next report.
  // Added to the fixture's own paths, so that the boards chosen below keep theirs.
  const path = boardPathTable(history[history.length - 1]);
  const kept = readFileSync(join(dir, 'kelias.csv'), 'utf8');
  await put('kelias.csv', Buffer.from(kept + path.text.slice(path.text.indexOf('\r\n') + 2)));
  await settled();
  const second = await openReport();
  const drawn = await second.tab.evaluate(() => {
    const chart = document.querySelector('section[id^="kelias"] svg.chart.path');
    const outline = chart && chart.querySelector('path.buttons');
    const buttons = outline ? (outline.getAttribute('d').match(/z/g) || []).length : 0;
    return chart ? `${buttons} ${chart.querySelectorAll('.readings polyline').length}` : '';
  });
  await checkChosenPath(second.tab, page, dir, o.shots, log, !noWorker);
  await context.close();
  const [buttons, lines] = drawn.split(' ').map(Number);
  if (buttons !== 100 || !lines) throw new Error(`the report draws no path of the latest board (${drawn || 'no chart'})`);

  if (noWorker) {
    for (const [report, file] of [[first, 'report-300.html'], [second, 'report-300-path.html']]) {
      const want = readFileSync(join(o.shots, file), 'utf8');
      if (report.html.length !== want.length) {
        throw new Error(`without workers ${file} has ${report.html.length} characters, the worker's ${want.length}`);
      }
    }
    log(`without workers the page made the same reports (${rows} rows; the latest board's path) in a frame`);
    return;
  }
  writeFileSync(join(o.shots, 'report-300.html'), first.html);
  writeFileSync(join(o.shots, 'report-300-path.html'), second.html);
  const held = (r) => (r.tasks ? `${r.most.toFixed(0)} ms at most (${r.tasks} long tasks)` : 'under 50 ms at a time') + `, the report in its tab after ${r.took} ms`;
  const said = `the page's report of ${boards} boards: ${(first.size / 1024).toFixed(0)} KB; the page's main thread held up ` +
    `${held(first)} on the first click (the audio starts too); with the latest board's path of ${path.readings} readings ` +
    `${(second.size / 1024).toFixed(0)} KB, held up ${held(second)}`;
  if (first.size > REPORT_LIMIT_BYTES) throw new Error(`${said}: over ${REPORT_LIMIT_BYTES} bytes`);
  log(said);
}

// Loads the page with its program held back, for `during` to act while the inline picture is
// the screen; then lets the program run.
async function withProgramHeld(browser, o, during) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
  const page = await context.newPage();
  let release;
  const held = new Promise((ok) => { release = ok; });
  await page.route('**/index.js', async (route) => { await held; await route.continue(); });
  await page.goto(`${o.url}index.html?seed=1`, { waitUntil: 'domcontentloaded' });
  await waitFor('the page showed no picture while its program loads', 10_000,
    () => page.evaluate(() => document.getElementById('zv-status').classList.contains('zv-unseen')));
  await during(page);
  release();
  await waitFor('the page did not start', 30_000, () => page.evaluate(() => window.zvGame && window.zvGame.frames() > 0));
  return { page, context };
}

// Before the program runs, the screen shows the program's first title frame, which the page
// holds inline, at the page's sharpness; once it runs, its first frame with the title is the
// same but for the stars it adds on black, and the picture goes only once the program's screen
// shows it (not the black the program starts on). A key or a click while the picture shows is
// the program's once it runs: either ends the title.
async function checkFirstFrame(browser, o, log) {
  const { page, context } = await withProgramHeld(browser, o, (p) => p.evaluate(() => {
    const picture = document.getElementById('zv-first');
    const n = picture.width / 640;
    const want = Math.min(8, Math.max(1, Math.ceil(picture.getBoundingClientRect().width * devicePixelRatio / 640 - 1e-6)));
    if (picture.height !== 480 * n || n !== want) throw new Error(`the picture is held at ${picture.width}x${picture.height}, not ${640 * want}x${480 * want}`);
    const scaled = picture.getContext('2d').getImageData(0, 0, picture.width, picture.height).data;
    const shown = new Uint8ClampedArray(640 * 480 * 4);
    for (let y = 0; y < picture.height; ++y) {
      for (let x = 0; x < picture.width; ++x) {
        const i = 4 * (y * picture.width + x), j = 4 * (Math.floor(y / n) * 640 + Math.floor(x / n));
        if (x % n === 0 && y % n === 0) shown.set(scaled.subarray(i, i + 4), j);
        else if (scaled[i] !== shown[j] || scaled[i + 1] !== shown[j + 1] || scaled[i + 2] !== shown[j + 2]) {
          throw new Error(`the picture is not scaled sharply: device pixel ${x},${y}`);
        }
      }
    }
    window.zvPicture = shown;
    // What the program's screen holds when the picture goes: the title, not the black it starts on.
    window.zvUnder = null;
    new MutationObserver(() => {
      if (!picture.hidden || window.zvUnder !== null) return;
      const p = ZV.frame();
      window.zvUnder = p.some((v, i) => i % 4 !== 3 && v !== p[i % 4]);
    }).observe(picture, { attributes: true, attributeFilter: ['hidden'] });
  }));
  const first = await waitFor('the program drew no title', 10_000, () => page.evaluate(() => {
    const f = window.zvGame.firstFrame();
    if (!f) return null;
    const level = (v) => ((v & 63) << 2) | ((v & 63) >> 4);
    const shown = window.zvPicture;
    let stars = 0, lit = 0;
    const other = [];
    for (let i = 0; i < 640 * 480; ++i) {
      const a = f.attributes[i] & 15;
      const rgb = [0, 1, 2].map((k) => level(f.palette[3 * a + k]));
      const was = [shown[4 * i], shown[4 * i + 1], shown[4 * i + 2]];
      if (was.some((v) => v)) ++lit;
      if (rgb.every((v, k) => v === was[k])) continue;
      if (was.every((v) => v === 0)) ++stars;
      else if (other.length < 5) other.push(`${i % 640},${Math.floor(i / 640)}: ${rgb} on the program's, ${was} on the picture`);
    }
    return { stars, lit, other };
  }));
  const under = await waitFor('the picture did not go once the program ran', 10_000, () => page.evaluate(() => window.zvUnder !== null && { drawn: window.zvUnder }));
  await context.close();
  if (!under.drawn) throw new Error('the picture went while the program\'s screen was still one colour');
  if (first.other.length) throw new Error(`the picture differs from the program's first title frame: ${first.other.join('; ')}`);
  if (first.stars > 160) throw new Error(`the program's first title frame differs from the picture in ${first.stars} pixels, more than its 160 stars`);
  if (first.lit < 1000) throw new Error(`the picture shows only ${first.lit} lit pixels: not the title`);

  for (const [what, act] of [['key', (p) => p.keyboard.press('a')], ['click', async (p) => {
    const box = await p.locator('#zv-screen').boundingBox();
    await p.mouse.click(box.x + box.width / 2, box.y + box.height / 2, { delay: CLICK_HOLD_MS });
  }]]) {
    const { page: p, context: c } = await withProgramHeld(browser, o, act);
    if (what === 'key') {
      const keys = await waitFor('the key typed over the picture did not reach the program', 10_000,
        () => p.evaluate(() => window.zvGame.keys.length && window.zvGame.keys.join('|')));
      if (keys !== 'a') throw new Error(`the program took "${keys}", not the "a" typed over the picture`);
    }
    // The title's stars never rest: a settled screen is the start screen after it.
    await settle(p, { settleSeconds: 1, clockRegion: CLOCK_REGION }, `after a ${what} over the picture`);
    await c.close();
  }
  log(`the inline picture (${first.lit} lit pixels) is the program's first title frame but for ${first.stars} stars; ` +
    'a key and a click over it reached the program');
}

async function checkPageControls(browser, o, log) {
  await checkFirstFrame(browser, o, log);
  await checkKeyBarFits(browser, o, log);
  await checkKeysGoToTheGame(browser, o, log);
  await checkCrispPixels(browser, o, log);
  await checkAxe(browser, o, log);
}

// The page on a phone: after one visit it starts and plays with the network cut; the screen
// fills the width in portrait and what the key bar leaves in landscape; a tap presses, the pointer is not
// drawn under the finger; the key bar opens the game menu and its letter pad fires the hint key.
async function checkPhone(page, ref, o, server, log) {
  page.setDefaultTimeout(60_000);
  await page.goto(`${o.url}index.html?seed=${ref.seed}`, { waitUntil: 'domcontentloaded' });
  const cache = await waitFor('the offline worker did not take the page\'s files', 60_000, () => page.evaluate(async () => {
    const r = await navigator.serviceWorker.ready;
    if (!r.active || r.active.state !== 'activated') return null;
    const names = await caches.keys();
    return names.length === 1 && names[0];
  }));
  server.close();
  server.closeAllConnections();
  await page.context().setOffline(true);
  await page.reload({ waitUntil: 'domcontentloaded' });
  const controlled = await page.evaluate(() => !!navigator.serviceWorker.controller);
  if (!controlled) throw new Error('the reloaded page is not served by its worker');
  log(`offline: the server stopped and the browser offline, the page reloaded from the cache ${cache}`);

  await checkAccessible(page);
  if (!await page.locator('#zv-keys').isVisible()) throw new Error('no key bar on a touch screen');
  let box = await canvasBox(page);
  if (!near(box.width, box.vw) || !near(box.height, box.vw * 3 / 4) || !near(box.x, 0)) {
    throw new Error(`portrait: the canvas is ${JSON.stringify(box)}, not the viewport's width`);
  }
  if (!await page.locator('#zv-turn').isVisible()) throw new Error('portrait: no hint to turn the phone');

  // The title's length and so its palette are the page's own: the screens are checked for
  // having changed, and the board by where its numbers lie.
  await toStartScreen(page, ref, (k) => tapPadKey(page, k));
  let h = await settle(page, ref, 'on the start screen');
  await tapPadKey(page, 'n');
  const options = await settle(page, ref, 'on the options page');
  if (options === h) throw new Error("the letter pad's N did not show the options page");
  await tapPadKey(page, '1');
  h = await settle(page, ref, 'on the board');
  if (h === options) throw new Error("the letter pad's 1 did not start a board");

  const one = centreOf(ref.buttons[0]);
  await tap(page, one.x, one.y);
  if (!await countReaches(page, ref, 1)) throw new Error('a tap on number 1 did not find it');
  await settle(page, ref, 'after the tap on 1');
  if (await pointerShown(page)) throw new Error('the pointer is drawn after a tap');
  // After the tap the pointer rests where no button is: the key bar's Esc (its question declined)
  // and * press nothing, not the number tapped.
  await tapKey(page, '#zv-keys .zv-command[data-key="Escape"]');
  await settle(page, ref, 'with the quit question');
  await tapPadKey(page, 'n');
  await settle(page, ref, 'after the quit question');
  await tapKey(page, '#zv-keys .zv-command[data-key="*"]');
  await settle(page, ref, 'after the key bar\'s *');
  if (await countOnPage(page, ref) !== 1) throw new Error('the key bar\'s Esc or * found a number');
  const at = await pagePoint(page, EMPTY_SPOT.x, EMPTY_SPOT.y);
  await page.mouse.move(at.x, at.y);
  await waitFor('the pointer did not come back with a mouse move', 5_000, () => pointerShown(page));
  // Three device pixels to a CSS pixel: the shown canvas, drawn by areas, is the whole redraw.
  const portraitDrift = await page.evaluate(() => window.zvGame.viewDifferences());
  if (portraitDrift) throw new Error(`portrait: the shown canvas differs from a whole redraw in ${portraitDrift} pixels`);
  log('portrait: the canvas fills the width; a tap found number 1; no pointer under the finger, back with the mouse; the shown canvas is the whole redraw');

  const board = await settle(page, ref, 'on the board');
  await tapKey(page, '#zv-keys .zv-command[data-key="m"]');
  if (await settle(page, ref, 'with the game menu open') === board) throw new Error("the key bar's M did not open the game menu");
  const entry = centreOf(HINT_ENTRY);
  await tap(page, entry.x, entry.y);
  await settle(page, ref, 'on the hint-key screen');
  const s = await pageScreen(page);
  const letter = readCell(s.attributes, ref.glyphs, 14, 49, 10);
  if (!letter || !/^[A-Y]$/.test(letter) || letter === 'K') throw new Error(`the hint-key screen shows no letter (${letter})`);
  await page.screenshot({ path: join(o.shots, 'phone-portrait.png') });
  await tap(page, EMPTY_SPOT.x, EMPTY_SPOT.y);  // closes the screen; the pointer rests where nothing is
  await settle(page, ref, 'after the hint-key screen');
  await tapPadKey(page, letter.toLowerCase());
  if (!await countReaches(page, ref, 2)) throw new Error(`the letter pad's ${letter} did not find number 2`);
  await tapPadKey(page, letter.toLowerCase());  // lets the held button go
  await settle(page, ref, 'after the hint find');
  if (letter === 'M') {
    // The hint key M also asks for the game menu: a tap where no entry is closes it.
    await tap(page, EMPTY_SPOT.x, EMPTY_SPOT.y);
    await settle(page, ref, 'after closing the game menu');
  }
  if (await countOnPage(page, ref) !== 2) throw new Error('the hint find was not the only find');
  log(`the key bar's M opened the game menu, the hint-key screen showed ${letter}, the pad's ${letter} found number 2`);

  await tapKey(page, '#zv-quit');
  if (!await page.locator('#zv-confirm').isVisible()) throw new Error('Ctrl+X on the key bar asked nothing');
  await tapKey(page, '#zv-confirm-no');
  if (await page.locator('#zv-confirm').isVisible()) throw new Error('"Ne" did not close the question');
  if (await page.evaluate(() => window.zvGame.ended)) throw new Error('the program ended after "Ne"');

  await page.setViewportSize({ width: PHONE.viewport.height, height: PHONE.viewport.width });
  await page.waitForTimeout(300);
  box = await canvasBox(page);
  // The key bar beside it keeps every key inside the window: the screen takes what it leaves.
  if (box.height < box.vh * 0.9 || !near(box.width, box.height * 4 / 3) || !near(box.x, 0)) {
    throw new Error(`landscape: the canvas is ${JSON.stringify(box)}, not nine tenths of the viewport's height`);
  }
  if (await page.locator('#zv-turn').isVisible()) throw new Error('landscape: still the hint to turn the phone');
  const two = centreOf(ref.buttons[2]);
  await tap(page, two.x, two.y);
  if (!await countReaches(page, ref, 3)) throw new Error('landscape: a tap on number 3 did not find it');
  await settle(page, ref, 'in landscape');
  const landscapeDrift = await page.evaluate(() => window.zvGame.viewDifferences());
  if (landscapeDrift) throw new Error(`landscape: the shown canvas differs from a whole redraw in ${landscapeDrift} pixels`);
  await page.screenshot({ path: join(o.shots, 'phone-landscape.png') });
  log(`landscape: the canvas takes what the key bar leaves (${box.width}x${box.height}); a tap found number 3; screenshots in ${o.shots}`);

  // The key bar's Ctrl+X, confirmed, ends the program on the board: its row says "closed".
  await tapKey(page, '#zv-quit');
  await tapKey(page, '#zv-confirm-yes');
  const ended = await waitFor('"Taip, baigti" did not end the program on the board', 10_000,
    () => page.evaluate(() => window.zvGame.ended));
  if (ended.code !== 0) throw new Error(`the program ended with code ${ended.code}`);
  const rows = await waitFor('the board has no row', SAVE_TIMEOUT_MS, async () => {
    const r = await historyRows(page);
    return r.length && r;
  });
  const last = rows[rows.length - 1];
  if (last.outcome !== 'closed' || last.found !== '3' || last.wrong_presses !== '0') {
    throw new Error(`the board's row: outcome ${last.outcome}, found ${last.found}, wrong presses ${last.wrong_presses}`);
  }
  const presses = await pressLogOf(page, last.board);
  const after = presses.filter((r) => r.key === 'Escape' || r.key === '*');
  if (after.map((r) => `${r.under}/${r.result}`).join(' ') !== '/miss /miss') {
    throw new Error(`the key bar's Esc and * after a tap: ${after.map((r) => `${r.key} under "${r.under}" ${r.result}`).join('; ')}`);
  }
  // The Esc press is timed when pressed (its ms as its game clock reading, within two ticks) and
  // told before the question it opened.
  const esc = presses.findIndex((r) => r.key === 'Escape'), question = presses[esc + 1];
  const off = Number(presses[esc].ms) - 1000 * Number(presses[esc].clock_s);
  if (!question || question.event !== 'quit-dialog' || Number(question.ms) < Number(presses[esc].ms) || Math.abs(off) > 200) {
    throw new Error(`the Esc press at ${presses[esc].ms} ms (clock ${presses[esc].clock_s} s) is followed by ${JSON.stringify(question)}`);
  }
  log('after a tap the key bar\'s Esc and * pressed nothing, the Esc\'s row before its question at the time pressed; its Ctrl+X, confirmed, ended the program on the board: "closed"');
}

// ---- the results tables on the page ----

const RESULT_TABLES = ['rezultatai', 'paspaudimai', 'lentos'];

async function savedText(page, name) {
  return page.evaluate((n) => {
    const b = window.zvGame && window.zvGame.savedFile(n);
    return b ? new TextDecoder().decode(b) : null;
  }, name);
}

// Rows of a CSV of ours (no quoted fields in these) as objects by the header's names.
function csvRows(text) {
  const lines = text.split('\r\n').filter((l) => l.length);
  const names = lines[0].split(',');
  return lines.slice(1).map((l) => Object.fromEntries(l.split(',').map((v, i) => [names[i], v])));
}

// Loads the page with a participant code and starts the first board; returns its id.
async function startBoardOnPage(page, o, participant) {
  await page.goto(`${o.url}index.html?seed=1&participant=${participant}`, { waitUntil: 'domcontentloaded' });
  await waitFor('the page did not start', 30_000, () => page.evaluate(() => window.zvGame && window.zvGame.frames() > 0));
  await page.waitForTimeout(500);
  await page.keyboard.press('Space');  // the title
  await page.waitForTimeout(3000);
  return nextBoard(page, 'P');
}

// Presses `key` (which ends the board in play, or starts one) and waits for the next board;
// returns the new board's id from the board file.
async function nextBoard(page, key) {
  const before = ((await savedText(page, 'lentos.csv')) || '').length;
  await page.keyboard.press(key);
  const text = await waitFor(`no new board after "${key}"`, 30_000, async () => {
    const t = await savedText(page, 'lentos.csv');
    return t && t.length > before ? t : null;
  });
  await page.waitForTimeout(1500);  // the board's buttons come in before the round starts
  const rows = csvRows(text);
  return rows[rows.length - 1].board;
}

async function clickNumber(page, board, n) {
  const rows = csvRows(await savedText(page, 'lentos.csv'));
  const r = rows.find((x) => x.board === board && Number(x.number) === n);
  await clickScreenPixel(page, Math.floor((Number(r.x1) + Number(r.x2)) / 2), Math.floor((Number(r.y1) + Number(r.y2)) / 2));
}

async function historyRows(page) {
  const t = await savedText(page, 'rezultatai.csv');
  return t ? csvRows(t) : [];
}

async function waitForRow(page, board, what) {
  return waitFor(`no history row for ${what}`, 15_000, async () => (await historyRows(page)).find((r) => r.board === board));
}

// The rows IndexedDB holds for the page's history.
async function storedHistory(page) {
  const bytes = await page.evaluate(() => new Promise((ok) => {
    const open = indexedDB.open('/save');
    open.onerror = () => ok(null);
    open.onsuccess = () => {
      const db = open.result;
      if (!db.objectStoreNames.contains('FILE_DATA')) return ok(null);
      const get = db.transaction('FILE_DATA').objectStore('FILE_DATA').get('/save/rezultatai.csv');
      get.onsuccess = () => { db.close(); ok(get.result && get.result.contents ? Array.from(get.result.contents) : null); };
      get.onerror = () => ok(null);
    };
  }));
  return bytes ? csvRows(new TextDecoder().decode(Uint8Array.from(bytes))) : [];
}

async function savesSettled(page) {
  await waitFor('the saves did not settle', 20_000, () => page.evaluate(() => !window.zvGame.saveState().busy));
}

async function hidePage(page) {
  await page.evaluate(() => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
    document.dispatchEvent(new Event('visibilitychange'));
  });
}

// A participant's part of a board, the history, press log and board file downloaded by the link.
async function checkResultsDownload(page, o, log) {
  const board = await startBoardOnPage(page, o, 'T-1');
  await clickNumber(page, board, 1);
  await page.waitForTimeout(300);
  await clickNumber(page, board, 5);  // a wrong press
  await page.waitForTimeout(300);
  await nextBoard(page, 'K');
  const row = await waitForRow(page, board, 'the board ended by K');
  if (row.outcome !== 'ended' || row.found !== '1' || row.participant !== 'T-1' || row.backend !== 'page' ||
      !/^\d+x\d+$/.test(row.display) || row.wrong_presses !== '1') {
    throw new Error(`the board's row is ${JSON.stringify(row).slice(0, 300)}...`);
  }
  const css = await page.locator('#zv-screen').boundingBox();
  if (row.display !== `${Math.round(css.width)}x${Math.round(css.height)}`) throw new Error(`display ${row.display}, canvas ${css.width}x${css.height}`);

  const downloads = [];
  page.on('download', (d) => downloads.push(d));
  const link = page.locator('#zv-results');
  const linkBox = await link.boundingBox();
  if (!linkBox || (linkBox.x < css.x + css.width && linkBox.x + linkBox.width > css.x &&
      linkBox.y < css.y + css.height && linkBox.y + linkBox.height > css.y)) {
    throw new Error('the "Rezultatai" link is missing or lies over the game screen');
  }
  await link.click();
  await waitFor('the results were not downloaded', 10_000, () => downloads.length >= 1);
  await page.waitForTimeout(1000);
  if (downloads.length !== 1) throw new Error(`"Rezultatai" gave ${downloads.length} downloads, not one`);
  const date = new Date();
  const day = `${date.getFullYear()}-${String(date.getMonth() + 1).padStart(2, '0')}-${String(date.getDate()).padStart(2, '0')}`;
  const zipName = downloads[0].suggestedFilename();
  if (zipName !== `rezultatai-T-1-${day}.zip`) throw new Error(`the download is named ${zipName}`);
  const entries = unzipSync(readFileSync(await downloads[0].path()));
  const got = Object.fromEntries(Object.entries(entries).map(([n, b]) => [n, new TextDecoder().decode(b)]));
  for (const t of RESULT_TABLES) {
    if (!(`${t}.csv` in got)) throw new Error(`no ${t}.csv in the zip among ${Object.keys(got)}`);
  }
  if (!(got['zodynas.csv'] || '').startsWith('table,column,')) throw new Error(`no data dictionary in the zip among ${Object.keys(got)}`);
  const note = got['apie.txt'] || '';
  if (!note.includes('Dalyvis: T-1') || !note.includes(`Data: ${day}`) || !/Zorvandeliskas \d+\.\d+\.\d+/.test(note)) {
    throw new Error(`the zip's note says: ${note}`);
  }
  const boards = csvRows(got['rezultatai.csv']);
  if (!boards.some((r) => r.board === board && r.outcome === 'ended')) throw new Error('the downloaded history lacks the board');
  const presses = csvRows(got['paspaudimai.csv']).filter((r) => r.board === board);
  const kinds = presses.map((r) => `${r.sought} ${r.result} ${r.device}`).join('; ');
  if (kinds !== '1 found mouse; 2 wrong mouse') throw new Error(`the downloaded press log holds: ${kinds}`);
  const rects = csvRows(got['lentos.csv']).filter((r) => r.board === board);
  if (rects.length !== 100) throw new Error(`the downloaded board file holds ${rects.length} rectangles of the board`);
  log(`"Rezultatai" downloaded one file, ${zipName}, holding ${Object.keys(got).join(', ')}: the board ended by K, its presses (${kinds}) and 100 rectangles`);
  return board;
}

// A save asked for while another runs waits for it: the page hidden during a sync keeps the
// last change. The test holds the save lock so that the first sync is still running.
async function checkHiddenDuringSync(page, log) {
  await savesSettled(page);
  await page.evaluate(() => new Promise((locked) => {
    navigator.locks.request('zorvandeliskas-save', () => new Promise((release) => { window.zvReleaseSave = release; locked(); }));
  }));
  await nextBoard(page, 'K');  // a row for the board in play: a change to save
  await hidePage(page);                       // its sync starts and waits for the lock
  const before = await page.evaluate(() => window.zvGame.saveState());
  if (!before.busy) throw new Error('hiding the page started no save');
  const lastRows = await historyRows(page);
  await nextBoard(page, 'K');                 // the last change, while that sync runs
  const last = (await historyRows(page)).find((r) => !lastRows.some((x) => x.board === r.board));
  if (!last) throw new Error('the second K wrote no row');
  await hidePage(page);
  const queued = await page.evaluate(() => window.zvGame.saveState());
  await page.evaluate(() => window.zvReleaseSave());
  await savesSettled(page);
  if (!(await storedHistory(page)).some((r) => r.board === last.board)) throw new Error('the last change did not reach IndexedDB');
  await page.reload({ waitUntil: 'domcontentloaded' });
  await waitFor('the reloaded page did not start', 30_000, () => page.evaluate(() => window.zvGame && window.zvGame.frames() > 0));
  if (!(await historyRows(page)).some((r) => r.board === last.board)) throw new Error('after a reload the last row is gone');
  if (queued.queued < 1) throw new Error('no save was queued behind the running one');
  log(`hidden during a sync: the save asked for meanwhile was queued (${queued.queued} in all), the last row (board ${last.board.slice(-2)}) reached IndexedDB and came back after a reload`);
}

// A point of the board where neither a number nor the menu tab lies.
function emptyPoint(rects) {
  const inside = (r, x, y) => Number(r.x1) < x && x < Number(r.x2) && Number(r.y1) < y && y < Number(r.y2);
  for (let y = 20; y < HEIGHT; y += 4) {
    for (let x = 4; x < WIDTH; x += 4) {
      if (x <= 48 && y >= 46 && y <= 156) continue;  // the menu tab
      if (!rects.some((r) => inside(r, x, y))) return { x, y };
    }
  }
  throw new Error('the board has no empty spot');
}

// The board's press log as "result device key" and its dialog rows as "event".
async function pressLogOf(page, board) {
  return csvRows(await savedText(page, 'paspaudimai.csv')).filter((r) => r.board === board);
}

// The browser's own shortcuts stay the browser's and press nothing; the page hidden for a while
// is a row of the press log.
async function checkShortcutsAndHiddenPage(page, o, log) {
  const board = await startBoardOnPage(page, o, 'S-1');
  await clickNumber(page, board, 1);
  await page.waitForTimeout(300);
  const rects = csvRows(await savedText(page, 'lentos.csv')).filter((r) => r.board === board);
  const spot = emptyPoint(rects);
  const at = await pagePoint(page, spot.x, spot.y);
  await page.mouse.move(at.x, at.y);
  await page.waitForTimeout(300);
  // Synthetic keydowns: the page's handler sees them as the browser's keys, and the browser does
  // nothing with them, so neither a reload nor a print dialog can get in the test's way.
  const shortcuts = [['F5', false], ['F11', false], ['F12', false], ['r', true], ['f', true], ['p', true], ['s', true],
    ['l', true], ['*', false]];
  const kept = await page.evaluate((keys) => keys.map(([key, ctrl]) => {
    const e = new KeyboardEvent('keydown', { key, ctrlKey: ctrl, bubbles: true, cancelable: true });
    document.body.dispatchEvent(e);
    return e.defaultPrevented;
  }), shortcuts);
  const taken = shortcuts.filter((k, i) => kept[i]).map(([key, ctrl]) => (ctrl ? 'Ctrl+' : '') + key);
  if (taken.join(' ') !== '*') throw new Error(`the page kept from the browser: ${taken.join(' ') || 'nothing, not even *'}`);
  await page.waitForTimeout(500);
  const hiddenAt = Date.now();
  await page.evaluate(() => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
    document.dispatchEvent(new Event('visibilitychange'));
  });
  await page.waitForTimeout(1500);
  await page.evaluate(() => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'visible' });
    document.dispatchEvent(new Event('visibilitychange'));
  });
  const away = Date.now() - hiddenAt;
  await page.waitForTimeout(300);
  await nextBoard(page, 'K');
  await waitForRow(page, board, 'the board ended by K');
  const rows = await pressLogOf(page, board);
  const presses = rows.filter((r) => r.event === 'press').map((r) => `${r.result} ${r.device} ${r.key}`.trim());
  if (presses.join('; ') !== 'found mouse; miss key *') throw new Error(`the board's presses: ${presses.join('; ')}`);
  const hidden = rows.filter((r) => r.event === 'page-hidden');
  const ms = hidden.length === 1 ? Number(hidden[0].ms_end) - Number(hidden[0].ms) : NaN;
  if (!(Math.abs(ms - away) < 400)) throw new Error(`page-hidden rows: ${JSON.stringify(hidden)} for ${away} ms away`);
  log(`F5, F11, F12, Ctrl+R, Ctrl+F, Ctrl+P, Ctrl+S, Ctrl+L left to the browser and no press; the page hidden ${away} ms: a page-hidden row of ${ms} ms`);
}

// Two pages of one browser: each plays and saves; neither loses the other's rows.
async function checkTwoPages(context, o, log) {
  const a = await context.newPage();
  const b = await context.newPage();
  const boardA = await startBoardOnPage(a, o, 'A-1');
  const boardB = await startBoardOnPage(b, o, 'B-1');
  await nextBoard(a, 'K');
  await nextBoard(b, 'K');
  await waitForRow(a, boardA, 'page A');
  await waitForRow(b, boardB, 'page B');
  for (const p of [a, b, a, b]) {
    await hidePage(p);
    await savesSettled(p);
  }
  const stored = await storedHistory(a);
  const has = (board) => stored.some((r) => r.board === board);
  if (!has(boardA) || !has(boardB)) {
    const local = async (p) => (await historyRows(p)).map((r) => r.board.slice(-6)).join(' ');
    throw new Error(`IndexedDB holds page A's row: ${has(boardA)}, page B's: ${has(boardB)} (stored ${stored.map((r) => r.board.slice(-6)).join(' ')}; ` +
      `A ${await local(a)} ${JSON.stringify(await a.evaluate(() => window.zvGame.saveState()))}; B ${await local(b)} ${JSON.stringify(await b.evaluate(() => window.zvGame.saveState()))})`);
  }
  const c = await context.newPage();
  await c.goto(`${o.url}index.html?seed=1`, { waitUntil: 'domcontentloaded' });
  await waitFor('a third page did not start', 30_000, () => c.evaluate(() => window.zvGame && window.zvGame.frames() > 0));
  const rows = await historyRows(c);
  if (!rows.some((r) => r.board === boardA) || !rows.some((r) => r.board === boardB)) throw new Error('a third page does not find both rows');
  const merged = (await a.evaluate(() => window.zvGame.saveState().merged)) + (await b.evaluate(() => window.zvGame.saveState().merged));
  log(`two pages at once: both rows kept in IndexedDB and seen by a third page (${stored.length} rows, ${merged} merges)`);
  await Promise.all([b.close(), c.close()]);

  // Alone, a page's saves (one a second: the session record grows) do not read the stored tables
  // again; a page that does not mark its saves (as an older one) saving in between is still read.
  const saves = () => a.evaluate(() => window.zvGame.saveState());
  const alone = await saves();
  await waitFor('page A saved no more', 20_000, async () => (await saves()).done >= alone.done + 3);
  const unread = (await saves()).unread - alone.unread;
  if (unread < 2) throw new Error(`page A alone read the stored tables again on ${3 - unread} of 3 saves`);
  const d = await context.newPage();
  await d.addInitScript(() => {
    const set = Storage.prototype.setItem;
    Storage.prototype.setItem = function(key, value) {
      if (key !== 'zorvandeliskas-paskutinis-saugojimas') return set.call(this, key, value);
    };
  });
  const boardD = await startBoardOnPage(d, o, 'D-1');
  await nextBoard(d, 'K');
  await waitForRow(d, boardD, 'page D');
  await hidePage(d);
  await savesSettled(d);
  await d.close();
  const later = await saves();
  await waitFor('page A saved no more', 20_000, async () => (await saves()).done >= later.done + 2);
  await savesSettled(a);
  const kept = await storedHistory(a);
  if (!kept.some((r) => r.board === boardD)) throw new Error("page A's saves lost the row of a page that did not mark its save");
  if (!(await historyRows(a)).some((r) => r.board === boardD)) throw new Error("page A did not take in the row of a page that did not mark its save");
  log(`a page alone saved ${unread} of 3 times without reading the stored tables; a row saved by a page that did not mark its save kept`);
  await a.close();
}

// A tab closed in the middle of a board, with no chance to save: the page opened next finds the
// board with its presses, from what the closed tab left in the browser's synchronous storage.
async function checkClosedTab(context, o, log) {
  const a = await context.newPage();
  const board = await startBoardOnPage(a, o, 'C-1');
  for (let n = 1; n <= 3; ++n) await clickNumber(a, board, n);
  await waitFor('the presses were not taken', 15_000, async () =>
    csvRows((await savedText(a, 'paspaudimai.csv')) || 'x\r\n').filter((r) => r.board === board && r.result === 'found').length === 3);
  await a.close({ runBeforeUnload: false });
  const b = await context.newPage();
  await b.goto(`${o.url}index.html?seed=1`, { waitUntil: 'domcontentloaded' });
  await waitFor('the page did not start again', 30_000, () => b.evaluate(() => window.zvGame && window.zvGame.frames() > 0));
  const row = await waitForRow(b, board, 'the board of the closed tab');
  const presses = csvRows(await savedText(b, 'paspaudimai.csv'))
    .filter((r) => r.board === board && r.event === 'press' && r.result === 'found');
  if (!['interrupted', 'closed'].includes(row.outcome) || Number(row.found) !== 3 || presses.length !== 3)
    throw new Error(`the closed tab's board: outcome ${row.outcome}, found ${row.found}, ${presses.length} found presses`);
  await hidePage(b);
  await savesSettled(b);
  const stored = await storedHistory(b);
  if (!stored.some((r) => r.board === board)) throw new Error("the closed tab's board did not reach IndexedDB");
  log(`a tab closed mid-board: its board came back as "${row.outcome}" with its ${presses.length} presses, and was saved`);
  await b.close();
}

// A refused code gets the page's own word, in Lithuanian, naming the rule, the code as typed.
async function checkWrongParticipant(page, o, log) {
  for (const code of ['a b', 'žąsis', 'x'.repeat(65)]) {
    await page.goto(`${o.url}index.html?participant=${encodeURIComponent(code)}`, { waitUntil: 'domcontentloaded' });
    const ended = await waitFor('a wrong participant code did not end the page', 30_000, () => page.evaluate(() => window.zvGame && window.zvGame.ended));
    const text = await page.locator('#zv-ended').innerText();
    if (ended.code !== 2 || !text.includes(`"${code}"`) || !text.includes('nuo 1 iki 64') || /--participant|option|\?\?/.test(text)) {
      throw new Error(`a wrong code "${code}" gave code ${ended.code}: "${text}"`);
    }
    if (!await page.locator('#zv-again').isVisible()) throw new Error('the end offers no way to start again');
  }
  log(`a wrong participant code is shown in the page's own words: "${await page.locator('#zv-ended').innerText()}"`);
}

// A two-board protocol of ?protocol= on the lab's page (?lab=1): the code asked for in the form
// beside the canvas (a code the rule refuses is asked for again), the boards on the protocol's
// seeds, the final words and the end; then "Naujas dalyvis" after the end and during a board, each
// asking for the next code.
// A bad protocol's line is shown and nothing starts.
const STUDY_PROTOCOL = '{"study": "web", "ask_participant": true, "intro": false, "final_text": "Aciu!", "blocks": [\n' +
  '  {"label": "A", "seed": 3},\n  {"label": "B", "level": 2, "layout": "split", "seeds": [4]}]}\n';

async function sendCode(page, code) {
  await page.locator('#zv-participant').waitFor({ state: 'visible', timeout: 30_000 });
  await page.fill('#zv-code', code);
  await page.click('#zv-participant button[type="submit"]');
}

async function boardsBuilt(page) {
  const t = await savedText(page, 'lentos.csv');
  return t ? new Set(csvRows(t).map((r) => r.board)).size : 0;
}

async function waitForBoards(page, n, what) {
  await waitFor(what, 30_000, async () => (await boardsBuilt(page)) >= n);
  await page.waitForTimeout(1500);  // the board's buttons come in before the round starts
}

async function nextParticipant(page) {
  await page.click('#zv-next');
  await page.click('#zv-next-yes');
}

async function checkStudy(browser, o, log) {
  EXTRA_FILES.set('/studija.json', Buffer.from(STUDY_PROTOCOL));
  EXTRA_FILES.set('/blogas.json', Buffer.from('{"study": "web", "blocks": [{"label": "A", "level": 11}]}'));
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
  const page = await context.newPage();
  await page.goto(`${o.url}index.html?protocol=studija&lab=1`, { waitUntil: 'domcontentloaded' });
  await sendCode(page, 'a b');
  await page.locator('#zv-code-problem').waitFor({ state: 'visible', timeout: 10_000 });
  await page.screenshot({ path: join(o.shots, 'study-code.png') });
  await sendCode(page, 'W-7');
  await waitForBoards(page, 1, 'the first board of the protocol did not come');
  await page.keyboard.press('k');
  await waitForBoards(page, 2, 'the second board of the protocol did not come');
  await page.keyboard.press('k');
  await page.waitForTimeout(1500);
  if (await page.evaluate(() => window.zvGame.ended)) throw new Error('the program ended before the final words');
  await page.keyboard.press('Space');  // the final words
  const ended = await waitFor('the protocol did not end the program', 10_000, () => page.evaluate(() => window.zvGame.ended));
  if (ended.code !== 0) throw new Error(`the protocol ended with code ${ended.code}: ${ended.message}`);
  const sha = createHash('sha256').update(STUDY_PROTOCOL).digest('hex');
  const rows = await historyRows(page);
  const got = rows.map((r) => [r.participant, r.protocol, r.trial, r.block_label, r.level, r.layout, r.seed, r.outcome].join(' ')).join('; ');
  if (got !== 'W-7 web 1 A 1 spiral 3 ended; W-7 web 2 B 2 split 4 ended' || rows.some((r) => r.protocol_sha256 !== sha)) {
    throw new Error(`the protocol's rows: ${got} (${rows.map((r) => r.protocol_sha256).join(' ')}, the file's ${sha})`);
  }

  // After the end: the next participant plays the protocol from its start.
  await nextParticipant(page);
  await sendCode(page, 'W-8');
  if (await page.evaluate(() => window.zvGame.ended)) throw new Error('the page still says the program ended');
  await waitForBoards(page, 3, 'the next participant got no board');
  // During a board: it ends as a closed window ends it, and the next code is asked for.
  await nextParticipant(page);
  await sendCode(page, 'W-9');
  await waitForBoards(page, 4, 'the third participant got no board');
  const all = await historyRows(page);
  const w8 = all.filter((r) => r.participant === 'W-8');
  if (w8.length !== 1 || w8[0].outcome !== 'closed' || w8[0].trial !== '1' || w8[0].session === rows[0].session) {
    throw new Error(`W-8's rows: ${JSON.stringify(w8).slice(0, 300)}`);
  }
  const w9 = csvRows(await savedText(page, 'lentos.csv')).filter((r) => r.participant === 'W-9');
  if (w9.length !== 100) throw new Error(`W-9's board file holds ${w9.length} rectangles`);

  const bad = await context.newPage();
  await bad.goto(`${o.url}index.html?protocol=blogas`, { waitUntil: 'domcontentloaded' });
  const refused = await waitFor('a bad protocol did not end the page', 30_000, () => bad.evaluate(() => window.zvGame && window.zvGame.ended));
  const said = await bad.locator('#zv-ended').innerText();
  if (refused.code !== 2 || !said.includes('/protocol/blogas.json: /blocks/0/level: a level is a whole number from 1 to 10, not 11') ||
      (await boardsBuilt(bad)) !== 0) {
    throw new Error(`a bad protocol gave code ${refused.code}: "${said}"`);
  }
  log(`?protocol=studija: the code asked for in the form, two boards on their seeds (${got}), the final words; ` +
      `"Naujas dalyvis" after the end and during a board (W-8's board ${w8[0].outcome}); a bad protocol: "${said}"`);
  await context.close();
}

// Block orders on the page, by the window's rule: W-2 of two orders plays the second, Jonas (by
// the hash of his code) the first, and ?order= chooses one outright. Each block's text is passed
// by a key as it shows, each board ended by K.
const ORDERS_PROTOCOL = '{"study": "tvarka", "intro": false, "orders": [[1, 2], [2, 1]], "blocks": [\n' +
  '  {"label": "A", "seed": 3, "text": "Dalis A"},\n  {"label": "B", "level": 2, "seeds": [4], "text": "Dalis B"}]}\n';

// The framed box of a study's one-line text: its white and grey frame at its top left corner.
async function studyTextShown(page) {
  return page.evaluate(() => {
    const a = window.zvGame && window.zvGame.attributes();
    return !!a && a[197 * 640 + 49] === 15 && a[198 * 640 + 50] === 7;
  });
}

async function checkStudyOrders(browser, o, log) {
  EXTRA_FILES.set('/tvarka.json', Buffer.from(ORDERS_PROTOCOL));
  const said = [];
  for (const [query, expected] of [['participant=W-2', '2 2 B;2 1 A'], ['participant=Jonas', '1 1 A;1 2 B'],
    ['participant=W-2&order=1', '1 1 A;1 2 B']]) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
    const page = await context.newPage();
    await page.goto(`${o.url}index.html?protocol=tvarka&${query}`, { waitUntil: 'domcontentloaded' });
    for (let board = 1; board <= 2; ++board) {
      await waitFor(`no text before board ${board} (${query})`, 30_000, () => studyTextShown(page));
      await page.waitForTimeout(500);  // a key typed as the text is drawn is dropped
      await page.keyboard.press('Space');
      await waitForBoards(page, board, `board ${board} did not come (${query})`);
      await page.keyboard.press('k');
    }
    const rows = await waitFor(`no rows of two boards (${query})`, 15_000, async () => {
      const r = await historyRows(page);
      return r.length === 2 ? r : null;
    });
    const got = rows.map((r) => [r.order, r.block, r.block_label].join(' ')).join(';');
    if (got !== expected || rows.some((r, i) => r.trial !== String(i + 1))) {
      throw new Error(`?protocol=tvarka&${query}: the rows' order, block and label ${got}, not ${expected}`);
    }
    said.push(`${query}: ${got}`);
    await context.close();
  }
  log(`block orders on the page: ${said.join('; ')}`);
}

async function checkResults(browser, o, log, problems) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 }, acceptDownloads: true });
  const page = await context.newPage();
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.setDefaultTimeout(30_000);
  await checkResultsDownload(page, o, log);
  await checkShortcutsAndHiddenPage(page, o, log);
  await checkHiddenDuringSync(page, log);
  await page.close();
  await checkTwoPages(context, o, log);
  await checkClosedTab(context, o, log);
  const wrong = await context.newPage();
  await checkWrongParticipant(wrong, o, log);
  await context.close();
}

// The folder to publish: the page's files and nothing of the build or the tests.
function checkPublished(dir, log) {
  const root = resolve(dir);
  const found = [];
  const walk = (d) => {
    for (const e of readdirSync(d, { withFileTypes: true })) {
      const p = join(d, e.name);
      if (e.isDirectory()) walk(p);
      else found.push(relative(root, p));
    }
  };
  walk(root);
  const problems = [];
  if (!found.includes('index.html') || !found.includes('sw.js')) problems.push('no index.html or sw.js');
  for (const f of found) {
    if (/(^|\/)(CMake|cmake|Makefile|.*\.cmake$|.*\.o$|.*\.a$)/.test(f)) problems.push(`${f} is a build file`);
    const text = statSync(join(root, f)).size < 4_000_000 ? readFileSync(join(root, f), 'latin1') : '';
    if (text.includes(process.cwd())) problems.push(`${f} names the build's folder`);
    if (/\.(js|html)$/.test(f) && /zvGame|_zv_test_/.test(text)) problems.push(`${f} holds the test hooks`);
  }
  if (problems.length) throw new Error(`the folder to publish: ${problems.join('; ')}`);
  log(`the folder to publish holds ${found.length} files, none of the build or the tests: ${found.join(' ')}`);
}

async function main() {
  const o = options();
  if (o.published) checkPublished(o.published, (t) => console.log(`browser test: ${t}`));
  mkdirSync(o.shots, { recursive: true });
  const refDir = resolve(o.reference);
  const ref = JSON.parse(readFileSync(join(refDir, 'script.json'), 'utf8'));
  const log = (text) => console.log(`browser test: ${text}`);
  const server = await serve(o.page);
  o.url = `http://127.0.0.1:${server.address().port}/`;
  const browser = await chromium.launch({ executablePath: chromiumPath(), args: CHROMIUM_ARGS, timeout: 60_000 });
  const desktop = await browser.newContext({ viewport: { width: 1280, height: 720 } });
  const page = await desktop.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('console', (m) => { if (m.type() === 'error' && !m.text().includes('favicon')) problems.push(`console: ${m.text()}`); });
  page.setDefaultTimeout(30_000);
  const watch = (p) => {
    p.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
    p.on('console', (m) => { if (m.type() === 'error' && !m.text().includes('favicon')) problems.push(`console: ${m.text()}`); });
  };
  let failed = null;
  let shotPage = page;
  try {
    if (o.only === 'results') await checkResults(browser, o, log, problems);
    else if (o.only === 'page') await checkPageControls(browser, o, log);
    else if (o.only === 'study') {
      await checkStudy(browser, o, log);
      await checkStudyOrders(browser, o, log);
    }
    else if (o.only === 'report') {
      await checkBigReport(browser, o, log);
      await checkBigReport(browser, o, log, true);
    }
    else await everything();
    if (problems.length) throw new Error(problems.join('\n'));
  } catch (e) {
    failed = e;
  }
  async function everything() {
    await checkPageControls(browser, o, log);
    await play(page, ref, refDir, o, log);
    await checkReportLink(page, o.shots, log);
    await checkSavedSettings(page, ref, refDir, log);
    await checkCtrlXEnds(page, log);
    shotPage = await page.context().newPage();
    watch(shotPage);
    await checkPressesOnABusyMachine(shotPage, ref, o, log);
    // Before the phone, which stops the server.
    await checkResults(browser, o, log, problems);
    await checkBigReport(browser, o, log);
    await checkBigReport(browser, o, log, true);
    await checkStudy(browser, o, log);
    await checkStudyOrders(browser, o, log);
    const phone = await browser.newContext(PHONE);
    shotPage = await phone.newPage();
    watch(shotPage);
    await checkPhone(shotPage, ref, o, server, log);
  }
  if (failed) {
    mkdirSync(o.shots, { recursive: true });
    const shot = join(o.shots, 'failure.png');
    await shotPage.screenshot({ path: shot }).catch(() => {});
    const s = await pageScreen(shotPage).catch(() => null);
    if (s) writeFileSync(join(o.shots, 'failure-frame.bin'), s.attributes);
    console.error(`browser test: FAILED: ${failed.message}${problems.length ? '\n' + problems.join('\n') : ''}`);
    console.error(`browser test: screenshot in ${shot}`);
  }
  await browser.close();
  server.close();
  server.closeAllConnections();
  console.log(failed ? '0 passed, 1 failed' : '1 passed, 0 failed');
  process.exit(failed ? 1 : 0);
}

main().catch((e) => {
  console.error(`browser test: ${e.message}`);
  process.exit(1);
});
