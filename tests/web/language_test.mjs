// The page's words in Chromium: with ?lang=en no text of the page (its elements' text, titles,
// aria-labels, the dialogs, the messages its scripts write) is still the default's Lithuanian; with
// ?lang=lt the page has Lithuanian letters; an unknown ?lang= says which codes there are and keeps
// the default's words; without ?lang= every text is the default's, as the HTML writes it.
//
//   node language_test.mjs --page DIR [--shots DIR] [--study DIR (the built demo study)]
import { chromium } from 'playwright-core';
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { DEFAULT, readCatalogues, textOf } from '../../scripts/catalogues.mjs';
import { CHROMIUM_ARGS, chromiumPath, serve, waitFor } from './harness.mjs';

const root = resolve(fileURLToPath(import.meta.url), '../../..');
const catalogues = readCatalogues(root, 'page.lang');
const say = (code, key, values) => textOf(catalogues, code, key, values);

function options() {
  const args = process.argv.slice(2);
  const o = {};
  for (let i = 0; i + 1 < args.length; i += 2) o[args[i].replace(/^--/, '')] = args[i + 1];
  if (!o.page) throw new Error('usage: node language_test.mjs --page DIR [--shots DIR] [--study DIR]');
  return o;
}

// Every text a person can meet in the page as it stands: text nodes (hidden ones and the
// dialogs' too), titles, aria-labels, placeholders, option labels and the document's title.
const pageTexts = (page) => page.evaluate(() => {
  const out = [document.title];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT);
  for (let n = walker.currentNode; n; n = walker.nextNode()) {
    if (n.nodeType === Node.TEXT_NODE) {
      const p = n.parentElement;
      if (p && !p.closest('script, style') && n.nodeValue.trim()) out.push(n.nodeValue.trim());
      continue;
    }
    for (const a of ['title', 'aria-label', 'placeholder', 'label']) if (n.hasAttribute(a)) out.push(n.getAttribute(a));
  }
  return out;
});

// The texts named by key, as the page shows them now.
const namedTexts = (page) => page.evaluate(() => Array.from(document.querySelectorAll('[data-zv-text], [data-zv-title], [data-zv-aria]'))
  .flatMap((el) => [
    el.hasAttribute('data-zv-text') && [el.getAttribute('data-zv-text'), el.textContent, {}],
    el.hasAttribute('data-zv-title') && [el.getAttribute('data-zv-title'), el.title, el.hasAttribute('data-zv-hotkey') ? { key: el.textContent } : {}],
    el.hasAttribute('data-zv-aria') && [el.getAttribute('data-zv-aria'), el.getAttribute('aria-label'), {}],
  ].filter(Boolean)));

async function open(context, o, query) {
  const page = await context.newPage();
  await page.goto(`${o.url}index.html${query}`, { waitUntil: 'domcontentloaded' });
  await waitFor(`the page${query} did not start`, 60_000, () => page.evaluate(() => window.zvGame && window.zvGame.frames() > 0));
  return page;
}

// The messages the page's scripts write: "Rezultatai" before a board ended, and the end (the
// quit button, confirmed), in the page's language.
async function messages(page, code) {
  await page.evaluate(() => document.getElementById('zv-results').click());
  const note = await page.locator('#zv-note').innerText();
  if (note !== say(code, 'page.downloads.none')) throw new Error(`?lang=${code}: "Rezultatai" says "${note}"`);
  await page.evaluate(() => document.getElementById('zv-quit').click());
  await page.locator('#zv-confirm-yes').click();
  await waitFor(`?lang=${code}: the quit button did not end the program`, 10_000, () => page.evaluate(() => window.zvGame.ended));
  const ended = await page.locator('#zv-ended').innerText();
  if (ended !== say(code, 'page.ended')) throw new Error(`?lang=${code}: the end says "${ended}"`);
  return [note, ended];
}

