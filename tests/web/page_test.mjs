// The page around the game: after the end it offers no keys and no hint to turn the screen; a
// game key reaches the game whatever page button has the focus, unless that button works the key
// itself; nothing moves once shown (no layout shift while it loads); the mute button and what it
// keeps; the manifest's maskable icon and the page's description; the records' names shown whole.
//
//   node page_test.mjs --page DIR
import { chromium } from 'playwright-core';
import { readFileSync } from 'node:fs';
import { CHROMIUM_ARGS, chromiumPath, csvRows, savedText, serve, waitFor } from './harness.mjs';

const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
const SIZES = [
  ['desktop 1280x720', { viewport: { width: 1280, height: 720 } }],
  ['desktop 1024x768', { viewport: { width: 1024, height: 768 } }],
  ['phone 390x844', PHONE],
  ['phone 844x390', { ...PHONE, viewport: { width: 844, height: 390 } }],
  ['tablet 820x1180', { viewport: { width: 820, height: 1180 }, hasTouch: true }],
];

function options() {
  const args = process.argv.slice(2);
  if (args.length !== 2 || args[0] !== '--page') throw new Error('usage: node page_test.mjs --page DIR');
  return { page: args[1] };
}

const started = (page) => waitFor('the page did not start', 30_000,
  () => page.evaluate(() => window.zvGame && window.zvGame.frames() > 0));
const shown = (page, selector) => page.locator(selector).isVisible();

// Every layout shift from the first paint until the program has run a while, counted whether or
// not input came just before (none does here): their sum must be 0 at every size.
async function checkNoLayoutShift(browser, url, log) {
  const seen = [];
  for (const [what, o] of SIZES) {
    const context = await browser.newContext(o);
    await context.addInitScript(() => {
      window.zvShifts = [];
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) {
          window.zvShifts.push({ value: e.value, moved: e.sources.map((s) => s.node ? s.node.id || s.node.nodeName : '?') });
        }
      }).observe({ type: 'layout-shift', buffered: true });
    });
    const page = await context.newPage();
    await page.goto(`${url}index.html?seed=1`, { waitUntil: 'domcontentloaded' });
    await started(page);
    await page.waitForTimeout(1500);
    const shifts = await page.evaluate(() => window.zvShifts);
    const touch = await shown(page, '#zv-keys');
    await context.close();
    const cls = shifts.reduce((a, s) => a + s.value, 0);
    if (cls !== 0) throw new Error(`${what}: layout shift ${cls.toFixed(4)} (${shifts.map((s) => s.moved.join(' ')).join('; ')})`);
    if (touch !== !!o.hasTouch) throw new Error(`${what}: the key bar is ${touch ? '' : 'not '}shown`);
    seen.push(what);
  }
  log(`no layout shift while the page loads: CLS 0 at ${seen.join(', ')}`);
}

// On a phone in portrait and on a tablet: the key bar and the hint to turn the screen (in words
// that suit either) while the game runs, neither once Ctrl+X has ended it.
async function checkEndedPage(browser, url, log) {
  const seen = [];
  for (const [what, o] of SIZES.filter(([, o]) => o.hasTouch && o.viewport.height > o.viewport.width)) {
    const context = await browser.newContext(o);
    const page = await context.newPage();
    await page.goto(`${url}index.html?seed=1`, { waitUntil: 'domcontentloaded' });
    await started(page);
    const hint = await page.locator('#zv-turn').innerText();
    if (!(await shown(page, '#zv-keys')) || !(await shown(page, '#zv-turn'))) throw new Error(`${what}: no key bar or no hint while playing`);
    if (/telefon/i.test(hint)) throw new Error(`${what}: the hint says "${hint}"`);
    await page.keyboard.press('Control+x');
    await waitFor(`${what}: Ctrl+X did not end the program`, 10_000, () => page.evaluate(() => window.zvGame.ended));
    await page.waitForTimeout(300);
    const after = { keys: await shown(page, '#zv-keys'), hint: await shown(page, '#zv-turn'), end: await shown(page, '#zv-ended') };
    await context.close();
    if (after.keys || after.hint || !after.end) throw new Error(`${what}, ended: ${JSON.stringify(after)}`);
    seen.push(what);
  }
  log(`the ended page shows no key bar and no hint (${seen.join(', ')}); the hint reads without "telefona"`);
}

// Tab until `id` has the focus.
async function tabTo(page, id) {
  for (let i = 0; i < 12; ++i) {
    await page.keyboard.press('Tab');
    if (await page.evaluate(() => document.activeElement && document.activeElement.id) === id) return;
  }
  throw new Error(`Tab does not reach #${id}`);
}

