// Plays the web page in headless Chromium with the script of the headless reference run and
// checks that the page shows what the headless run showed: every settled screen on the way,
// the final frame (attributes, palette and the canvas's own pixels, count included), the
// tones asked for, and the settings file saved to IndexedDB and read back after a reload.
//
//   node browser_test.mjs --page DIR --reference DIR [--shots DIR] [--idle SECONDS]
//
// --page holds index.html and the rest; --reference is headless_script's --out.
import { chromium } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { extname, join, resolve } from 'node:path';

const WIDTH = 640;
const HEIGHT = 480;
const POLL_MS = 100;
// How long a click holds the button, as the headless run's clicks do (and longer than a poll).
const CLICK_HOLD_MS = 100;
const SETTLE_TIMEOUT_MS = 60_000;
const SAVE_TIMEOUT_MS = 10_000;
const SETTINGS_FILE = 'DORaz.dat';
// The count of found numbers: text row 1, columns 75-80.
const COUNT_REGION = { left: 74 * 8, right: WIDTH, top: 0, bottom: 16 };
const CHROMIUM_ARGS = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync'];
const MIME = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream' };

function options() {
  const args = process.argv.slice(2);
  const o = { shots: 'browser-test-shots', idle: 3 };
  for (let i = 0; i < args.length; i += 2) {
    const name = args[i].replace(/^--/, '');
    if (!(name in { page: 1, reference: 1, shots: 1, idle: 1 }) || i + 1 >= args.length) {
      throw new Error(`usage: node browser_test.mjs --page DIR --reference DIR [--shots DIR] [--idle SECONDS]`);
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

// Serves the page's files on a free port of 127.0.0.1.
function serve(dir) {
  const root = resolve(dir);
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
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

// The same hash as the headless run's: FNV-1a over the attributes outside the clock, then the palette.
function screenHash(attributes, palette, clock) {
  let h = 2166136261;
  const mix = (v) => { h = Math.imul(h ^ v, 16777619) >>> 0; };
  for (let y = 0; y < HEIGHT; ++y) {
    for (let x = 0; x < WIDTH; ++x) {
      if (y >= clock.bottom || x >= clock.right) mix(attributes[y * WIDTH + x]);
    }
  }
  for (const v of palette) mix(v);
  return h;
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
    const s = await pageScreen(page);
    const h = s && screenHash(s.attributes, s.palette, ref.clockRegion);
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

// The canvas's RGBA pixels against the reference frame through its palette.
async function canvasDifferences(page, want, palette, clock) {
  const rgba = Uint8Array.from(await page.evaluate(() => {
    const c = document.getElementById('zv-screen');
    return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data);
  }));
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

// Ctrl+X during the title ends the program, and the page says so.
async function checkCtrlXEnds(page, log) {
  await page.keyboard.press('Control+x');
  const ended = await waitFor('Ctrl+X did not end the program', 10_000, () => page.evaluate(() => window.zvGame.ended));
  if (ended.code !== 0 || ended.message) throw new Error(`the program ended with code ${ended.code} ${ended.message}`);
  const text = await page.locator('#zv-ended').innerText();
  if (text !== 'Programa baigta') throw new Error(`the page says "${text}" at the end`);
  log('Ctrl+X ended the program with code 0: "Programa baigta"');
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
  await waitFor('the three tables were not downloaded', 10_000, () => downloads.length >= RESULT_TABLES.length);
  const date = new Date();
  const day = `${date.getFullYear()}-${String(date.getMonth() + 1).padStart(2, '0')}-${String(date.getDate()).padStart(2, '0')}`;
  const got = {};
  for (const d of downloads) got[d.suggestedFilename()] = readFileSync(await d.path(), 'utf8');
  for (const t of RESULT_TABLES) {
    if (!(`${t}-T-1-${day}.csv` in got)) throw new Error(`no download ${t}-T-1-${day}.csv among ${Object.keys(got)}`);
  }
  const boards = csvRows(got[`rezultatai-T-1-${day}.csv`]);
  if (!boards.some((r) => r.board === board && r.outcome === 'ended')) throw new Error('the downloaded history lacks the board');
  const presses = csvRows(got[`paspaudimai-T-1-${day}.csv`]).filter((r) => r.board === board);
  const kinds = presses.map((r) => `${r.sought} ${r.result} ${r.device}`).join('; ');
  if (kinds !== '1 found mouse; 2 wrong mouse') throw new Error(`the downloaded press log holds: ${kinds}`);
  const rects = csvRows(got[`lentos-T-1-${day}.csv`]).filter((r) => r.board === board);
  if (rects.length !== 100) throw new Error(`the downloaded board file holds ${rects.length} rectangles of the board`);
  log(`"Rezultatai" downloaded ${Object.keys(got).join(', ')}: the board ended by K, its presses (${kinds}) and 100 rectangles`);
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
  await Promise.all([a.close(), b.close(), c.close()]);
}

async function checkWrongParticipant(page, o, log) {
  await page.goto(`${o.url}index.html?participant=a%20b`, { waitUntil: 'domcontentloaded' });
  const ended = await waitFor('a wrong participant code did not end the page', 30_000, () => page.evaluate(() => window.zvGame && window.zvGame.ended));
  const text = await page.locator('#zv-ended').innerText();
  if (ended.code !== 2 || !text.includes('--participant')) throw new Error(`a wrong code gave code ${ended.code}: "${text}"`);
  log(`a wrong participant code is shown: "${text}"`);
}

async function checkResults(browser, o, log, problems) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 }, acceptDownloads: true });
  const page = await context.newPage();
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.setDefaultTimeout(30_000);
  await checkResultsDownload(page, o, log);
  await checkHiddenDuringSync(page, log);
  await page.close();
  await checkTwoPages(context, o, log);
  const wrong = await context.newPage();
  await checkWrongParticipant(wrong, o, log);
  await context.close();
}

async function main() {
  const o = options();
  const refDir = resolve(o.reference);
  const ref = JSON.parse(readFileSync(join(refDir, 'script.json'), 'utf8'));
  const log = (text) => console.log(`browser test: ${text}`);
  const server = await serve(o.page);
  o.url = `http://127.0.0.1:${server.address().port}/`;
  const browser = await chromium.launch({ executablePath: chromiumPath(), args: CHROMIUM_ARGS, timeout: 60_000 });
  const page = await browser.newPage({ viewport: { width: 1280, height: 720 } });
  const problems = [];
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('console', (m) => { if (m.type() === 'error' && !m.text().includes('favicon')) problems.push(`console: ${m.text()}`); });
  page.setDefaultTimeout(30_000);
  let failed = null;
  try {
    await play(page, ref, refDir, o, log);
    await checkSavedSettings(page, ref, refDir, log);
    await checkCtrlXEnds(page, log);
    await checkResults(browser, o, log, problems);
    if (problems.length) throw new Error(problems.join('\n'));
  } catch (e) {
    failed = e;
  }
  if (failed) {
    mkdirSync(o.shots, { recursive: true });
    const shot = join(o.shots, 'failure.png');
    await page.screenshot({ path: shot }).catch(() => {});
    const s = await pageScreen(page).catch(() => null);
    if (s) writeFileSync(join(o.shots, 'failure-frame.bin'), s.attributes);
    console.error(`browser test: FAILED: ${failed.message}${problems.length ? '\n' + problems.join('\n') : ''}`);
    console.error(`browser test: screenshot in ${shot}`);
  }
  await browser.close();
  server.close();
  console.log(failed ? '0 passed, 1 failed' : '1 passed, 0 failed');
  process.exit(failed ? 1 : 0);
}

main().catch((e) => {
  console.error(`browser test: ${e.message}`);
  process.exit(1);
});
