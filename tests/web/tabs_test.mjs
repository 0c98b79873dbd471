// Tabs of the page at once, each writing its own session record: every save of one keeps the
// others' records in IndexedDB as their tabs last saved them, never removed and never an older
// copy. Tab A plays a board; tab B, opened before it, waits on the title, where its record grows
// and it saves every second; tab C, opened after tab A saved, finds tab A's record stored.
//
//   node tabs_test.mjs --page DIR
import { chromium } from 'playwright-core';
import { CHROMIUM_ARGS, chromiumPath, csvRows, savedText, serve, waitFor } from './harness.mjs';

const WIDTH = 640;
const HEIGHT = 480;
const RECORD_NAME = /^irasas-[0-9a-f]{32}\.zvr$/;

function options() {
  const args = process.argv.slice(2);
  if (args.length !== 2 || args[0] !== '--page') throw new Error('usage: node tabs_test.mjs --page DIR');
  return { page: args[1] };
}

const saves = (page) => page.evaluate(() => window.zvGame.saveState());

// The session records IndexedDB holds: name -> text.
const storedRecords = (page) => page.evaluate((pattern) => new Promise((ok) => {
  const open = indexedDB.open('/save');
  open.onerror = () => ok({});
  open.onsuccess = () => {
    const db = open.result;
    if (!db.objectStoreNames.contains('FILE_DATA')) return ok({});
    const store = db.transaction('FILE_DATA').objectStore('FILE_DATA');
    const all = store.openCursor();
    const found = {};
    all.onsuccess = () => {
      const c = all.result;
      if (!c) { db.close(); return ok(found); }
      const name = String(c.key).replace(/^\/save\//, '');
      if (new RegExp(pattern).test(name) && c.value.contents) found[name] = new TextDecoder().decode(c.value.contents);
      c.continue();
    };
    all.onerror = () => ok(found);
  };
}), RECORD_NAME.source);

async function clickNumber(page, rects, n) {
  const r = rects.find((x) => Number(x.number) === n);
  const box = await page.locator('#zv-screen').boundingBox();
  const x = (Number(r.x1) + Number(r.x2)) / 2, y = (Number(r.y1) + Number(r.y2)) / 2;
  await page.mouse.click(box.x + (x + 0.5) * box.width / WIDTH, box.y + (y + 0.5) * box.height / HEIGHT, { delay: 100 });
  await page.waitForTimeout(300);
}

// Whether IndexedDB holds tab's record `name` as that tab had it (records only grow: the stored
// copy begins the tab's own) and at least `atLeast` bytes of it.
async function storedWhole(page, tab, name, atLeast) {
  const stored = (await storedRecords(page))[name];
  const local = await savedText(tab, name);
  if (stored === undefined) return `no ${name}`;
  if (!local.startsWith(stored) || stored.length < atLeast) return `${stored.length} bytes of ${name}, its tab has ${local.length}, at least ${atLeast} were saved`;
  return '';
}

// Waits for `count` more saves of `saver`, checking after each that `tab`'s record is kept.
async function keptThrough(what, saver, tab, name, atLeast, count) {
  for (let i = 0; i < count; ++i) {
    const before = (await saves(saver)).done;
    await waitFor(`${what}: no save`, 20_000, async () => (await saves(saver)).done > before);
    const problem = await storedWhole(saver, tab, name, atLeast);
    if (problem) throw new Error(`${what}: after save ${i + 1} IndexedDB holds ${problem}`);
  }
}

async function main() {
  const o = options();
  const log = (text) => console.log(`tabs test: ${text}`);
  const server = await serve(o.page);
  const url = `http://127.0.0.1:${server.address().port}/`;
  const browser = await chromium.launch({ executablePath: chromiumPath(), args: CHROMIUM_ARGS, timeout: 60_000 });
  try {
    const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
    const open = async (query) => {
      const page = await context.newPage();
      await page.goto(`${url}index.html?${query}`, { waitUntil: 'domcontentloaded' });
      await waitFor('a page did not start', 30_000, () => page.evaluate(() => window.zvGame && window.zvGame.frames() > 0));
      return page;
    };

    // Tab B on the title: its record grows, so it saves every second.
    const b = await open('seed=2&participant=B-1');
    const recordB = await waitFor("tab B's record did not reach IndexedDB", 20_000, async () => Object.keys(await storedRecords(b))[0]);

    // Tab A, opened after it: a board with two finds, saved; each of tab B's saves keeps it.
    const a = await open('seed=1&participant=A-1');
    await a.waitForTimeout(500);
    await a.keyboard.press('Space');
    await a.waitForTimeout(3000);
    await a.keyboard.press('p');
    const rects = await waitFor('no board was built', 30_000, async () => {
      const t = await savedText(a, 'lentos.csv');
      return t && csvRows(t);
    });
    await a.waitForTimeout(1500);
    for (const n of [1, 2]) await clickNumber(a, rects, n);
    const recordA = await waitFor("tab A's record did not reach IndexedDB", 20_000, async () =>
      Object.keys(await storedRecords(a)).find((n) => n !== recordB));
    const firstA = (await storedRecords(a))[recordA].length;
    await keptThrough("tab B's saves", b, a, recordA, firstA, 3);

    // Tab C, opened now, finds tab A's record stored; tab A plays on and saves, and tab C's saves
    // keep its newer record, not the copy tab C found when it opened.
    const c = await open('seed=3&participant=C-1');
    await clickNumber(a, rects, 3);
    const newerA = (await savedText(a, recordA)).length;
    await waitFor("tab A's newer record did not reach IndexedDB", 20_000, async () => !(await storedWhole(a, a, recordA, newerA)));
    await keptThrough("tab C's saves after tab A's", c, a, recordA, newerA, 3);
    await keptThrough("tab B's saves after tab A's", b, a, recordA, newerA, 2);

    // And tab A's saves keep tab B's record.
    const firstB = (await storedRecords(b))[recordB].length;
    await clickNumber(a, rects, 4);
    await keptThrough("tab A's saves", a, b, recordB, firstB, 2);
    const records = Object.keys(await storedRecords(a));
    log(`tab A's record (${newerA} bytes) kept whole through the saves of tab B on the title, opened before it, and of tab C, opened after; tab B's through tab A's; ` +
      `IndexedDB holds ${records.length} records`);
    await Promise.all([a.close(), b.close(), c.close()]);
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((err) => {
  console.error(`tabs test: ${err.stack || err}`);
  process.exit(1);
});