const pressed = (page) => page.locator('#zv-mute').getAttribute('aria-pressed');

// On a board, with a page button reached by Tab: "*" and "K" are the game's (a press row, a
// next board), Enter and Space work the button alone.
async function checkKeysPastFocusedButton(browser, url, log) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
  const page = await context.newPage();
  await page.goto(`${url}index.html?seed=1&participant=F-1`, { waitUntil: 'domcontentloaded' });
  await started(page);
  await page.waitForTimeout(500);
  await page.keyboard.press('Space');  // the title
  await page.waitForTimeout(3000);
  const boards = async () => csvRows(await savedText(page, 'lentos.csv'));
  await page.keyboard.press('p');
  const board = (await waitFor('no board after "P"', 30_000, async () => (await boards()).at(-1)))?.board;
  await page.waitForTimeout(1500);
  const keys = () => page.evaluate(() => window.zvGame.keys.join('|'));
  const said = [];
  for (const [key, name] of [['Enter', 'Enter'], [' ', 'Space']]) {
    await tabTo(page, 'zv-mute');
    const [was, typed] = [await pressed(page), await keys()];
    await page.keyboard.press(name);
    await page.waitForTimeout(300);
    if (await pressed(page) === was) throw new Error(`${name} on the focused mute button did not work it`);
    if (await keys() !== typed) throw new Error(`${name} on the focused mute button reached the game too: ${await keys()}`);
    said.push(`${name} works the focused button only`);
  }
  await tabTo(page, 'zv-records');
  await page.keyboard.press('*');
  await page.waitForTimeout(300);
  await tabTo(page, 'zv-mute');
  await page.keyboard.press('k');
  await waitFor('"K" with a button focused started no next board', 30_000, async () => (await boards()).at(-1).board !== board);
  const rows = await waitFor('no press row for "*"', 15_000, async () => {
    const r = csvRows(await savedText(page, 'paspaudimai.csv')).filter((x) => x.board === board && x.event === 'press');
    return r.length ? r : null;
  });
  const presses = rows.map((r) => `${r.result} ${r.device} ${r.key}`.trim()).join('; ');
  if (rows.length !== 1 || rows[0].device !== 'key' || rows[0].key !== '*') throw new Error(`the board's presses with buttons focused: ${presses}`);
  said.push(`"*" with "Irasai" focused is the board's press row "${presses}", "K" with "Be garso" focused its next board`);
  await context.close();
  log(`keys past a focused button: ${said.join('; ')}`);
}

// "Be garso": pressed, the tones sound at no volume; kept across a reload; pressed again, sound.
async function checkMute(browser, url, log) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
  const page = await context.newPage();
  await page.goto(`${url}index.html?seed=1`, { waitUntil: 'domcontentloaded' });
  await started(page);
  await page.keyboard.press('a');  // the page may play from now on
  const level = () => waitFor('the page got no audio', 10_000, async () => {
    const v = await page.evaluate(() => window.zvGame.soundLevel());
    return v === null ? null : { v };
  }).then((x) => x.v);
  const on = await level();
  if (await pressed(page) !== 'false' || !(on > 0)) throw new Error(`before "Be garso": pressed ${await pressed(page)}, level ${on}`);
  await page.click('#zv-mute');
  if (await pressed(page) !== 'true' || await level() !== 0) throw new Error(`"Be garso" pressed: ${await pressed(page)}, level ${await level()}`);
  await page.reload({ waitUntil: 'domcontentloaded' });
  await started(page);
  await page.keyboard.press('a');
  if (await pressed(page) !== 'true' || await level() !== 0) throw new Error(`after a reload: pressed ${await pressed(page)}, level ${await level()}`);
  await page.click('#zv-mute');
  if (await pressed(page) !== 'false' || Math.abs(await level() - on) > 1e-6) throw new Error(`pressed again: ${await pressed(page)}, level ${await level()}`);
  await page.reload({ waitUntil: 'domcontentloaded' });
  await started(page);
  if (await pressed(page) !== 'false') throw new Error('sound on was not kept across a reload');
  await context.close();
  log(`"Be garso" mutes (level ${on} -> 0), is kept across a reload, and undone likewise`);
}

