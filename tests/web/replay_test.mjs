// A session recorded by the page and watched again in Chromium: a board played with the mouse and
// a key, the game quit; its record is listed beside the screen, chosen and played back on the
// canvas to the same last frame in as many frames, it is replayed identically by the window
// program's --replay --check, and the replay left the saved results and the journal as they were.
//
//   node replay_test.mjs --page DIR --game PATH/zorvandeliskas --pictures DIR [--shots DIR]
import { chromium } from 'playwright-core';
import { CHROMIUM_ARGS, chromiumPath, csvRows, savedText, serve, waitFor } from './harness.mjs';
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const WIDTH = 640;
const HEIGHT = 480;
const RECORD_NAME = /^irasas-[0-9a-f]{32}\.zvr$/;

function options() {
  const args = process.argv.slice(2);
  const o = { shots: 'replay-test-shots' };
  for (let i = 0; i < args.length; i += 2) {
    const name = args[i].replace(/^--/, '');
    if (!(name in { page: 1, game: 1, pictures: 1, shots: 1 }) || i + 1 >= args.length) {
      throw new Error('usage: node replay_test.mjs --page DIR --game PATH --pictures DIR [--shots DIR]');
    }
    o[name] = args[i + 1];
  }
  if (!o.page || !o.game || !o.pictures) throw new Error('--page, --game and --pictures are needed');
  return o;
}

// The frame last shown (attributes and palette) as one string, and how many frames the page showed.
const lastFrame = (page) => page.evaluate(() => {
  const a = window.zvGame.attributes();
  return { frame: a ? Array.from(a).join('') + '|' + Array.from(window.zvGame.palette()).join(',') : '',
    frames: window.zvGame.frames() };
});

async function clickScreenPixel(page, x, y) {
  const box = await page.locator('#zv-screen').boundingBox();
  await page.mouse.click(box.x + (x + 0.5) * box.width / WIDTH, box.y + (y + 0.5) * box.height / HEIGHT, { delay: 100 });
}

// Plays a few presses of the first board and quits; returns the record's name and what the page showed last.
async function playAndQuit(page, o, log) {
  await page.goto(`${o.url}index.html?seed=1&participant=R-1`, { waitUntil: 'domcontentloaded' });
  await waitFor('the page did not start', 30_000, () => page.evaluate(() => window.zvGame && window.zvGame.frames() > 0));
  await page.waitForTimeout(500);
  await page.keyboard.press('Space');  // the title
  await page.waitForTimeout(3000);
  await page.keyboard.press('p');      // the first board
  const rects = await waitFor('no board was built', 30_000, async () => {
    const t = await savedText(page, 'lentos.csv');
    return t && csvRows(t);
  });
  await page.waitForTimeout(1500);
  for (const n of [1, 2, 3, 7]) {    // three finds and a wrong press
    const r = rects.find((x) => Number(x.number) === n);
    await clickScreenPixel(page, Math.floor((Number(r.x1) + Number(r.x2)) / 2), Math.floor((Number(r.y1) + Number(r.y2)) / 2));
    await page.waitForTimeout(300);
  }
  const four = rects.find((x) => Number(x.number) === 4);
  await page.mouse.move(0, 0);
  const box = await page.locator('#zv-screen').boundingBox();
  await page.mouse.move(box.x + (Number(four.x1) + 5) * box.width / WIDTH, box.y + (Number(four.y1) + 5) * box.height / HEIGHT,
    { steps: 12 });
  await page.keyboard.press('a');      // a key presses where the pointer is: the fourth find
  await page.waitForTimeout(500);
  await page.keyboard.press('Escape'); // the quit question, answered yes
  await page.waitForTimeout(1000);
  await page.keyboard.press('t');
  await waitFor('the program did not end', 15_000, () => page.evaluate(() => window.zvGame.ended));
  const shown = await lastFrame(page);
  await page.screenshot({ path: join(o.shots, 'replay-original.png') });
  const history = await waitFor('the board has no row', 15_000, () => savedText(page, 'rezultatai.csv'));
  const row = csvRows(history)[0];
  if (row.outcome !== 'quit' || row.found !== '4') throw new Error(`the board's row: ${row.outcome}, ${row.found} found`);
  await waitFor('the files were not saved', 15_000, () => page.evaluate(() => !window.zvGame.saveState().busy));
  log(`played: 4 found, quit; ${shown.frames} frames shown`);
  return { shown, history, session: row.session };
}

