// The page's "Psych-DS" download in Chromium: boards played on the page (two participants, then a
// study's page on a lab's machine), the dataset taken for the chosen participant and for all,
// checked by the documented rules' check, and compared file by file with what the window's
// --export psych-ds makes from the tables of the page's own "Rezultatai" zip taken beside it.
//
//   node psychds_page_test.mjs --page DIR --game zorvandeliskas --work DIR
import { chromium } from 'playwright-core';
import { unzipSync } from 'fflate';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { CHROMIUM_ARGS, chromiumPath, csvRows, savedText, serve, waitFor } from './harness.mjs';

const WIDTH = 640;
const HEIGHT = 480;
const TABLES = ['rezultatai.csv', 'paspaudimai.csv', 'lentos.csv', 'kelias.csv'];
const CHECK = join(dirname(fileURLToPath(import.meta.url)), '..', 'psychds', 'psychds_check.py');
const PROTOCOL = JSON.stringify({ study: 'pds-Test.1', ask_participant: true, intro: false, final_text: 'Aciu!', blocks: [{ label: 'A', seed: 3, boards: 2 }] }) + '\n';
const log = (t) => console.log(`psychds page test: ${t}`);

function options() {
  const args = process.argv.slice(2), o = {};
  for (let i = 0; i + 1 < args.length; i += 2) o[args[i].replace(/^--/, '')] = args[i + 1];
  if (!o.page || !o.game || !o.work) throw new Error('usage: node psychds_page_test.mjs --page DIR --game zorvandeliskas --work DIR');
  return o;
}

const today = () => {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
};

// The board built after `before` boards, once its buttons are drawn: its rectangles.
async function board(page, before) {
  const rects = await waitFor(`board ${before + 1} was not built`, 30_000, async () => {
    const rows = csvRows(await savedText(page, 'lentos.csv'));
    const boards = [...new Set(rows.map((r) => r.board))];
    return boards.length > before ? rows.filter((r) => r.board === boards[before]) : null;
  });
  await page.waitForTimeout(1500);
  return rects;
}

async function clickNumbers(page, rects, count) {
  const box = await page.locator('#zv-screen').boundingBox();
  for (let n = 1; n <= count; ++n) {
    const r = rects.find((x) => Number(x.number) === n);
    const x = (Number(r.x1) + Number(r.x2)) / 2, y = (Number(r.y1) + Number(r.y2)) / 2;
    await page.mouse.click(box.x + (x + 0.5) * box.width / WIDTH, box.y + (y + 0.5) * box.height / HEIGHT, { delay: 100 });
    await page.waitForTimeout(300);
  }
}

const boardsOf = async (page) => new Set(csvRows(await savedText(page, 'lentos.csv')).map((r) => r.board)).size;

// Every file under `dir` by its path there.
function filesUnder(dir) {
  const out = {};
  const walk = (d) => readdirSync(d).forEach((n) => {
    const p = join(d, n);
    if (statSync(p).isDirectory()) walk(p);
    else out[relative(dir, p)] = readFileSync(p);
  });
  walk(dir);
  return out;
}

function unzipInto(bytes, dir) {
  rmSync(dir, { recursive: true, force: true });
  const entries = unzipSync(new Uint8Array(bytes));
  for (const [name, data] of Object.entries(entries)) {
    if (name.endsWith('/')) continue;
    mkdirSync(dirname(join(dir, name)), { recursive: true });
    writeFileSync(join(dir, name), data);
  }
  return entries;
}

