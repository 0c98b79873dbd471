// The page's and the plugin's catalogues (languages/*/page.lang, plugin.lang): every shipped
// language has every key of the default, with the same {name}s; an English text is never the
// default's Lithuanian; the page's HTML says, where it names a key, the default's text byte for
// byte; and no script of the page still holds a text of its own instead of taking it by key.
//
//   node tests/web/catalogue_test.mjs [ROOT]
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { DEFAULT, parseCatalogue, readCatalogues, textOf } from '../../scripts/catalogues.mjs';

const root = resolve(process.argv[2] ?? join(fileURLToPath(import.meta.url), '../../..'));
const SHIPPED = ['en', 'lt'];
// Texts the same in English and in the default: none but names.
const NAMES = new Set(['page.psychds']);  // the data standard's name
const names = (t) => [...new Set([...t.matchAll(/\{([a-z]+)\}/g)].map((m) => m[1]))].sort().join(",");
let checks = 0;

for (const file of ['page.lang', 'plugin.lang']) {
  const all = readCatalogues(root, file);
  const base = all[DEFAULT];
  assert.ok(base && Object.keys(base).length > 0, `${DEFAULT}/${file} is there`);
  for (const code of SHIPPED) {
    const own = all[code];
    assert.ok(own, `${code}/${file} is there`);
    const missing = Object.keys(base).filter((k) => !(k in own));
    assert.deepEqual(missing, [], `${code}/${file} lacks keys`);
    for (const [key, text] of Object.entries(own)) {
      assert.equal(names(text), names(base[key]), `${code}/${file} ${key}: the {names} of the default's text`);
      assert.notEqual(text.trim(), '', `${code}/${file} ${key} is empty`);
      if (code === 'en' && !NAMES.has(key)) assert.notEqual(text, base[key], `en/${file} ${key} is the default's text`);
      checks++;
    }
  }
}

// A wrong line is refused with its file and line, as the program refuses it.
for (const [source, why] of [
  ['a.b\t-', /line 1: a line is KEY/],
  ['# c\nA.b\t-\tx', /line 2: a key is made of/],
  ['a\t-\tx\na\t-\ty', /line 2: the key a is given twice/],
  ['a\t-\tx\\q', /a backslash starts/],
]) {
  assert.throws(() => parseCatalogue(source, 'x/page.lang'), why);
  checks++;
}
assert.deepEqual(parseCatalogue('a\t80x1:K\tl\\tm\\n\\\\\r\n', 'f'), { a: { text: 'l\tm\n\\', hotkey: 'K' } });

// The HTML's texts named by key are the default's (a hotkey's {key} is the letter written there).
const pageCatalogues = readCatalogues(root, 'page.lang');
const html = readFileSync(join(root, 'platform/backends/web/shell.html'), 'utf8');
const decode = (t) => t.replace(/&quot;/g, '"').replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&amp;/g, '&');
const named = new Set();
for (const tag of html.matchAll(/<([a-z]+)\s([^>]*data-zv-[^>]*)>([^<]*)/g)) {
  const [, , attrs, inner] = tag;
  const attr = (n) => { const m = new RegExp(`(?:^|\\s)${n}="([^"]*)"`).exec(attrs); return m ? decode(m[1]) : null; };
  const pairs = [['data-zv-text', inner], ['data-zv-title', attr('title')], ['data-zv-aria', attr('aria-label')]];
  for (const [which, shown] of pairs) {
    const key = attr(which);
    if (key === null) continue;
    named.add(key);
    const values = attr('data-zv-hotkey') ? { key: inner } : {};
    assert.equal(shown, textOf(pageCatalogues, DEFAULT, key, values), `shell.html ${which}="${key}"`);
    checks++;
  }
}
assert.ok(named.size >= 30, `shell.html names its texts by key (${named.size} found)`);

// The scripts take every text of page.lang by key: none is written in them.
const web = join(root, 'platform/backends/web');
const scripts = [...readdirSync(web).filter((n) => n.endsWith('.js')).map((n) => join(web, n)),
  ...readdirSync(join(web, 'js')).filter((n) => n.endsWith('.js')).map((n) => join(web, 'js', n))];
const longTexts = Object.values(pageCatalogues[DEFAULT]).map((t) => t.split('{')[0]).filter((t) => t.length > 4);
for (const path of scripts) {
  // Comments may name a button by its words.
  const source = readFileSync(path, 'utf8').replace(/(^|\s)\/\/.*$/gm, '$1');
  for (const t of longTexts) {
    for (const q of ["'", '"']) assert.ok(!source.includes(q + t), `${path} writes "${t}" itself`);
  }
  checks++;
}
console.log(`catalogue_test: ${checks} checks passed`);
