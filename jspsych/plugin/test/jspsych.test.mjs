// The plugin under a real jsPsych, driven by jsPsych's own test helpers (@jspsych/test-utils) in
// jsdom: the version that ZV_JSPSYCH names (8.3.0 unless told; each has its folder beside this
// file, with its lockfile), the plugin as a study's <script> tag loads it (dist/index.browser.js,
// jsPsych from the global jsPsychModule). No game page runs here: the simulation in data-only
// mode, the info's doc comments, and the trial's side of the page's messages. The game played in
// a frame is the browser tests' (tests/web/study_test.mjs).
//
// With ZV_GAME naming the built program, the simulated tables are also read by its --results.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, describe, test } from "node:test";

const version = process.env.ZV_JSPSYCH ?? "8.3.0";
const here = new URL(".", import.meta.url);
const fromVersion = createRequire(new URL(`jspsych-${version}/package.json`, here));

const { JSDOM } = fromVersion("jsdom");
const dom = new JSDOM("<!DOCTYPE html><html><head></head><body></body></html>", {
  url: "http://localhost/study/index.html",
  pretendToBeVisual: true,
});
for (const key of Object.getOwnPropertyNames(dom.window)) {
  if (!(key in globalThis)) globalThis[key] = dom.window[key];
}
globalThis.window = dom.window;
globalThis.document = dom.window.document;

const jsPsychModule = fromVersion("jspsych");
const { initJsPsych } = jsPsychModule;
const { startTimeline, simulateTimeline, flushPromises } = fromVersion("@jspsych/test-utils");
assert.equal(JSON.parse(readFileSync(new URL(`jspsych-${version}/node_modules/jspsych/package.json`, here), "utf8")).version, version);

globalThis.jsPsychModule = jsPsychModule;
const bundle = readFileSync(new URL("../dist/index.browser.js", here), "utf8");
const Plugin = new Function(`${bundle}\nreturn jsPsychZorvandeliskas;`)();

// What the native tree's board_layout prints for a seed and layout (numbers 1, 2 and 100 of the
// board a protocol's board of that seed gets); with $ZV_BOARD_LAYOUT naming the tool, all 100
// are compared.
const LAID_OUT = {
  "21 spiral": { 1: [213, 257, 257, 294], 2: [256, 331, 300, 368], 100: [429, 109, 473, 188] },
  "22 spiral": { 1: [84, 124, 121, 168], 2: [342, 161, 387, 187], 100: [121, 309, 173, 352] },
  "5 split": { 1: [80, 327, 152, 360], 100: [250, 330, 304, 376] },
};

function checkRectangles(row) {
  const byNumber = new Map(row.rectangles.map((r) => [r.number, [r.x1, r.y1, r.x2, r.y2]]));
  assert.deepEqual([...byNumber.keys()].sort((a, b) => a - b), Array.from({ length: 100 }, (_, i) => i + 1));
  for (const [n, box] of Object.entries(LAID_OUT[`${row.seed} ${row.layout}`] ?? {})) assert.deepEqual(byNumber.get(+n), box, `number ${n}`);
  const expected = row.seed !== null ? boardLayout(row.seed, row.layout) : null;
  if (expected) assert.deepEqual(row.rectangles, expected);
}

function boardLayout(seed, layout) {
  const tool = process.env.ZV_BOARD_LAYOUT;
  if (!tool) return null;
  const lines = execFileSync(tool, [String(seed), layout === "spiral" ? "1" : "0"], { encoding: "utf8" }).trim().split("\n");
  return lines.map((l) => {
    const [number, x1, y1, x2, y2] = l.split(" ").map(Number);
    return { number, x1, y1, x2, y2 };
  });
}

async function simulated(timeline, seed = "zv", options = {}) {
  const jsPsych = initJsPsych();
  jsPsych.randomization.setSeed(seed);
  const run = await simulateTimeline(timeline, "data-only", options, jsPsych);
  await run.finished;
  return { jsPsych, rows: run.getData().values() };
}

// Every field the info declares, but the one for a trial the game could not run.
// error and skipped come only in a trial that played no board.
const DATA_FIELDS = Object.keys(Plugin.info.data).filter((name) => name !== "error" && name !== "skipped");

