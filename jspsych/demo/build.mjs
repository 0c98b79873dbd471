// Builds the demo study into a folder that any static server can serve:
//   node build.mjs OUT PAGE
// OUT gets index.html, protocol.json, demo.js (jspsych, its plugin and ours, bundled), jspsych.css and the
// game's page from PAGE (the built page's folder) in zorvandeliskas/.
import { build } from "esbuild";
import { readCatalogues } from "../../scripts/catalogues.mjs";
import { copyFileSync, cpSync, mkdirSync, rmSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const [out, page] = process.argv.slice(2).map((p) => resolve(p));
if (!out || !page) {
  console.error("usage: node build.mjs OUT PAGE");
  process.exit(2);
}
// What a server should serve of the game's page; its build tree stays behind.
const pageFiles = ["index.html", "index.js", "index.wasm", "index.data", "zv-report.js", "zv-report.wasm", "manifest.webmanifest", "sw.js", "icons"];

rmSync(out, { recursive: true, force: true });
mkdirSync(join(out, "zorvandeliskas"), { recursive: true });
await build({
  entryPoints: [join(here, "src/demo.js")],
  bundle: true,
  format: "iife",
  target: "es2020",
  outfile: join(out, "demo.js"),
  // The plugin as the package folder builds it; jspsych from here, one copy for both.
  alias: { "jspsych-plugin-zorvandeliskas": join(here, "../plugin/dist/index.js") },
  nodePaths: [join(here, "node_modules")],
  legalComments: "linked",
  // The demo's words per language (languages/CODE/plugin.lang).
  define: { ZV_TEXTS: JSON.stringify(readCatalogues(join(here, "../.."), "plugin.lang")) },
  logLevel: "warning",
});
copyFileSync(join(here, "index.html"), join(out, "index.html"));
// The study's protocol, the same bytes the desktop program reads.
copyFileSync(join(here, "protocol.json"), join(out, "protocol.json"));
copyFileSync(join(here, "node_modules/jspsych/css/jspsych.css"), join(out, "jspsych.css"));
for (const name of pageFiles) cpSync(join(page, name), join(out, "zorvandeliskas", name), { recursive: true });