async function checkDefault(context, o, log) {
  for (const query of ['', '?lang=default']) {
    const page = await open(context, o, query);
    const wrong = (await namedTexts(page)).filter(([key, shown, values]) => shown !== say(DEFAULT, key, values));
    if (wrong.length) throw new Error(`page${query}: not the default's: ${JSON.stringify(wrong)}`);
    const lang = await page.evaluate(() => document.documentElement.lang);
    const question = await page.locator('#zv-pad button[data-key="?"]').getAttribute('title');
    const keys = await page.evaluate(() => Array.from(document.querySelectorAll('#zv-keys [data-key]'), (b) => b.getAttribute('data-key') + '=' + b.textContent).slice(0, 5).join(' '));
    if (lang !== 'lt' || question !== 'Klaustukas' || keys !== 'Escape=Esc k=K *=* m=M a=A' || !(await page.locator('#zv-note').isHidden())) {
      throw new Error(`page${query}: lang "${lang}", "?" titled "${question}", keys ${keys}, the note shown`);
    }
    const said = await messages(page, DEFAULT);
    log(`page${query}: every text named by key is the default's (${(await namedTexts(page)).length}); "${said.join('", "')}"`);
    await page.close();
  }
}

// What reads the same in every language: the game's name, the data standard's (Psych-DS), key names
// and key signs (ABC for the letter pad, the note on the mute key),
// letters and digits, speeds.
const SAME_EVERYWHERE = /^(Zorvandeliskas|Psych-DS|Esc|Ctrl\+X|ABC|♪|[A-Z0-9?*]|x[0-9]+)$/;

async function checkEnglish(context, o, log) {
  // A text the page shows alike without ?lang= and with ?lang=en was not translated, whether a
  // catalogue has it or not.
  const plain = await open(context, o, '');
  const before = new Set(await pageTexts(plain));
  await plain.close();
  const page = await open(context, o, '?lang=en');
  const alike = (await pageTexts(page)).filter((t) => before.has(t) && !SAME_EVERYWHERE.test(t));
  if (alike.length) throw new Error(`?lang=en: the same as without ?lang=: ${JSON.stringify([...new Set(alike)])}`);
  const wrong = (await namedTexts(page)).filter(([key, shown, values]) => shown !== say('en', key, values));
  if (wrong.length) throw new Error(`?lang=en: not the English texts: ${JSON.stringify(wrong)}`);
  const said = await messages(page, 'en');
  // Every text of the default's: whole, or a long one inside another; a text with a {name} by
  // what comes before it (the document's language tag is no text).
  const lithuanian = Object.entries(catalogues[DEFAULT]).filter(([k]) => k !== 'page.html-lang')
    .map(([, t]) => t.split('{')[0]).filter((t) => t.trim().length > 1);
  const texts = await pageTexts(page);
  const left = texts.filter((t) => !SAME_EVERYWHERE.test(t) && lithuanian.some((l) => t === l || (l.length > 8 && t.includes(l))));
  if (left.length) throw new Error(`?lang=en: still in Lithuanian: ${JSON.stringify(left)}`);
  const lang = await page.evaluate(() => document.documentElement.lang);
  if (lang !== 'en') throw new Error(`?lang=en: <html lang="${lang}">`);
  if (o.shots) {
    mkdirSync(o.shots, { recursive: true });
    await page.screenshot({ path: join(o.shots, 'page-en.png') });
  }
  log(`?lang=en: ${texts.length} texts, none the default's Lithuanian; "${said.join('", "')}"`);
  await page.close();
}

async function checkLithuanian(context, o, log) {
  const page = await open(context, o, '?lang=lt');
  const wrong = (await namedTexts(page)).filter(([key, shown, values]) => shown !== say('lt', key, values));
  if (wrong.length) throw new Error(`?lang=lt: not the Lithuanian texts: ${JSON.stringify(wrong)}`);
  const again = await page.locator('#zv-again').textContent();
  const title = await page.locator('#zv-records').getAttribute('title');
  if (again !== 'Pradėti iš naujo' || title !== 'Įrašytos sesijos: peržiūrėti iš naujo') throw new Error(`?lang=lt: "${again}", "${title}"`);
  const said = await messages(page, 'lt');
  log(`?lang=lt: "${again}", "${title}", "${said.join('", "')}"`);
  await page.close();
}

