// Builds the plugin into dist/: an ES module and a CommonJS one for bundlers (jspsych left to
// the study), and a script for a <script> tag that takes jspsych from the global jsPsychModule,
// as jsPsych's own browser builds do. papaparse is bundled into each.
import { copyFileSync, existsSync, mkdirSync, readFileSync } from "node:fs";
import { build } from "esbuild";
import { readCatalogues } from "../../scripts/catalogues.mjs";

// The simulation's module (zv-simulate.js, built beside the game's page: scripts/build_web.sh,
// target zv-simulate) goes into generated/, where src/simulate.js takes it; $ZV_SIMULATE_JS names
// another build of it.
const simulator = process.env.ZV_SIMULATE_JS ?? "../../build-web-cmake/simulate/zv-simulate.js";
if (!existsSync(simulator)) {
  console.error(`${simulator} is missing: build it with cmake --build build-web-cmake --target zv-simulate`);
  process.exit(1);
}
mkdirSync("generated", { recursive: true });
copyFileSync(simulator, "generated/zv-simulate.cjs");

// The plugin's citations (info.citations, which jsPsych.getCitations reads) from the repository's
// CITATION.cff: its title, version, release year and authors' names, the only fields read here.
function citationsOf(cff) {
  const field = (name) => new RegExp(`^${name}:\\s*"?([^"\\n]+)"?\\s*$`, "m").exec(cff)?.[1].trim();
  const authors = [...cff.matchAll(/^\s+- name:\s*"?([^"\n]+)"?\s*$/gm)].map((m) => m[1].trim());
  const [title, version, year] = [field("title"), field("version"), field("date-released")?.slice(0, 4)];
  return {
    apa: `${authors.join(", ")}. (${year}). ${title} (Version ${version}) [Computer software].`,
    bibtex: `@software{zorvandeliskas, author = {${authors.map((a) => `{${a}}`).join(" and ")}}, title = {${title}}, version = {${version}}, year = {${year}}}`,
  };
}
const citations = citationsOf(readFileSync("../../CITATION.cff", "utf8"));
// The plugin's own words per language (languages/CODE/plugin.lang), those the plugin uses only.
const catalogues = readCatalogues("../..", "plugin.lang");
const texts = Object.fromEntries(Object.entries(catalogues).map(([code, t]) =>
  [code, Object.fromEntries(Object.entries(t).filter(([key]) => key.startsWith("plugin.")))]));

const common = {
  entryPoints: ["src/index.js"],
  bundle: true,
  target: "es2020",
  logLevel: "warning",
  legalComments: "inline",
  define: { ZV_CITATIONS: JSON.stringify(citations), ZV_TEXTS: JSON.stringify(texts) },
};

// `import { ParameterType } from "jspsych"` read from the page's jsPsychModule.
const jspsychGlobal = {
  name: "jspsych-global",
  setup(b) {
    b.onResolve({ filter: /^jspsych$/ }, () => ({ path: "jspsych", namespace: "jspsych-global" }));
    b.onLoad({ filter: /.*/, namespace: "jspsych-global" }, () => ({ contents: "module.exports = jsPsychModule;", loader: "js" }));
  },
};

await build({ ...common, format: "esm", outfile: "dist/index.js", external: ["jspsych"] });
await build({ ...common, format: "cjs", outfile: "dist/index.cjs", external: ["jspsych"] });
await build({
  ...common,
  format: "iife",
  globalName: "jsPsychZorvandeliskas",
  footer: { js: "jsPsychZorvandeliskas = jsPsychZorvandeliskas.default;" },
  outfile: "dist/index.browser.js",
  plugins: [jspsychGlobal],
});
