// The visual simulation in Chromium: a study page runs jsPsych.simulate(..., "visual") with the
// plugin as a <script> tag loads it, and the game's real page, in its frame, is played by the
// plugin's clicks alone: a trial of one board, then a trial of two. Every board must end
// completed, every press a find, on the rectangles of the board of its seed.
//
//   node visual_test.mjs --page DIR --board-layout TOOL
//
// --page is the game's published page (scripts/build_web.sh's build-web/); TOOL is the native
// tree's board_layout. playwright-core comes with the browser tests' packages (tests/web: npm ci).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { cpSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

import { CHROMIUM_ARGS, chromiumPath, serve, waitFor } from "../../../tests/web/harness.mjs";

const { chromium } = createRequire(new URL("../../../tests/web/package.json", import.meta.url))("playwright-core");

function options() {
  const args = process.argv.slice(2);
  const o = {};
  for (let i = 0; i < args.length; i += 2) o[args[i].replace(/^--/, "")] = args[i + 1];
  if (!o.page || !o["board-layout"]) throw new Error("usage: node visual_test.mjs --page DIR --board-layout TOOL");
  return o;
}

const here = (p) => fileURLToPath(new URL(p, import.meta.url));
// Quick presses, but each well after the previous one's release.
const SETTINGS = { find_mu_ms: 170, find_sigma_ms: 10, find_tau_ms: 30, wrong_press_p: 0 };
const SEEDS = [21, 22, 23];

const STUDY = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Visual simulation</title></head><body>
<script src="jspsych.js"></script>
<script src="plugin.js"></script>
<script>
  const jsPsych = jsPsychModule.initJsPsych({ on_finish: () => { window.zvDone = jsPsych.data.get().values(); } });
  jsPsych.randomization.setSeed("visual");
  const simulation_options = { settings: ${JSON.stringify(SETTINGS)} };
  jsPsych.simulate([
    { type: jsPsychZorvandeliskas, seed: ${SEEDS[0]}, participant: "V1", simulation_options },
    { type: jsPsychZorvandeliskas, boards: 2, seeds: [${SEEDS[1]}, ${SEEDS[2]}], participant: "V1", simulation_options },
  ], "visual");
</script>
</body></html>`;

async function main() {
  const o = options();
  const dir = mkdtempSync(join(tmpdir(), "zv-visual-"));
  try {
    cpSync(o.page, join(dir, "zorvandeliskas"), { recursive: true });
    cpSync(here("jspsych-8.3.0/node_modules/jspsych/dist/index.browser.js"), join(dir, "jspsych.js"));
    cpSync(here("../dist/index.browser.js"), join(dir, "plugin.js"));
    writeFileSync(join(dir, "index.html"), STUDY);
    const server = await serve(dir);
    const browser = await chromium.launch({ executablePath: chromiumPath(), args: CHROMIUM_ARGS, timeout: 60_000 });
    try {
      const page = await browser.newPage({ viewport: { width: 1280, height: 960 } });
      const errors = [];
      page.on("pageerror", (e) => errors.push(String(e)));
      await page.goto(`http://127.0.0.1:${server.address().port}/index.html`);
      const rows = await waitFor("the simulated trials' end within 180 s", 180_000, () => page.evaluate(() => window.zvDone));
      assert.deepEqual(errors, []);
      assert.deepEqual(rows.map((r) => [r.trial_index, r.seed, r.outcome, r.found, r.wrong_presses, r.participant]),
        SEEDS.map((seed, i) => [Math.min(i, 1), seed, "completed", 100, 0, "V1"]));
      for (const row of rows) {
        const expected = execFileSync(o["board-layout"], [String(row.seed), "1"], { encoding: "utf8" }).trim().split("\n")
          .map((l) => l.split(" ").map(Number)).map(([number, x1, y1, x2, y2]) => ({ number, x1, y1, x2, y2 }));
        assert.deepEqual(row.rectangles, expected);
        // Every press the game took was a find, in order: the clicks landed on their numbers, and
        // none of a board went on into the next.
        const presses = row.presses.filter((p) => p.event === "press");
        assert.deepEqual(presses.map((p) => [p.result, Number(p.under)]), presses.map((_, i) => ["found", i + 1]));
        const gaps = presses.slice(1).map((p, i) => p.ms - presses[i].ms);
        console.log(`visual simulation, seed ${row.seed}: 100 finds in ${(row.ms_100 / 1000).toFixed(1)} s, ` +
          `${Math.min(...gaps)} to ${Math.max(...gaps)} ms between finds ` +
          `(drawn: ex-Gaussian mu ${SETTINGS.find_mu_ms}, sigma ${SETTINGS.find_sigma_ms}, tau ${SETTINGS.find_tau_ms} ms)`);
      }
    } finally {
      await browser.close();
      server.close();
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

await main();