async function checkUnknown(context, o, log) {
  const page = await context.newPage();
  await page.goto(`${o.url}index.html?lang=xx`, { waitUntil: 'domcontentloaded' });
  const note = page.locator('#zv-note');
  await note.waitFor({ state: 'visible', timeout: 10_000 });
  const line = await note.innerText();
  const want = say(DEFAULT, 'page.language.unknown', { code: 'xx', codes: 'en, lt' });
  if (line !== want) throw new Error(`?lang=xx says "${line}", not "${want}"`);
  const wrong = (await namedTexts(page)).filter(([key, shown, values]) => shown !== say(DEFAULT, key, values));
  if (wrong.length) throw new Error(`?lang=xx: not the default's texts: ${JSON.stringify(wrong)}`);
  log(`?lang=xx: "${line}", the default's words`);
  await page.close();
}

// The demo study (--study DIR, the built demo): its screens in the language of its ?lang=, which
// the game's frame gets too; without it, the default's words and no ?lang= for the frame.
async function checkDemo(context, o, log) {
  const texts = readCatalogues(root, 'plugin.lang');
  const server = await serve(o.study);
  const url = `http://127.0.0.1:${server.address().port}/index.html`;
  try {
    for (const [query, code, lang] of [['', DEFAULT, null], ['?lang=en', 'en', 'en'], ['?lang=lt', 'lt', 'lt']]) {
      const page = await context.newPage();
      await page.goto(url + query);
      const screen = page.locator('.zv-demo-text');
      await screen.waitFor({ timeout: 30_000 });
      const paragraphs = await screen.locator('p').allTextContents();
      const want = ['demo.intro', 'demo.practice', 'demo.press'].map((k) => textOf(texts, code, k));
      const about = await page.evaluate(() => [document.documentElement.lang, document.title]);
      const wantAbout = [textOf(texts, code, 'demo.html-lang'), textOf(texts, code, 'demo.title')];
      if (JSON.stringify(paragraphs) !== JSON.stringify(want) || JSON.stringify(about) !== JSON.stringify(wantAbout)) {
        throw new Error(`the demo${query} shows ${JSON.stringify([paragraphs, about])}`);
      }
      await page.keyboard.press('a');
      const frame = page.locator('iframe');
      await frame.waitFor({ state: 'attached', timeout: 30_000 });
      const given = new URL(await frame.getAttribute('src'), url).searchParams.get('lang');
      if (given !== lang) throw new Error(`the demo${query} gives the game ?lang=${given}`);
      log(`the demo${query}: "${paragraphs[0]}", the game's frame ?lang=${given}`);
      await page.close();
    }
  } finally {
    server.close();
    server.closeAllConnections();
  }
}

async function main() {
  const o = options();
  const server = await serve(o.page);
  o.url = `http://127.0.0.1:${server.address().port}/`;
  const browser = await chromium.launch({ executablePath: chromiumPath(), args: CHROMIUM_ARGS, timeout: 60_000 });
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
  const problems = [];
  context.on('page', (p) => p.on('pageerror', (e) => problems.push(`page error: ${e.message}`)));
  const log = (t) => console.log(`language test: ${t}`);
  let failed = null;
  try {
    await checkDefault(context, o, log);
    await checkEnglish(context, o, log);
    await checkLithuanian(context, o, log);
    await checkUnknown(context, o, log);
    if (o.study) await checkDemo(context, o, log);
    if (problems.length) throw new Error(problems.join('\n'));
  } catch (e) {
    failed = e;
    console.error(`language test: FAILED: ${e.message}`);
  }
  await browser.close();
  server.close();
  server.closeAllConnections();
  console.log(failed ? '0 passed, 1 failed' : '1 passed, 0 failed');
  process.exit(failed ? 1 : 0);
}

main().catch((e) => {
  console.error(`language test: ${e.message}`);
  process.exit(1);
});
