// A study's page on a lab's machine, in Chromium: the participant sees only the game and can take
// nothing away; the lab's tools come with ?lab=1 or Ctrl+Alt+Shift+L held, and their keys never reach
// the game; the lab's download, once the lab says the file is kept, leaves nothing of the
// participant in the browser, so the next participant finds nothing of the last; "Naujas dalyvis"
// leaves the code form the one way on (a refused code keeps the board dimmed, no row without a
// participant); a record watched during a board asks first and records that board `closed` with
// what was found; a page embedding the study gets the rows and, once it says it keeps them, the
// browser keeps none (all, in the study's own database, when the protocol says to keep them).
// axe-core, best practices included, finds nothing in the participant's or the lab's views.
//
//   node labpage_test.mjs --page DIR
import { chromium } from 'playwright-core';
import { unzipSync } from 'fflate';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { CHROMIUM_ARGS, chromiumPath, csvRows, savedText, serve, storedText, waitFor } from './harness.mjs';

const WIDTH = 640;
const HEIGHT = 480;
const STUDY = 'lab-test';
const PROTOCOL = JSON.stringify({ study: STUDY, ask_participant: true, intro: false, final_text: 'Aciu!',
  blocks: [{ label: 'A', seed: 3 }] }) + '\n';
// A study embedded in a study's page, the code with the address, as the plugin gives it; with
// `keep`, one whose protocol keeps the rows in the browser.
const embedded = (keep) => JSON.stringify({ study: keep ? 'lab-kept' : 'lab-embedded', intro: false, final_text: 'Aciu!',
  ...(keep ? { keep_in_browser: true } : {}), blocks: [{ label: 'A', seed: 3 }] });
const embedder = (keep, code) => `<!doctype html><html lang="lt"><title>study</title><body>
<iframe src="index.html?embed=1&participant=${code}" style="width:800px;height:600px" title="game"></iframe>
<script>
  window.told = [];
  addEventListener('message', (e) => {
    if (!e.data || typeof e.data.type !== 'string') return;
    told.push(e.data);
    if (e.data.type === 'zorvandeliskas:ready') e.source.postMessage({ type: 'zorvandeliskas:start', protocol: ${JSON.stringify(embedded(keep))} }, '*');
    // A study that keeps the rows itself says so once it has them all.
    if (e.data.type === 'zorvandeliskas:ended') e.source.postMessage({ type: 'zorvandeliskas:taken', boards: 1, all: true }, '*');
  });
</script></body></html>`;
// Every tool of the lab's, as the page names them.
const LAB_TOOLS = ['#zv-results', '#zv-psychds', '#zv-report', '#zv-next', '#zv-records', '#zv-again'];

const PARTS = ['participant', 'lab', 'next', 'embedded'];

// --only runs one part (each leaves the storage as the next expects it: run in order otherwise).
function options() {
  const args = process.argv.slice(2);
  const o = {};
  for (let i = 0; i < args.length; i += 2) {
    const name = args[i].replace(/^--/, '');
    if (!(name in { page: 1, only: 1 }) || i + 1 >= args.length) throw new Error(`usage: node labpage_test.mjs --page DIR [--only ${PARTS.join('|')}]`);
    o[name] = args[i + 1];
  }
  if (!o.page || (o.only && !PARTS.includes(o.only))) throw new Error(`usage: node labpage_test.mjs --page DIR [--only ${PARTS.join('|')}]`);
  return o;
}

const url = (o, query) => `${o.url}index.html?${query}`;

async function visibleTools(page) {
  const shown = [];
  for (const t of LAB_TOOLS) if (await page.locator(t).isVisible()) shown.push(t);
  return shown;
}

async function sendCode(page, code) {
  await page.locator('#zv-participant').waitFor({ state: 'visible', timeout: 30_000 });
  await page.fill('#zv-code', code);
  await page.click('#zv-participant button[type="submit"]');
}

// The rectangles of the board built after `before` boards, once its buttons are drawn.
async function board(page, before) {
  const rects = await waitFor(`board ${before + 1} was not built`, 30_000, async () => {
    const rows = csvRows(await savedText(page, 'lentos.csv'));
    const boards = [...new Set(rows.map((r) => r.board))];
    return boards.length > before ? rows.filter((r) => r.board === boards[before]) : null;
  });
  await page.waitForTimeout(1500);
  return rects;
}

