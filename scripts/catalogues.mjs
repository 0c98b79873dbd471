// The language catalogues (languages/CODE/*.lang) for what JavaScript shows: the page, the jsPsych
// plugin and its demo take them in at build time, so none of them loads a file for its words.
// A line is KEY<TAB>ROOM<TAB>TEXT; '#' starts a comment line; TEXT escapes \n, \t and \\.
//
//   node scripts/catalogues.mjs page ROOT   prints the page's catalogues as one JSON object:
//     {languages: [codes], texts: {code: {key: text}}, hotkeys: {code: {key: letter}}}
//   where texts hold page.lang and hotkeys the red letters of the game's keys the page's key
//   bar sends (game.lang, where a language has them).
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

export const DEFAULT = "default";

// One file's lines: {key: {text, hotkey}}; throws naming the file and line on a wrong one.
export function parseCatalogue(source, file) {
  const out = {};
  source.split("\n").forEach((raw, i) => {
    const line = raw.endsWith("\r") ? raw.slice(0, -1) : raw;
    if (line === "" || line.startsWith("#")) return;
    const fail = (why) => { throw new Error(`${file}, line ${i + 1}: ${why}`); };
    const parts = line.split("\t");
    if (parts.length !== 3) fail("a line is KEY, a tab, ROOM, a tab, TEXT");
    const [key, room, text] = parts;
    if (!/^[a-z0-9._-]+$/.test(key)) fail("a key is made of a-z, 0-9, '.', '_' and '-'");
    if (key in out) fail(`the key ${key} is given twice`);
    const unescaped = text.replace(/\\(.?)/g, (m, c) => {
      if (c === "n") return "\n";
      if (c === "t") return "\t";
      if (c === "\\") return "\\";
      return fail("a backslash starts \\n, \\t or \\\\ only");
    });
    const colon = room.indexOf(":");
    out[key] = { text: unescaped, hotkey: colon >= 0 ? room.slice(colon + 1) : "" };
  });
  return out;
}

// The codes with a folder in languages/ (the default first, then sorted).
export function languageCodes(root) {
  const dir = join(root, "languages");
  const codes = readdirSync(dir, { withFileTypes: true }).filter((d) => d.isDirectory()).map((d) => d.name).sort();
  return [DEFAULT, ...codes.filter((c) => c !== DEFAULT)];
}

// One file of every language: {code: {key: text}}, each language holding only what it gives.
// A key the default lacks is refused, as the program refuses it.
export function readCatalogues(root, name) {
  const all = {};
  for (const code of languageCodes(root)) {
    const path = join(root, "languages", code, name);
    if (!existsSync(path)) continue;
    const parsed = parseCatalogue(readFileSync(path, "utf8"), `${code}/${name}`);
    all[code] = Object.fromEntries(Object.entries(parsed).map(([k, v]) => [k, v.text]));
  }
  for (const [code, texts] of Object.entries(all)) {
    for (const key of Object.keys(texts))
      if (!(key in (all[DEFAULT] ?? {}))) throw new Error(`${code}/${name}: no such key as ${key} in the default`);
  }
  return all;
}

// A language's text of `key`, the default's where it has none; {name} filled from `values`.
export function textOf(catalogues, code, key, values = {}) {
  const own = catalogues[code] ?? {};
  const text = key in own ? own[key] : catalogues[DEFAULT]?.[key];
  if (text === undefined) throw new Error(`no text ${key}`);
  return text.replace(/\{([a-z]+)\}/g, (m, name) => (name in values ? String(values[name]) : m));
}

// The game keys whose letters the page's key bar shows and sends.
const PAGE_HOTKEYS = ["menu.next", "menu.tab"];

export function pageCatalogues(root) {
  const texts = readCatalogues(root, "page.lang");
  const hotkeys = {};
  for (const code of languageCodes(root)) {
    const path = join(root, "languages", code, "game.lang");
    if (!existsSync(path)) continue;
    const game = parseCatalogue(readFileSync(path, "utf8"), `${code}/game.lang`);
    const own = Object.fromEntries(PAGE_HOTKEYS.filter((k) => game[k]?.hotkey).map((k) => [k, game[k].hotkey]));
    if (Object.keys(own).length) hotkeys[code] = own;
  }
  // A language without page.lang is one all the same: the page shows the default's words there.
  const languages = languageCodes(root).filter((c) => c !== DEFAULT);
  for (const code of languages) texts[code] ??= {};
  return { languages, texts, hotkeys };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [what, root] = process.argv.slice(2);
  if (what !== "page" || !root) {
    console.error("usage: node scripts/catalogues.mjs page ROOT");
    process.exit(2);
  }
  try {
    // '<' escaped, so that no text can end the page's script element.
    process.stdout.write(JSON.stringify(pageCatalogues(root)).replace(/</g, "\\u003c"));
  } catch (e) {
    console.error(e.message);
    process.exit(1);
  }
}
