// A headed Chromium (run it under Xvfb) clicks "Rezultatai" twice after a board, then "Psych-DS"
// twice (its zip is made in a worker, the file handed over when it comes back): each click gives
// exactly one file, the zip, and nothing asks to allow several downloads.
//
//   node download_test.mjs --page DIR
import { chromium } from 'playwright-core';
import { unzipSync } from 'fflate';
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { readFileSync } from 'node:fs';
import { extname, join, resolve } from 'node:path';

const MIME = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.data': 'application/octet-stream' };
const args = process.argv.slice(2);
const root = resolve(args[args.indexOf('--page') + 1] || '.');
const log = (t) => console.log(`download test: ${t}`);

const server = createServer((req, res) => {
  const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
  const file = resolve(join(root, path === '/' ? 'index.html' : path));
  if (!file.startsWith(root + '/')) return res.writeHead(403).end();
  try {
    res.writeHead(200, { 'Content-Type': MIME[extname(file)] ?? 'application/octet-stream' }).end(readFileSync(file));
  } catch {
    res.writeHead(404).end();
  }
});
await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
const chromiumPath = process.env.CHROMIUM || execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
const browser = await chromium.launch({ executablePath: chromiumPath, headless: false, args: ['--no-first-run', '--disable-gpu'] });
let failed = null;
try {
  if (!process.env.DISPLAY) throw new Error('no DISPLAY: run it under xvfb-run');
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 }, acceptDownloads: true });
  const page = await context.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/index.html?participant=D-1`, { waitUntil: 'domcontentloaded' });
  const start = Date.now();
  while (!(await page.evaluate(() => window.zvGame && window.zvGame.frames() > 0))) {
    if (Date.now() - start > 60_000) throw new Error('the page did not start');
    await page.waitForTimeout(100);
  }
  // One board's row, as the game writes it, in the page's own game directory: a board started
  // from the menu and ended by K (the next one then comes).
  const history = () => page.evaluate(() => {
    const b = window.zvGame.savedFile('rezultatai.csv');
    return b ? new TextDecoder().decode(b) : '';
  });
  await page.waitForTimeout(500);
  await page.keyboard.press('Space');  // the title
  await page.waitForTimeout(3000);
  await page.keyboard.press('P');
  await page.waitForTimeout(4000);  // the board is built
  await page.keyboard.press('K');
  while (!(await history()).includes('D-1')) {
    if (Date.now() - start > 90_000) throw new Error('the board ended by K has no row');
    await page.waitForTimeout(200);
  }
  const downloads = [];
  page.on('download', (d) => downloads.push(d));
  const clicks = [['#zv-results', /^rezultatai-D-1-\d{4}-\d\d-\d\d\.zip$/, 'rezultatai.csv'],
    ['#zv-results', /^rezultatai-D-1-\d{4}-\d\d-\d\d\.zip$/, 'rezultatai.csv'],
    ['#zv-psychds', /^rezultatai-psychds-D-1-\d{4}-\d\d-\d\d\.zip$/, 'dataset_description.json'],
    ['#zv-psychds', /^rezultatai-psychds-D-1-\d{4}-\d\d-\d\d\.zip$/, 'dataset_description.json']];
  for (const [click, [link, named, holding]] of clicks.entries()) {
    await page.click(link);
    await page.waitForTimeout(2000);  // time for any further download to start
    if (downloads.length !== click + 1) {
      throw new Error(`after click ${click + 1} there are ${downloads.length} downloads; the page says: ${await page.locator("#zv-note").innerText()}`);
    }
    const d = downloads[click];
    const files = Object.keys(unzipSync(readFileSync(await d.path())));
    if (!named.test(d.suggestedFilename()) || !files.includes(holding)) {
      throw new Error(`click ${click + 1} (${link}) gave ${d.suggestedFilename()} holding ${files}`);
    }
  }
  log(`headed Chromium: each of two clicks on "Rezultatai" gave one file, ${downloads[0].suggestedFilename()}, ` +
      `each of two on "Psych-DS" one, ${downloads[2].suggestedFilename()}`);
} catch (e) {
  failed = e;
  console.error(`download test: FAILED: ${e.message}`);
}
await browser.close();
server.close();
process.exit(failed ? 1 : 0);