async function clickNumber(page, rects, n) {
  const r = rects.find((x) => Number(x.number) === n);
  const box = await page.locator('#zv-screen').boundingBox();
  const x = (Number(r.x1) + Number(r.x2)) / 2, y = (Number(r.y1) + Number(r.y2)) / 2;
  await page.mouse.click(box.x + (x + 0.5) * box.width / WIDTH, box.y + (y + 0.5) * box.height / HEIGHT, { delay: 100 });
  await page.waitForTimeout(300);
}

const AXE = fileURLToPath(new URL('./node_modules/axe-core/axe.min.js', import.meta.url));

// axe-core with every rule it runs by default, its best practices included, over the page as it
// stands; a finding fails the test, named with the view it was found in.
async function checkAxe(page, view, seen) {
  if (!(await page.evaluate(() => !!window.axe))) await page.addScriptTag({ path: AXE });
  const found = await page.evaluate(async () => (await window.axe.run(document, { resultTypes: ['violations'] })).violations
    .map((v) => `${v.id} (${v.nodes.slice(0, 3).map((n) => n.target.join(' ')).join(', ')})`));
  if (found.length) throw new Error(`axe-core, ${view}: ${found.join('; ')}`);
  seen.push(view);
}

const history = async (page) => csvRows(await savedText(page, 'rezultatai.csv'));

// Holds Ctrl+Alt+Shift+L for `ms`.
async function chord(page, ms) {
  await page.keyboard.down('Control');
  await page.keyboard.down('Alt');
  await page.keyboard.down('Shift');
  await page.keyboard.down('KeyL');
  await page.waitForTimeout(ms);
  await page.keyboard.up('KeyL');
  await page.keyboard.up('Shift');
  await page.keyboard.up('Alt');
  await page.keyboard.up('Control');
}

// One file as a study's database holds it, as text ('' when it holds none).
const storedEntry = (page, database, key) => page.evaluate(([database, key]) => new Promise((ok) => {
  const open = indexedDB.open(database);
  open.onerror = () => ok('');
  open.onsuccess = () => {
    const db = open.result;
    if (!db.objectStoreNames.contains('FILE_DATA')) { db.close(); return ok(''); }
    const get = db.transaction('FILE_DATA').objectStore('FILE_DATA').get(key);
    get.onsuccess = () => { db.close(); ok(get.result && get.result.contents ? new TextDecoder().decode(get.result.contents) : ''); };
    get.onerror = () => ok('');
  };
}), [database, key]);

// The participant: the game only, nothing to take; the chord brings the lab's tools and takes
// them away, none of its keys reaching the game.
async function checkParticipant(context, o, log) {
  const page = await context.newPage();
  const downloads = [];
  page.on('download', (d) => downloads.push(d));
  const axe = [];
  await page.goto(url(o, 'protocol=labstudy'), { waitUntil: 'domcontentloaded' });
  await page.locator('#zv-participant').waitFor({ state: 'visible', timeout: 30_000 });
  if ((await visibleTools(page)).length) throw new Error(`the participant sees ${await visibleTools(page)}`);
  await checkAxe(page, 'the code form', axe);
  await sendCode(page, 'P-1');
  const rects = await board(page, 0);
  await checkAxe(page, 'a board', axe);
  for (let n = 1; n <= 2; ++n) await clickNumber(page, rects, n);
  const keysBefore = await page.evaluate(() => window.zvGame.keys.length);
  await chord(page, 2300);
  const shown = await visibleTools(page);
  if (!shown.includes('#zv-results') || !shown.includes('#zv-next')) throw new Error(`Ctrl+Alt+Shift+L held showed only ${shown}`);
  await chord(page, 600);  // too short: nothing changes
  if (!(await page.locator('#zv-results').isVisible())) throw new Error('a short Ctrl+Alt+Shift+L took the tools away');
  await chord(page, 2300);
  if ((await visibleTools(page)).length) throw new Error(`Ctrl+Alt+Shift+L held again left ${await visibleTools(page)}`);
  const keys = await page.evaluate((from) => window.zvGame.keys.slice(from), keysBefore);
  if (keys.length) throw new Error(`the chord's keys reached the game: ${keys}`);
  await page.keyboard.press('k');  // the board ends
  await page.waitForTimeout(1500);
  await page.keyboard.press('Space');  // the final words
  const ended = await waitFor('the study did not end', 15_000, () => page.evaluate(() => window.zvGame.ended));
  if (ended.code !== 0) throw new Error(`the study ended with ${ended.code}: ${ended.message}`);
  if (!(await page.locator('#zv-end').isVisible()) || (await visibleTools(page)).length) {
    throw new Error(`the end shows ${await visibleTools(page)} to the participant`);
  }
  await checkAxe(page, 'the end', axe);
  // Even worked by a script, the tools give the participant nothing.
  await page.evaluate(() => {
    document.getElementById('zv-results').click();
    document.getElementById('zv-psychds').click();
    document.getElementById('zv-report').click();
  });
  await page.waitForTimeout(1000);
  const links = await page.evaluate(() => document.querySelectorAll('a[download], a[href^="blob:"]').length);
  if (downloads.length || links || context.pages().length !== 1) {
    throw new Error(`the participant got ${downloads.length} downloads, ${links} links to files, ${context.pages().length} tabs`);
  }
  const rows = await history(page);
  if (rows.length !== 1 || rows[0].participant !== 'P-1' || rows[0].found !== '2') throw new Error(`P-1's rows: ${JSON.stringify(rows)}`);
  await page.close();
  log('a participant on ?protocol= sees no tool of the lab\'s and gets nothing from them; Ctrl+Alt+Shift+L held 2 s shows ' +
      `${shown.length} tools and hides them again, none of its keys reaching the game; axe-core finds nothing (${axe.join(', ')})`);
}