async function main() {
  const o = options();
  mkdirSync(o.shots, { recursive: true });
  const log = (text) => console.log(`replay test: ${text}`);
  const server = await serve(o.page);
  o.url = `http://127.0.0.1:${server.address().port}/`;
  const browser = await chromium.launch({ executablePath: chromiumPath(), args: CHROMIUM_ARGS, timeout: 60_000 });
  const page = await (await browser.newContext({ viewport: { width: 1280, height: 720 } })).newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.setDefaultTimeout(30_000);
  let failed = null;
  try {
    const original = await playAndQuit(page, o, log);
    const name = `irasas-${original.session}.zvr`;

    // The record, listed beside the screen after a reload, chosen and watched.
    await page.reload({ waitUntil: 'domcontentloaded' });
    await waitFor('the page did not start again', 30_000, () => page.evaluate(() => window.zvGame && window.zvGame.frames() > 0));
    await page.click('#zv-records');
    const listed = await page.$$eval('#zv-record-list option', (os) => os.map((x) => [x.value, x.textContent, x.title]));
    const entry = listed.find(([v]) => v === name);
    if (!entry) throw new Error(`the records listed: ${JSON.stringify(listed)}`);
    if (!/ R-1, \d+ KB$/.test(entry[2])) throw new Error(`the record's title is "${entry[2]}"`);
    // Each record dated by its first reading of the date, as the program's reader finds it: this
    // one, and one the window made days before, saved now (its file's time is today).
    const fixture = readFileSync(new URL('../replays/full-session.zvr', import.meta.url));
    const fixtureName = `irasas-${'f'.repeat(32)}.zvr`;
    await page.evaluate(([n, b]) => window.zvGame.writeFile(n, Uint8Array.from(b)), [fixtureName, Array.from(fixture)]);
    await page.click('#zv-records');
    await page.click('#zv-records');  // closed and opened again: listed anew
    const relisted = await page.$$eval('#zv-record-list option', (os) => os.map((x) => [x.value, x.textContent, x.title]));
    for (const [file, text, who] of [[name, await savedText(page, name), 'R-1'], [fixtureName, fixture.toString('utf8'), 'W-3']]) {
      const first = /^\d+ \d+ u (\d+)$/m.exec(text);
      if (!first) throw new Error(`${file} holds no reading of the date`);
      const when = await page.evaluate((ms) => {
        const d = new Date(ms), pad = (n) => String(n).padStart(2, '0');
        return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
      }, Number(first[1]));
      // Its name short (today's by the time, this year's without the year), its title whole with its size.
      const [, listedAs, title] = relisted.find(([v]) => v === file) || [];
      const today = await page.evaluate(() => {
        const d = new Date(), pad = (n) => String(n).padStart(2, '0');
        return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
      });
      const short = `${when.startsWith(today) ? when.slice(11) : when.startsWith(today.slice(0, 5)) ? when.slice(5) : when} ${who}`;
      if (listedAs !== short || !title || !title.startsWith(`${when} ${who}, `)) {
        throw new Error(`${file} is listed as "${listedAs}" ("${title}"), not "${short}" dated ${when}`);
      }
    }
    log(`listed: ${relisted.map(([, text]) => text).join('; ')}`);
    await page.selectOption('#zv-record-list', name);
    await page.selectOption('#zv-record-speed', '2');
    await page.click('#zv-record-watch');
    await waitFor('the page did not start the replay', 30_000, () => page.evaluate(() => window.zvGame && window.zvGame.frames() > 0));
    if (!new URL(page.url()).search.includes(`replay=${name}`)) throw new Error(`the replay's address: ${page.url()}`);
    await page.waitForTimeout(4000);
    await page.screenshot({ path: join(o.shots, 'replay-playing.png') });
    const ended = await waitFor('the replay did not end', 60_000, () => page.evaluate(() => window.zvGame.ended));
    if (ended.message !== 'irasas parodytas') throw new Error(`the replay ended: ${JSON.stringify(ended)}`);
    const replayed = await lastFrame(page);
    if (replayed.frame !== original.shown.frame) throw new Error('the replay\'s last frame is not the session\'s');
    if (replayed.frames !== original.shown.frames) {
      throw new Error(`the replay showed ${replayed.frames} frames, the session ${original.shown.frames}`);
    }
    log(`watched again at speed 2: the same last frame after the same ${replayed.frames} frames`);

    // The replay wrote nothing of its own: the saved history is the session's, no journal left.
    if (await savedText(page, 'rezultatai.csv') !== original.history) throw new Error('the replay changed the saved history');
    const journals = await page.evaluate(() => Object.keys(localStorage).filter((k) => k.includes('zurnalas')));
    if (journals.length) throw new Error(`journals in the browser's storage after the replay: ${journals}`);
    const saved = await page.evaluate(() => window.zvGame && (window.zvGame.savedFile('kelias.csv') || []).length);
    if (!saved) throw new Error('no kelias.csv saved by the session');

    // The window program replays the page's record identically, frames included.
    const record = await page.evaluate((n) => Array.from(window.zvGame.savedFile(n)), name);
    const dir = mkdtempSync(join(tmpdir(), 'zv-replay-test-'));
    writeFileSync(join(dir, name), Uint8Array.from(record));
    const check = spawnSync(o.game, ['--replay', join(dir, name), '--check', '--dir', o.pictures], { encoding: 'utf8' });
    if (check.status !== 0 || !check.stdout.includes(': identical, ')) {
      throw new Error(`--replay --check of the page's record: status ${check.status}: ${check.stdout}${check.stderr}`);
    }
    log(`the window program's check: ${check.stdout.trim().replace(dir + '/', '')}`);

    // A name that is not a record's own is refused on the page, and no game starts in its place;
    // the page's messages name its address's parameters.
    for (const [query, words] of [['?replay=irasas-nera.zvr', '?replay=irasas-nera.zvr: a record is named irasas-<32 hex digits>.zvr'],
                                   ['?replay=..%2Fgame%2FBixku.dat', '?replay=../game/Bixku.dat: a record is named'],
                                   ['?seed=-1', '?seed= wants a whole number from 0 to 18446744073709551615, not \'-1\'']]) {
      await page.goto(`${o.url}index.html${query}`, { waitUntil: 'domcontentloaded' });
      const refused = await waitFor(`${query} did not end the page`, 30_000, () => page.evaluate(() => window.zvGame && window.zvGame.ended));
      const said = await page.locator('#zv-ended').innerText();
      if (refused.code !== 2 || !said.includes(words) || said.includes('--')) throw new Error(`${query} gave code ${refused.code}: "${said}"`);
      log(`${query}: "${said}"`);
    }
    await page.goto(`${o.url}index.html`, { waitUntil: 'domcontentloaded' });
    await waitFor('the page did not start again', 30_000, () => page.evaluate(() => window.zvGame && window.zvGame.frames() > 0));
    if (await savedText(page, 'rezultatai.csv') !== original.history) throw new Error('a refused address changed the saved history');
    if (problems.length) throw new Error(problems.join('\n'));
  } catch (e) {
    failed = e;
    await page.screenshot({ path: join(o.shots, 'replay-failure.png') }).catch(() => {});
    console.error(`replay test: FAILED: ${e.message}`);
  }
  await browser.close();
  server.close();
  server.closeAllConnections();
  console.log(failed ? '0 passed, 1 failed' : '1 passed, 0 failed');
  process.exit(failed ? 1 : 0);
}

main().catch((e) => {
  console.error(`replay test: ${e.message}`);
  process.exit(1);
});