// The manifest's maskable icon exists, is the size it says, and keeps everything but its ground
// inside the circle a launcher may cut it to (80 % of the side); the page describes itself.
async function checkManifestAndDescription(browser, url, log) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
  const page = await context.newPage();
  await page.goto(`${url}index.html?seed=1`, { waitUntil: 'domcontentloaded' });
  const r = await page.evaluate(async () => {
    const manifest = await (await fetch(document.querySelector('link[rel=manifest]').href)).json();
    const icon = manifest.icons.find((i) => (i.purpose || '').split(/\s+/).includes('maskable'));
    const description = (document.querySelector('meta[name=description]') || {}).content || '';
    if (!icon) return { description, problem: 'no maskable icon' };
    const res = await fetch(new URL(icon.src, new URL('manifest.webmanifest', location.href)));
    if (!res.ok) return { description, problem: `${icon.src}: ${res.status}` };
    const img = await createImageBitmap(await res.blob());
    const c = new OffscreenCanvas(img.width, img.height), ctx = c.getContext('2d');
    ctx.drawImage(img, 0, 0);
    const px = ctx.getImageData(0, 0, img.width, img.height).data;
    const ground = px.slice(0, 4).join(), r = 0.4 * img.width, mid = img.width / 2;
    let outside = 0, inside = 0;
    for (let y = 0; y < img.height; ++y) {
      for (let x = 0; x < img.width; ++x) {
        const other = px.slice(4 * (y * img.width + x), 4 * (y * img.width + x) + 4).join() !== ground;
        if (Math.hypot(x + 0.5 - mid, y + 0.5 - mid) > r) outside += other; else inside += other;
      }
    }
    return { description, src: icon.src, sizes: icon.sizes, got: `${img.width}x${img.height}`, outside, inside };
  });
  await context.close();
  if (r.problem) throw new Error(r.problem);
  if (r.got !== r.sizes) throw new Error(`${r.src} is ${r.got}, the manifest says ${r.sizes}`);
  if (r.outside || r.inside < 1000) throw new Error(`${r.src}: ${r.outside} pixels drawn outside the safe circle, ${r.inside} inside`);
  if (r.description.length < 20) throw new Error(`the page's description is "${r.description}"`);
  log(`maskable icon ${r.src} (${r.got}, ${r.inside} pixels drawn, all inside the safe circle); description "${r.description}"`);
}

// A record's name in the list beside the game is never cut: the list at least as wide as its
// widest name, at the desktop's narrowest column.
async function checkRecordNames(browser, url, log) {
  const seen = [];
  const fixture = readFileSync(new URL('../replays/full-session.zvr', import.meta.url));
  for (const [what, o] of SIZES.filter(([w]) => w.startsWith('desktop'))) {
    const context = await browser.newContext(o);
    const page = await context.newPage();
    await page.goto(`${url}index.html?seed=1`, { waitUntil: 'domcontentloaded' });
    await started(page);
    await page.evaluate((b) => window.zvGame.writeFile(`irasas-${'e'.repeat(32)}.zvr`, Uint8Array.from(b)), Array.from(fixture));
    await page.click('#zv-records');
    const r = await page.evaluate(() => {
      const list = document.getElementById('zv-record-list');
      const whole = list.cloneNode(true);
      whole.style.cssText = 'position:absolute;width:auto;flex:none;visibility:hidden';
      list.parentElement.appendChild(whole);
      const need = whole.getBoundingClientRect().width;
      whole.remove();
      return { need, has: list.getBoundingClientRect().width, names: [...list.options].map((x) => x.textContent), titles: [...list.options].map((x) => x.title) };
    });
    await context.close();
    if (!r.names.length) throw new Error(`${what}: no record listed`);
    if (r.has + 0.5 < r.need) throw new Error(`${what}: the records list is ${r.has} px wide, its names need ${r.need}: ${r.names.join('; ')}`);
    seen.push(`${what}: "${r.names[0]}" (title "${r.titles[0]}") in ${Math.round(r.has)} px, ${Math.round(r.need)} needed`);
  }
  log(`record names whole: ${seen.join('; ')}`);
}

async function main() {
  const o = options();
  const server = await serve(o.page);
  const url = `http://127.0.0.1:${server.address().port}/`;
  const browser = await chromium.launch({ executablePath: chromiumPath(), args: CHROMIUM_ARGS });
  const log = (t) => console.log(`page test: ${t}`);
  try {
    await checkNoLayoutShift(browser, url, log);
    await checkEndedPage(browser, url, log);
    await checkKeysPastFocusedButton(browser, url, log);
    await checkMute(browser, url, log);
    await checkManifestAndDescription(browser, url, log);
    await checkRecordNames(browser, url, log);
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((e) => { console.error(`page test: FAILED: ${e.message}`); process.exit(1); });