// The lab takes the rows: one zip of all the study holds, records with it; once the lab says the
// file is kept, the browser holds nothing of the participant.
async function checkLabTakes(context, o, log) {
  const page = await context.newPage();
  await page.goto(url(o, 'protocol=labstudy&lab=1'), { waitUntil: 'domcontentloaded' });
  await page.locator('#zv-participant').waitFor({ state: 'visible', timeout: 30_000 });
  const shown = await visibleTools(page);
  if (!shown.includes('#zv-results') || !shown.includes('#zv-records')) throw new Error(`?lab=1 shows only ${shown}`);
  const axe = [];
  await checkAxe(page, "the lab's tools", axe);
  if (!(await history(page)).some((r) => r.participant === 'P-1')) throw new Error("the study's page does not hold P-1's row");
  const before = await storedText(page);
  if (!before.includes('P-1')) throw new Error("the browser's storage holds nothing of P-1 before the lab took it");
  // Kept apart by study: the page without a protocol, on the same origin, loads none of it.
  const plain = await context.newPage();
  await plain.goto(url(o, 'seed=1'), { waitUntil: 'domcontentloaded' });
  await waitFor('the page without a protocol did not start', 30_000, () => plain.evaluate(() => window.zvGame && window.zvGame.frames() > 0));
  if (((await savedText(plain, 'rezultatai.csv')) || '').includes('P-1')) throw new Error('the page without a protocol holds P-1\'s row');
  await plain.close();
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#zv-results')]);
  const zip = unzipSync(new Uint8Array(readFileSync(await download.path())));
  const names = Object.keys(zip);
  const table = new TextDecoder().decode(zip['rezultatai.csv'] || new Uint8Array());
  if (!table.includes('P-1') || !names.some((n) => /^irasas-[0-9a-f]{32}\.zvr$/.test(n))) {
    throw new Error(`the lab's zip holds ${names.join(' ')}`);
  }
  await page.locator('#zv-forget-confirm').waitFor({ state: 'visible', timeout: 5_000 });
  await checkAxe(page, 'the question after the download', axe);
  await page.click('#zv-forget-yes');
  await waitFor('the page did not say the rows were removed', 10_000, async () =>
    (await page.locator('#zv-note').innerText()).includes('istrinti is narsykles'));
  const after = await storedText(page);
  if (after.includes('P-1')) throw new Error(`the browser still holds P-1: ${after.split('\n').filter((l) => l.includes('P-1')).join(' | ').slice(0, 400)}`);
  if ((await history(page)).length) throw new Error("the lab's page still holds rows");
  await page.close();
  log(`the lab's download (${download.suggestedFilename()}: ${names.length} files, the session record among them) and ` +
      `"Taip, istrinti" leave nothing of P-1 in IndexedDB or localStorage; axe-core finds nothing (${axe.join(', ')})`);
}