describe(`jsPsych ${version}: data-only simulation`, () => {
  const trial = { type: Plugin, boards: 2, seed: 21, layout: "spiral", level: 3, label: "Testas", participant: "P1", study: "sim" };

  test("each board is a row with every data field, the game's own rectangles and presses that find 1 to 100", async () => {
    const { rows } = await simulated([trial]);
    assert.equal(rows[0].error, undefined);
    assert.equal(rows.length, 2);
    for (const [i, row] of rows.entries()) {
      for (const name of DATA_FIELDS) assert.ok(name in row, `${name} in board ${i + 1}`);
      assert.deepEqual(
        [row.trial_type, row.seed, row.level, row.layout, row.block, row.trial, row.attempt, row.practice, row.participant],
        ["zorvandeliskas", 21 + i, 3, "spiral", 1, i + 1, 1, 0, "P1"],
      );
      assert.deepEqual([row.outcome, row.found, row.protocol, row.block_label, row.backend], ["completed", 100, "sim", "Testas", "page"]);
      assert.match(row.protocol_sha256, /^[0-9a-f]{64}$/);
      assert.match(row.session, /^[0-9a-f]{32}$/);
      assert.equal(row.board, `${row.session}-${i + 1}`);

      checkRectangles(row);
      const rect = new Map(row.rectangles.map((r) => [r.number, r]));

      // The finds in order, each press strictly inside the rectangle of the number it names.
      const finds = Array.from({ length: 100 }, (_, k) => row[`ms_${k + 1}`]);
      assert.ok(finds.every((ms, k) => Number.isInteger(ms) && ms > 0 && (k === 0 || ms > finds[k - 1])));
      const found = row.presses.filter((p) => p.result === "found");
      assert.deepEqual(found.map((p) => p.ms), finds);
      assert.equal(row.presses.filter((p) => p.result === "wrong").length, row.wrong_presses);
      for (const p of row.presses) {
        const box = rect.get(Number(p.under));
        assert.ok(box.x1 < p.x && p.x < box.x2 && box.y1 < p.y && p.y < box.y2, `press at ${p.x},${p.y} on ${p.under}`);
        assert.equal(p.event, "press");
      }
      assert.ok(Math.abs(row.total_seconds - finds[99] / 1000) < 0.06, `${row.total_seconds} s for ${finds[99]} ms`);
    }
    // The second board starts after the first one ended.
    assert.ok(Date.parse(rows[1].started) >= Date.parse(rows[0].ended));
  });

  test("jsPsych's seed repeats a simulation, another seed draws other presses", async () => {
    const times = ({ rows }) => rows.map((r) => [r.session, r.ms_1, r.ms_100, r.wrong_presses]);
    const first = times(await simulated([trial], "a"));
    assert.deepEqual(times(await simulated([trial], "a")), first);
    assert.notDeepEqual(times(await simulated([trial], "b")), first);
  });

  test("the trial's settings shape the boards: split, seeds, a time limit, a practice, a random board", async () => {
    const cases = [
      { given: { layout: "split", seeds: [5, 9], boards: 2 }, seeds: [5, 9], layout: "split" },
      { given: { seed: 7, time_limit_s: 30, practice: true }, seeds: [7], outcome: "time-limit", practice: 1 },
      { given: { seed: null }, seeds: [null] },
    ];
    for (const c of cases) {
      const { rows } = await simulated([{ type: Plugin, ...c.given }]);
      assert.deepEqual(rows.map((r) => r.seed), c.seeds);
      for (const row of rows) {
        checkRectangles(row);
        assert.equal(row.layout, c.layout ?? "spiral");
        assert.equal(row.practice, c.practice ?? 0);
        assert.equal(row.outcome, c.outcome ?? "completed");
        if (c.outcome === "time-limit") {
          assert.ok(row.found < 100 && row.total_seconds <= 30, `${row.found} found in ${row.total_seconds} s`);
          assert.equal(row[`ms_${row.found + 1}`], null);
          assert.ok(row[`ms_${row.found}`] <= 30000);
        }
      }
    }
  });

  test("a protocol the game refuses ends the simulated trial with the game's one line", async () => {
    const { rows } = await simulated([{ type: Plugin, level: 11 }]);
    assert.equal(rows.length, 1);
    assert.match(rows[0].error, /level/);
    assert.equal(rows[0].ms_1, undefined);
  });

  test("a study's whole protocol: the chosen blocks alone, placed and hashed as the desktop places them", async () => {
    const { simulatedTables, SIMULATION_DEFAULTS } = await import("../src/simulate.js");
    const { BoardCollector } = await import("../src/rows.js");
    const text = JSON.stringify({
      study: "whole",
      blocks: [
        { label: "Praktika", boards: 2, seed: 11, practice: true },
        { label: "Testas", boards: 2, seeds: [21, 22], layout: "split", level: 4 },
        { label: "Po", boards: 1 },
      ],
    }) + "\n";
    const jsPsych = initJsPsych();
    const rows = (await simulatedTables(jsPsych, { text, blocks: "2,3" }, {}, SIMULATION_DEFAULTS))
      .flatMap((tables) => new BoardCollector().add(tables));
    assert.deepEqual(
      rows.map((r) => [r.block, r.block_label, r.trial, r.seed, r.layout, r.level, r.practice, r.board.slice(-2)]),
      [[2, "Testas", 3, 21, "split", 4, 0, "-1"], [2, "Testas", 4, 22, "split", 4, 0, "-2"], [3, "Po", 5, null, "spiral", 1, 0, "-3"]],
    );
    const sha = createHash("sha256").update(text).digest("hex");
    assert.deepEqual(new Set(rows.map((r) => r.protocol_sha256)), new Set([sha]));
    rows.forEach(checkRectangles);
  });

  test("simulation_options: the presses' distribution and data over the last row", async () => {
    const jsPsych = initJsPsych();
    jsPsych.randomization.setSeed("fast");
    const run = await simulateTimeline(
      [{ ...trial, boards: 1, simulation_options: { settings: { find_mu_ms: 100, find_sigma_ms: 1, find_tau_ms: 1, wrong_press_p: 0 }, data: { rt_note: "fast" } } }],
      "data-only",
      {},
      jsPsych,
    );
    await run.finished;
    const [row] = run.getData().values();
    assert.equal(row.wrong_presses, 0);
    assert.equal(row.rt_note, "fast");
    assert.ok(row.ms_100 > 9000 && row.ms_100 < 12000, `${row.ms_100} ms for 100 finds of about 100 ms`);
  });

  test("the simulated tables are the result files, and the program's --results reads them", async (t) => {
    const { jsPsych } = await simulated([trial, { ...trial, boards: 1, seed: 40, label: "Antras" }]);
    const files = Plugin.resultFiles(jsPsych);
    assert.deepEqual(files.map((f) => f.name), ["rezultatai.csv", "paspaudimai.csv", "lentos.csv", "kelias.csv"]);
    assert.equal(files[0].text.trim().split("\r\n").length, 1 + 3);
    assert.equal(files[2].text.trim().split("\r\n").length, 1 + 300);
    const game = process.env.ZV_GAME;
    if (!game) return t.skip("ZV_GAME names no built program");
    const dir = mkdtempSync(join(tmpdir(), "zv-simulated-"));
    after(() => rmSync(dir, { recursive: true, force: true }));
    for (const f of files) writeFileSync(join(dir, f.name), f.text);
    // Every board read back as the program reads a game directory: the same values.
    const read = JSON.parse(execFileSync(game, ["--results", dir, "--format", "json"], { encoding: "utf8" }));
    const rows = jsPsych.data.get().values();
    assert.deepEqual(
      read.map((b) => [b.board, b.participant, b.seed, b.trial, b.protocol_sha256, b.ms_1, b.ms_100, b.wrong_presses, b.outcome]),
      rows.map((r) => [r.board, r.participant, r.seed, r.trial, r.protocol_sha256, r.ms_1, r.ms_100, r.wrong_presses, r.outcome]),
    );
    const summary = execFileSync(game, ["--results", dir], { encoding: "utf8" });
    assert.match(summary, /^\s+3\s+spiral\s+3\s/m);
  });
});