// Both downloads taken; the dataset checked and compared with the window's from the zip's tables.
async function takeAndCompare(page, o, label, { name, protocol, participants }) {
  // How long the dataset takes and how long the main thread is held meanwhile (printed, not judged).
  await page.evaluate(() => {
    window.zvLongTasks = [];
    window.zvLongTaskWatch = new PerformanceObserver((l) => l.getEntries().forEach((e) => window.zvLongTasks.push(e.duration)));
    window.zvLongTaskWatch.observe({ type: 'longtask' });
  });
  const clicked = Date.now();
  const [dataset] = await Promise.all([page.waitForEvent('download', { timeout: 20_000 }), page.click('#zv-psychds')]);
  const took = Date.now() - clicked;
  const held = await page.evaluate(() => {
    window.zvLongTaskWatch.disconnect();
    return window.zvLongTasks.length ? Math.round(Math.max(...window.zvLongTasks)) : 0;
  });
  const [results] = await Promise.all([page.waitForEvent('download', { timeout: 20_000 }), page.click('#zv-results')]);
  if (dataset.suggestedFilename() !== name) throw new Error(`${label}: the dataset is named ${dataset.suggestedFilename()}, not ${name}`);
  if (results.suggestedFilename() !== name.replace('rezultatai-psychds', 'rezultatai')) {
    throw new Error(`${label}: beside it "Rezultatai" gave ${results.suggestedFilename()}`);
  }
  const dir = join(o.work, label);
  const pageDir = join(dir, 'page'), tablesDir = join(dir, 'tables'), desktopDir = join(dir, 'desktop');
  unzipInto(readFileSync(await dataset.path()), pageDir);
  const zip = unzipInto(readFileSync(await results.path()), tablesDir);
  for (const t of TABLES) if (!(t in zip)) throw new Error(`${label}: the results zip lacks ${t}`);
  for (const n of Object.keys(zip)) if (!TABLES.includes(n)) rmSync(join(tablesDir, n), { force: true });
  try {
    execFileSync('python3', [CHECK, pageDir], { encoding: 'utf8', stdio: 'pipe' });
  } catch (e) {
    throw new Error(`${label}: the page's dataset fails the Psych-DS rules: ${e.stdout}${e.stderr}`);
  }
  const args = ['--export', 'psych-ds', desktopDir, '--dir', tablesDir];
  if (protocol) {
    writeFileSync(join(dir, protocol.file), protocol.text);
    args.push('--protocol', join(dir, protocol.file));
  }
  execFileSync(o.game, args, { encoding: 'utf8' });
  const ours = filesUnder(pageDir), theirs = filesUnder(desktopDir);
  const names = Object.keys(ours).sort();
  if (names.join(' ') !== Object.keys(theirs).sort().join(' ')) {
    throw new Error(`${label}: the page's dataset holds ${names.join(' ')}, the window's ${Object.keys(theirs).sort().join(' ')}`);
  }
  for (const n of names) if (!ours[n].equals(theirs[n])) throw new Error(`${label}: ${n} differs from the window's`);
  // What the equality does not show by itself: whose rows it holds, and the protocol named.
  const mapping = csvRows(ours['documentation/file_names.csv'].toString());
  const who = [...new Set(mapping.map((r) => r.participant))].sort();
  if (who.join(' ') !== participants.join(' ')) throw new Error(`${label}: the dataset holds the rows of ${who.join(' ')}`);
  const description = JSON.parse(ours['dataset_description.json'].toString());
  const sha = protocol ? createHash('sha256').update(protocol.text).digest('hex') : null;
  const named = description.isBasedOn.find((b) => b['@type'] === 'MediaObject');
  if (protocol ? !named || named.sha256 !== sha || named.name !== protocol.file : named) {
    throw new Error(`${label}: the dataset names ${JSON.stringify(description.isBasedOn)}`);
  }
  const rows = names.filter((n) => n.startsWith('data/')).reduce((s, n) => s + ours[n].toString().split('\r\n').filter(Boolean).length - 1, 0);
  log(`${label}: ${name}: ${names.length} files (${names.filter((n) => n.startsWith('data/')).length} data files, ${rows} rows, ` +
      `participants ${who.join(' ')}${protocol ? `, protocol ${protocol.file} ${sha.slice(0, 12)}...` : ''}) passes the Psych-DS rules ` +
      'and equals, file by file, the window\'s --export psych-ds of the tables in ' + results.suggestedFilename() +
      `; the click to the file ${took} ms, the main thread's longest task meanwhile ${held ? `${held} ms` : 'under 50 ms'}`);
}