// The next participant, on the participant's page, finds nothing of the last and can take
// nothing; then the lab, by the chord on that page: "Naujas dalyvis" and a refused code, and a
// record watched during a board.
async function checkNextParticipants(context, o, log) {
  const page = await context.newPage();
  const downloads = [];
  page.on('download', (d) => downloads.push(d));
  await page.goto(url(o, 'protocol=labstudy'), { waitUntil: 'domcontentloaded' });
  await sendCode(page, 'P-2');
  const first = await board(page, 0);
  if ((await storedText(page)).includes('P-1') || (await history(page)).some((r) => r.participant === 'P-1')) {
    throw new Error("P-2's page finds P-1");
  }
  await page.evaluate(() => document.getElementById('zv-results').click());
  await page.waitForTimeout(500);
  if ((await visibleTools(page)).length || downloads.length) throw new Error(`P-2 sees ${await visibleTools(page)}, got ${downloads.length} files`);

  // "Naujas dalyvis" during a board: the code form the one way on, the board dimmed behind it.
  await clickNumber(page, first, 1);
  await chord(page, 2300);
  await page.click('#zv-next');
  await page.click('#zv-next-yes');
  await page.locator('#zv-participant').waitFor({ state: 'visible', timeout: 15_000 });
  const ways = async () => ({ dimmed: await page.locator('#zv-end').isVisible(), again: await page.locator('#zv-again').isVisible(),
    form: await page.locator('#zv-participant').isVisible() });
  const asked = await ways();
  if (!asked.dimmed || asked.again || !asked.form) throw new Error(`after "Taip, kitas dalyvis": ${JSON.stringify(asked)}`);
  await sendCode(page, 'a b');
  await page.locator('#zv-code-problem').waitFor({ state: 'visible', timeout: 10_000 });
  const axe = [];
  await checkAxe(page, 'a refused code', axe);
  const refused = await ways();
  if (!refused.dimmed || refused.again || !refused.form) throw new Error(`after a refused code: ${JSON.stringify(refused)}`);
  await sendCode(page, 'P-3');
  const second = await board(page, 1);
  if (await page.locator('#zv-end').isVisible()) throw new Error("P-3's board is still dimmed");
  if ((await visibleTools(page)).length) throw new Error(`P-3 finds the lab's tools out: ${await visibleTools(page)}`);

  // A record watched during P-3's board: asked first, then the board ends as "Naujas dalyvis" ends it.
  for (let n = 1; n <= 3; ++n) await clickNumber(page, second, n);
  await page.waitForTimeout(2000);
  await chord(page, 2300);
  await page.click('#zv-records');
  await page.locator('#zv-record-watch').waitFor({ state: 'visible', timeout: 5_000 });
  await page.click('#zv-record-watch');
  await page.locator('#zv-watch-confirm').waitFor({ state: 'visible', timeout: 5_000 });
  if (page.url().includes('replay=')) throw new Error('the page left before asking');
  await checkAxe(page, 'the records and their question', axe);
  await page.click('#zv-watch-no');
  await page.waitForTimeout(1000);
  if ((await history(page)).some((r) => r.participant === 'P-3')) throw new Error('"Ne" ended the board');
  await page.click('#zv-record-watch');
  await page.click('#zv-watch-yes');
  await page.waitForURL(/replay=irasas-/, { timeout: 20_000 });
  await waitFor('the replay page did not start', 30_000, () => page.evaluate(() => window.zvGame && window.zvGame.frames() > 0));
  const rows = await history(page);
  const got = rows.map((r) => `${r.participant}:${r.outcome}:${r.found}:${r.total_seconds}`).join(' ');
  const p2 = rows.find((r) => r.participant === 'P-2'), p3 = rows.find((r) => r.participant === 'P-3');
  if (rows.some((r) => !r.participant) || rows.length !== 2 || p2.outcome !== 'closed' || p2.found !== '1' ||
      p3.outcome !== 'closed' || p3.found !== '3' || !(Number(p3.total_seconds) >= 3)) {
    throw new Error(`the rows after "Naujas dalyvis" and a record watched: ${got}`);
  }
  // The replay page is the lab's: its way back shows.
  if (!(await page.locator('#zv-records').isVisible())) throw new Error('the replay page hides its way back');
  await page.close();
  log(`the next participant finds nothing of the last and gets no file; "Naujas dalyvis" during a board and a refused ` +
      `code leave the code form the one way on, the board dimmed, the tools gone with the next code; a record watched ` +
      `during a board asks first; the rows: ${got}; axe-core finds nothing (${axe.join(', ')})`);
}

