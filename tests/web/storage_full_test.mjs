// The page when the browser's storage is full. With localStorage full the journal is refused: the
// page says so at once, the program keeps the board's row in the tables from the board's start,
// and a tab closed mid-board leaves the board its row and its presses. With IndexedDB refusing
// too nothing can be kept, and the page says that at once.
//
//   node storage_full_test.mjs --page DIR
import { chromium } from 'playwright-core';
import { CHROMIUM_ARGS, chromiumPath, csvRows, savedText, serve, waitFor } from './harness.mjs';

const WIDTH = 640;
const HEIGHT = 480;
const REFUSED = 'Narsykle nebepriima irasu:';
const NOTHING_KEPT = 'rezultatai neissaugomi';

function options() {
  const args = process.argv.slice(2);
  if (args.length !== 2 || args[0] !== '--page') throw new Error('usage: node storage_full_test.mjs --page DIR');
  return { page: args[1] };
}

// What the page's message line shows, or '' while it is hidden.
const note = (page) => page.evaluate(() => {
  const n = document.getElementById('zv-note');
  return n && !n.hidden ? n.textContent : '';
});

// Fills the origin's localStorage to the last character it takes, from a page of the origin that
// is not the game.
async function fillLocalStorage(context, url) {
  const filler = await context.newPage();
  await filler.goto(`${url}filler`, { waitUntil: 'domcontentloaded' });
  const kept = await filler.evaluate(() => {
    let chunk = 'x'.repeat(1 << 20), i = 0, kept = 0;
    while (chunk.length) {
      try {
        localStorage.setItem(`filler-${i++}`, chunk);
        kept += chunk.length;
      } catch {
        chunk = chunk.slice(0, chunk.length >> 1);
      }
    }
    return kept;
  });
  await filler.close();
  return kept;
}

async function openGame(context, url, participant) {
  const page = await context.newPage();
  await page.goto(`${url}index.html?seed=1&participant=${participant}`, { waitUntil: 'domcontentloaded' });
  await waitFor('the page did not start', 30_000, () => page.evaluate(() => window.zvGame && window.zvGame.frames() > 0));
  return page;
}

async function clickNumber(page, rects, n) {
  const r = rects.find((x) => Number(x.number) === n);
  const box = await page.locator('#zv-screen').boundingBox();
  const x = (Number(r.x1) + Number(r.x2)) / 2, y = (Number(r.y1) + Number(r.y2)) / 2;
  await page.mouse.click(box.x + (x + 0.5) * box.width / WIDTH, box.y + (y + 0.5) * box.height / HEIGHT, { delay: 100 });
  await page.waitForTimeout(300);
}

// A board started from the title with "P", and the message the page showed as it was built;
// then three finds. Returns the board's id and the message.
async function playThreeFinds(page) {
  await page.waitForTimeout(500);
  await page.keyboard.press('Space');
  await page.waitForTimeout(3000);
  await page.keyboard.press('p');
  const rects = await waitFor('no board was built', 30_000, async () => {
    const rows = csvRows(await savedText(page, 'lentos.csv'));
    return rows.length ? rows : null;
  });
  const board = rects[0].board;
  const said = await waitFor('the page said nothing of the refused journal', 5_000, () => note(page));
  await page.waitForTimeout(1500);
  for (const n of [1, 2, 3]) await clickNumber(page, rects, n);
  await waitFor('the presses were not taken', 15_000, async () =>
    csvRows(await savedText(page, 'paspaudimai.csv')).filter((r) => r.board === board && r.result === 'found').length === 3);
  return { board, said };
}

// Waits for two more saves of the page to end (the second started after the presses).
async function twoSaves(page) {
  const before = await page.evaluate(() => window.zvGame.saveState().done);
  await waitFor('the page saved no more', 20_000, async () => (await page.evaluate(() => window.zvGame.saveState().done)) >= before + 2);
}

async function main() {
  const o = options();
  const log = (text) => console.log(`storage full test: ${text}`);
  // A page of the origin that is not the game, to fill its storage from.
  const server = await serve(o.page, { '/filler': '<!doctype html><title>filler</title>' });
  const url = `http://127.0.0.1:${server.address().port}/`;
  const browser = await chromium.launch({ executablePath: chromiumPath(), args: CHROMIUM_ARGS, timeout: 60_000 });
  try {
    // localStorage full: the journal is refused and said; the board's row is in the tables from
    // its start, so the tab closed mid-board leaves it, with its presses.
    {
      const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
      const filled = await fillLocalStorage(context, url);
      const a = await openGame(context, url, 'L-1');
      const { board, said } = await playThreeFinds(a);
      if (!said.startsWith(REFUSED) || said.includes(NOTHING_KEPT)) throw new Error(`the page said: "${said}"`);
      await twoSaves(a);
      await a.close({ runBeforeUnload: false });
      const b = await openGame(context, url, 'L-1');
      const row = await waitFor("the closed tab's board has no row", 20_000, async () =>
        csvRows(await savedText(b, 'rezultatai.csv')).find((r) => r.board === board));
      const presses = csvRows(await savedText(b, 'paspaudimai.csv')).filter((r) => r.board === board && r.result === 'found');
      if (row.outcome !== 'interrupted' || presses.length !== 3)
        throw new Error(`the closed tab's board: outcome ${row.outcome}, ${presses.length} found presses`);
      log(`localStorage full (${filled} characters): the page said "${said}"; the tab closed mid-board left the board ` +
        `its "${row.outcome}" row (found ${row.found}, ended "${row.ended}") and its ${presses.length} presses`);
      await context.close();
    }

    // Both full: IndexedDB refuses every write too. Nothing can be kept, and the page says so.
    {
      const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
      await context.addInitScript(() => {
        IDBObjectStore.prototype.put = function() { throw new DOMException('the test refuses it', 'QuotaExceededError'); };
      });
      await fillLocalStorage(context, url);
      const a = await openGame(context, url, 'F-1');
      const { board } = await playThreeFinds(a);
      await twoSaves(a);
      const said = await note(a);
      if (!said.startsWith(REFUSED) || !said.includes(NOTHING_KEPT)) throw new Error(`with both storages full the page said: "${said}"`);
      await a.close({ runBeforeUnload: false });
      const b = await openGame(context, url, 'F-1');
      await b.waitForTimeout(1000);
      const kept = csvRows(await savedText(b, 'rezultatai.csv')).some((r) => r.board === board);
      log(`both storages full: the page said "${said}" (the board's row kept: ${kept})`);
      await context.close();
    }
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((err) => {
  console.error(`storage full test: ${err.stack || err}`);
  process.exit(1);
});