describe(`jsPsych ${version}: the info`, () => {
  // Read as jsPsych's metadata tooling reads a plugin's source: the first `data: {` block, each
  // field a /** comment */ directly above `name: {`, braces counted.
  const source = readFileSync(new URL("../src/index.js", here), "utf8");
  function block(name) {
    const start = source.search(new RegExp(`\\b${name}:\\s*\\{`));
    let depth = 0;
    for (let i = source.indexOf("{", start); i < source.length; i++) {
      if (source[i] === "{") depth++;
      else if (source[i] === "}" && --depth === 0) return source.slice(source.indexOf("{", start) + 1, i);
    }
    throw new Error(`no ${name} block`);
  }
  function documented(text) {
    const out = {};
    const field = /\/\*\*\s*([\s\S]*?)\s*\*\/\s*(\w+):\s*\{/g;
    let m;
    while ((m = field.exec(text))) out[m[2]] = m[1].replace(/^[ \t]*\*[ \t]?/gm, "").trim();
    return out;
  }

  test("every parameter and data field has a doc comment the metadata tooling finds", () => {
    for (const [name, keys] of [["parameters", Object.keys(Plugin.info.parameters)], ["data", Object.keys(Plugin.info.data)]]) {
      const docs = documented(block(name));
      for (const key of keys) assert.ok(docs[key] && docs[key].length > 8, `${name}.${key}: ${docs[key]}`);
    }
    const data = documented(block("data"));
    for (let n = 1; n <= 100; n++) assert.match(data[`ms_${n}`], new RegExp(`number ${n} was found`));
    for (const nested of ["presses", "rectangles"]) {
      for (const key of Object.keys(Plugin.info.data[nested].nested)) assert.ok(data[key], `${nested}.${key}`);
    }
  });

  test("the README's tables name every parameter and data field", () => {
    const readme = readFileSync(new URL("../README.md", here), "utf8");
    const named = (section) => {
      const start = readme.indexOf(`### ${section}`);
      const text = readme.slice(start, readme.indexOf("\n### ", start + 1));
      // The table's rows below its header row and the line under it.
      return new Set([...text.matchAll(/^\| ([\w.]+(?: \.\.\. \w+)?) \|/gm)].slice(1).map((m) => m[1]));
    };
    assert.deepEqual([...named("Parameters")].sort(), Object.keys(Plugin.info.parameters).sort());
    const data = Object.keys(Plugin.info.data).filter((k) => !/^ms_\d+$/.test(k));
    assert.deepEqual([...named("Data Generated")].sort(), [...data, "ms_1 ... ms_100"].sort());
  });

  test("the citations come from CITATION.cff, as jsPsych.getCitations gives them", (t) => {
    const cff = readFileSync(new URL("../../../CITATION.cff", here), "utf8");
    const cffVersion = /^version: (.+)$/m.exec(cff)[1];
    assert.match(Plugin.info.citations.apa, new RegExp(`^The Zorvandeliskas developers\\. \\(2026\\)\\. Zorvandeliskas \\(Version ${cffVersion}\\)`));
    assert.match(Plugin.info.citations.bibtex, /^@software\{zorvandeliskas, author = \{\{The Zorvandeliskas developers\}\}/);
    const jsPsych = initJsPsych();
    if (typeof jsPsych.getCitations !== "function") return t.skip(`jsPsych ${version} has no getCitations`);
    assert.ok(jsPsych.getCitations([Plugin], "bibtex").includes(Plugin.info.citations.bibtex));
  });

  test("a played board's columns are the info's data fields", async () => {
    const { rows } = await simulated([{ type: Plugin, seed: 3 }]);
    const jsPsychOwn = new Set(["trial_type", "trial_index", "plugin_version", "time_elapsed", "internal_node_id"]);
    const fields = Object.keys(rows[0]).filter((k) => !jsPsychOwn.has(k));
    assert.deepEqual(fields.filter((k) => !(k in Plugin.info.data)), []);
    assert.deepEqual(Object.keys(rows[0].presses[0]).filter((k) => !(k in Plugin.info.data.presses.nested)), []);
    assert.deepEqual(Object.keys(rows[0].rectangles[0]).sort(), Object.keys(Plugin.info.data.rectangles.nested).sort());
  });
});

describe(`jsPsych ${version}: the trial and the page's messages`, () => {
  // What the page in the frame would say, sent as it would send it.
  function fromFrame(frame, data) {
    window.dispatchEvent(new window.MessageEvent("message", { data, origin: "http://localhost", source: frame.contentWindow }));
  }

  test("the frame gets the trial's protocol, and the rows it hands on become the trial's data", async () => {
    // The rows a page would hand on: a simulated board's tables, made by another jsPsych.
    const { jsPsych: maker } = await simulated([{ type: Plugin, seed: 21, participant: "P2" }], "frame");
    const tables = Plugin.resultFiles(maker).map((f) => {
      const [header, ...rows] = f.text.split(/(?<=\r\n)/);
      return { table: f.name, header, rows: rows.join("") };
    });

    const run = await startTimeline([{ type: Plugin, seed: 21, participant: "P2", label: "Vienas", time_limit_s: 600 }]);
    const frame = run.displayElement.querySelector("iframe");
    const url = new URL(frame.src);
    assert.deepEqual([url.pathname, url.searchParams.get("embed"), url.searchParams.get("participant")], ["/study/zorvandeliskas/index.html", "1", "P2"]);
    const sent = [];
    frame.contentWindow.postMessage = (m, origin) => sent.push([m, origin]);
    fromFrame(frame, { type: "zorvandeliskas:ready" });
    assert.equal(sent.length, 1);
    assert.equal(sent[0][1], "http://localhost");
    const protocol = JSON.parse(sent[0][0].protocol);
    assert.deepEqual(protocol.blocks, [{ label: "Vienas", boards: 1, level: 1, layout: "spiral", practice: false, hint: true, graphs: false, seed: 21, time_limit_s: 600 }]);

    // A message from another window is not the game's.
    window.dispatchEvent(new window.MessageEvent("message", { data: { type: "zorvandeliskas:rows", tables }, origin: "http://localhost", source: window }));
    await flushPromises();
    assert.equal(run.getData().count(), 0);
    fromFrame(frame, { type: "zorvandeliskas:rows", tables });
    await run.finished;
    const [row] = run.getData().values();
    const [made] = maker.data.get().values();
    for (const name of DATA_FIELDS) assert.deepEqual(row[name], made[name], name);
    assert.equal(run.displayElement.querySelector("iframe"), null);
  });

  test("the trial's language goes to the page as ?lang=, and names the block in that language", async () => {
    for (const [given, lang, label] of [
      [{}, null, "Blokas"],
      [{ language: "default" }, null, "Blokas"],
      [{ language: "en" }, "en", "Block"],
      [{ language: "lt" }, "lt", "Blokas"],
      [{ language: "en", label: "Mine" }, "en", "Mine"],
      [{ language: "xx" }, "xx", "Blokas"],  // the page refuses the code, and says which there are
    ]) {
      const run = await startTimeline([{ type: Plugin, seed: 3, ...given }]);
      const frame = run.displayElement.querySelector("iframe");
      const sent = [];
      frame.contentWindow.postMessage = (m) => sent.push(m);
      fromFrame(frame, { type: "zorvandeliskas:ready" });
      const got = [new URL(frame.src).searchParams.get("lang"), JSON.parse(sent[0].protocol).blocks[0].label];
      assert.deepEqual(got, [lang, label], JSON.stringify(given));
      fromFrame(frame, { type: "zorvandeliskas:ended", code: 0, message: "" });
      await run.finished;
    }
  });

  test("a game that could not start ends the trial with its one line", async () => {
    const run = await startTimeline([{ type: Plugin }]);
    const frame = run.displayElement.querySelector("iframe");
    fromFrame(frame, { type: "zorvandeliskas:ended", code: 2, message: "protocol.json: /blocks/0/level: 1 to 10" });
    await run.finished;
    assert.deepEqual(run.getData().values().map((r) => r.error), ["protocol.json: /blocks/0/level: 1 to 10"]);
  });
});
