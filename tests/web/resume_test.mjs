// A study on the page goes on after a closed tab: the participant plays trial 1, reads the next
// block's text, and the tab is closed in trial 2. Opened again at the same address, the game asks
// (T: go on), shows that block's text again and plays trial 2 again from its start, attempt 2, on
// the same rectangles; then trial 3, closed again, and opened with ?resume=resume: trial 3,
// attempt 2, without a question.
//
//   node resume_test.mjs --page DIR
import { chromium } from 'playwright-core';
import { CHROMIUM_ARGS, chromiumPath, csvRows, savedText, serve, waitFor } from './harness.mjs';

const PROTOCOL = '{"study": "tesinys", "intro": false, "blocks": [\n' +
  '  {"label": "A", "seed": 3},\n' +
  '  {"label": "B", "boards": 2, "level": 2, "seeds": [4, 5], "text": "Antras blokas."}]}\n';
const ADDRESS = 'index.html?protocol=tesinys&participant=R-1';
// The board's buttons come in before its round starts; a text passes no key typed before it showed.
const SETTLE_MS = 1500;

function options() {
  const args = process.argv.slice(2);
  if (args.length !== 2 || args[0] !== '--page') throw new Error('usage: node resume_test.mjs --page DIR');
  return { page: args[1] };
}

async function open(context, url, query = '') {
  const page = await context.newPage();
  await page.goto(`${url}${ADDRESS}${query}`, { waitUntil: 'domcontentloaded' });
  await waitFor('the page did not start', 30_000, () => page.evaluate(() => window.zvGame && window.zvGame.frames() > 0));
  return page;
}

const boardIds = async (page) => [...new Set(csvRows(await savedText(page, 'lentos.csv')).map((r) => r.board))];

// Until a board more than `count` has its rectangles; returns its id.
async function nextBoard(page, count, what) {
  const ids = await waitFor(what, 30_000, async () => {
    const b = await boardIds(page);
    return b.length > count ? b : null;
  });
  await page.waitForTimeout(SETTLE_MS);
  return ids[ids.length - 1];
}

async function key(page, name) {
  await page.waitForTimeout(SETTLE_MS);
  await page.keyboard.press(name);
}

// Closes the tab as a person does, once the page has saved what it has (the journal holds the
// board in play).
async function closeTab(page) {
  const before = await page.evaluate(() => window.zvGame.saveState().done);
  await waitFor('the page saved no more', 20_000, async () => (await page.evaluate(() => window.zvGame.saveState().done)) >= before + 2);
  await page.close({ runBeforeUnload: false });
}

const rectangles = async (page, board) => csvRows(await savedText(page, 'lentos.csv'))
  .filter((r) => r.board === board).map((r) => `${r.number}:${r.x1},${r.y1},${r.x2},${r.y2}`).join(' ');

async function main() {
  const o = options();
  const server = await serve(o.page, { '/tesinys.json': PROTOCOL });
  const url = `http://127.0.0.1:${server.address().port}/`;
  const browser = await chromium.launch({ executablePath: chromiumPath(), args: CHROMIUM_ARGS, timeout: 60_000 });
  try {
    const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
    let page = await open(context, url);
    await nextBoard(page, 0, 'trial 1 did not come');
    await page.keyboard.press('k');
    await key(page, 'Space');  // block B's text
    const cut = await nextBoard(page, 1, 'trial 2 did not come');
    const cutRectangles = await rectangles(page, cut);
    await closeTab(page);

    // Opened again: the question, answered T; block B's text again; trial 2 from its start.
    page = await open(context, url);
    const before = (await boardIds(page)).length;
    await key(page, 't');
    await key(page, 'Space');
    const again = await nextBoard(page, before, 'trial 2 did not come again');
    if (await rectangles(page, again) !== cutRectangles) throw new Error('trial 2 again is not the same board');
    await page.keyboard.press('k');
    const third = await nextBoard(page, before + 1, 'trial 3 did not come');
    await closeTab(page);

    // ?resume=resume: no question, trial 3 again at once (its block's text first).
    page = await open(context, url, '&resume=resume');
    await key(page, 'Space');
    const thirdAgain = await nextBoard(page, before + 2, 'trial 3 did not come again');
    await page.keyboard.press('k');
    await waitFor('trial 3 has no row', 20_000, async () =>
      csvRows(await savedText(page, 'rezultatai.csv')).some((r) => r.board === thirdAgain));
    const rows = csvRows(await savedText(page, 'rezultatai.csv'));
    const got = rows.map((r) => `${r.trial}/${r.attempt} ${r.outcome}`).join('; ');
    const want = '1/1 ended; 2/1 interrupted; 2/2 ended; 3/1 interrupted; 3/2 ended';
    if (got !== want) throw new Error(`the rows: ${got}; expected ${want}`);
    if (rows[1].board !== cut || rows[2].board !== again || rows[3].board !== third || rows.some((r) => r.participant !== 'R-1'))
      throw new Error(`the rows' boards: ${rows.map((r) => `${r.board} ${r.participant}`).join('; ')}`);
    console.log(`resume test: the tab closed in trial 2 and in trial 3, reopened: ${got}`);
    await context.close();
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((err) => {
  console.error(`resume test: ${err.stack || err}`);
  process.exit(1);
});