// The page without a protocol: two participants, each with a board ended and one in play; the
// dataset of the one playing now, then of everyone.
async function checkPlainPage(context, o) {
  const page = await context.newPage();
  for (const [i, code] of ['T_1.a', 'T-Z2'].entries()) {
    await page.goto(`${o.url}index.html?seed=${i + 1}&participant=${code}`, { waitUntil: 'domcontentloaded' });
    await waitFor('the page did not start', 30_000, () => page.evaluate(() => window.zvGame && window.zvGame.frames() > 0));
    await page.waitForTimeout(500);
    await page.keyboard.press('Space');  // the title
    await page.waitForTimeout(3000);
    const before = await boardsOf(page);
    await page.keyboard.press('P');
    await clickNumbers(page, await board(page, before), 2 + i);
    await page.keyboard.press('K');  // ended; the next board comes
    await clickNumbers(page, await board(page, before + 1), 1);
    await waitFor(`${code}'s board has no row`, 15_000, async () =>
      csvRows(await savedText(page, 'rezultatai.csv')).some((r) => r.participant === code));
  }
  await page.waitForTimeout(1000);
  const day = today();
  await takeAndCompare(page, o, 'one', { name: `rezultatai-psychds-T-Z2-${day}.zip`, participants: ['T-Z2'] });
  await page.selectOption('#zv-scope', '*');
  await takeAndCompare(page, o, 'all', { name: `rezultatai-psychds-${day}.zip`, participants: ['T-Z2', 'T_1.a'] });
  await page.close();
}

// A study's page: the participant sees no "Psych-DS"; the lab takes the study's dataset, which
// names the protocol as --protocol does.
async function checkStudyPage(context, o) {
  const page = await context.newPage();
  const downloads = [];
  page.on('download', (d) => downloads.push(d));
  await page.goto(`${o.url}index.html?protocol=pdsstudy`, { waitUntil: 'domcontentloaded' });
  await page.locator('#zv-participant').waitFor({ state: 'visible', timeout: 30_000 });
  await page.fill('#zv-code', 'S-1');
  await page.click('#zv-participant button[type="submit"]');
  const rects = await board(page, 0);
  if (await page.locator('#zv-psychds').isVisible()) throw new Error('the participant sees "Psych-DS"');
  await page.evaluate(() => document.getElementById('zv-psychds').click());  // even by a script: nothing
  await clickNumbers(page, rects, 3);
  await page.keyboard.press('k');
  await clickNumbers(page, await board(page, 1), 1);
  await page.keyboard.press('k');
  await page.waitForTimeout(1500);
  await page.keyboard.press('Space');  // the final words
  await waitFor('the study did not end', 15_000, () => page.evaluate(() => window.zvGame.ended));
  if (downloads.length) throw new Error(`the participant got ${downloads.length} files`);
  if (await page.locator('#zv-psychds').isVisible()) throw new Error('the participant sees "Psych-DS" at the end');
  await page.goto(`${o.url}index.html?protocol=pdsstudy&lab=1`, { waitUntil: 'domcontentloaded' });
  await page.locator('#zv-participant').waitFor({ state: 'visible', timeout: 30_000 });  // the next code is asked for
  if (!(await page.locator('#zv-psychds').isVisible())) throw new Error('the lab does not see "Psych-DS"');
  await takeAndCompare(page, o, 'study', { name: `rezultatai-psychds-${today()}.zip`, protocol: { file: 'pdsstudy.json', text: PROTOCOL },
    participants: ['S-1'] });
  // "Rezultatai" asks whether the rows may go; "Psych-DS" did not, and they stay.
  await page.locator('#zv-forget-confirm').waitFor({ state: 'visible', timeout: 5_000 });
  await page.click('#zv-forget-no');
  await page.close();
}

async function main() {
  const o = options();
  o.work = resolve(o.work);
  rmSync(o.work, { recursive: true, force: true });
  mkdirSync(o.work, { recursive: true });
  const server = await serve(o.page, { '/pdsstudy.json': PROTOCOL });
  o.url = `http://127.0.0.1:${server.address().port}/`;
  const browser = await chromium.launch({ executablePath: chromiumPath(), args: CHROMIUM_ARGS, timeout: 60_000 });
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 }, acceptDownloads: true });
  const problems = [];
  context.on('page', (p) => p.on('pageerror', (e) => problems.push(`page error: ${e.message}`)));
  let failed = null;
  try {
    await checkPlainPage(context, o);
    await checkStudyPage(context, o);
    if (problems.length) throw new Error(problems.join('\n'));
  } catch (e) {
    failed = e;
    console.error(`psychds page test: FAILED: ${e.message}`);
  }
  await browser.close();
  server.close();
  server.closeAllConnections();
  console.log(failed ? '0 passed, 1 failed' : '1 passed, 0 failed');
  process.exit(failed ? 1 : 0);
}

main().catch((e) => {
  console.error(`psychds page test: ${e.message}`);
  process.exit(1);
});