// Embedded: the study's page gets every row; the browser keeps the board in play's journal until
// the study's page says it keeps the rows, then none of them, or, when the protocol says
// "keep_in_browser", all of them in the study's own database.
async function checkEmbedded(context, o, log, keep) {
  const code = keep ? 'E-2' : 'E-1';
  const page = await context.newPage();
  await page.goto(`${o.url}${keep ? 'embedder-keep' : 'embedder'}.html`, { waitUntil: 'domcontentloaded' });
  const frame = page.frameLocator('iframe');
  await waitFor('the embedded game got no board', 30_000, () => page.evaluate(() =>
    window.told.some((m) => m.type === 'zorvandeliskas:rows' && m.tables.some((t) => t.table === 'lentos.csv'))));
  await page.waitForTimeout(1500);
  if (await frame.locator('#zv-again').isVisible()) throw new Error('the embedded game offers to start again');
  await frame.locator('#zv-screen').click({ position: { x: 2, y: 2 } });
  // While the board is in play its journal is in the browser, so that a reload plays it again.
  if (!keep) await waitFor(`the browser keeps no journal of ${code}'s board in play`, 10_000, async () => (await storedText(page)).includes(code));
  await page.keyboard.press('k');
  await page.waitForTimeout(1500);
  await page.keyboard.press('Space');
  await waitFor('the embedded game did not end', 15_000, () => page.evaluate(() => window.told.some((m) => m.type === 'zorvandeliskas:ended')));
  await waitFor('the embedded game did not let go of the rows taken', 15_000, () => page.evaluate(() => window.told.some((m) => m.type === 'zorvandeliskas:forgotten')));
  const handed = await page.evaluate(() => window.told.filter((m) => m.type === 'zorvandeliskas:rows')
    .flatMap((m) => m.tables).filter((t) => t.table === 'rezultatai.csv').map((t) => t.rows).join(''));
  if (!handed.includes(code)) throw new Error(`the study's page did not get ${code}'s board row`);
  if (await frame.locator('#zv-again').isVisible()) throw new Error('the embedded game offers to start again at its end');
  await page.waitForTimeout(1500);
  const stored = await storedText(page);
  const kept = csvRows(await storedEntry(page, 'zorvandeliskas-studija:lab-kept', '/save/rezultatai.csv'));
  if (keep ? !(kept.length === 1 && kept[0].participant === code) : stored.includes(code)) {
    throw new Error(`the browser keeps of ${code}: ${stored.split('\n').filter((l) => l.includes(code)).join(' | ').slice(0, 400) || 'nothing'}`);
  }
  await page.close();
  log(keep ? 'embedded with "keep_in_browser": the study\'s page got E-2\'s rows, and the study\'s own database keeps them'
    : 'embedded, the study\'s page got E-1\'s rows; the browser kept the board\'s journal while it was in play and none of it once the study\'s page said it kept the rows');
}

async function main() {
  const o = options();
  const server = await serve(o.page, { '/labstudy.json': PROTOCOL, '/embedder.html': embedder(false, 'E-1'),
    '/embedder-keep.html': embedder(true, 'E-2') });
  o.url = `http://127.0.0.1:${server.address().port}/`;
  const browser = await chromium.launch({ executablePath: chromiumPath(), args: CHROMIUM_ARGS, timeout: 60_000 });
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 }, acceptDownloads: true });
  const problems = [];
  context.on('page', (p) => p.on('pageerror', (e) => problems.push(`page error: ${e.message}`)));
  const log = (t) => console.log(`labpage test: ${t}`);
  let failed = null;
  try {
    const part = (name) => !o.only || o.only === name;
    if (part('participant')) await checkParticipant(context, o, log);
    if (part('lab')) await checkLabTakes(context, o, log);
    if (part('next')) await checkNextParticipants(context, o, log);
    if (part('embedded')) {
      await checkEmbedded(context, o, log, false);
      await checkEmbedded(context, o, log, true);
    }
    if (problems.length) throw new Error(problems.join('\n'));
  } catch (e) {
    failed = e;
    console.error(`labpage test: FAILED: ${e.message}`);
  }
  await browser.close();
  server.close();
  server.closeAllConnections();
  console.log(failed ? '0 passed, 1 failed' : '1 passed, 0 failed');
  process.exit(failed ? 1 : 0);
}

main().catch((e) => {
  console.error(`labpage test: ${e.message}`);
  process.exit(1);
});
