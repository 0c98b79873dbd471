// Builds the plugin into dist/: an ES module and a CommonJS one for bundlers (jspsych left to
// the study), and a script for a <script> tag that takes jspsych from the global jsPsychModule,
// as jsPsych's own browser builds do. papaparse is bundled into each.
import { copyFileSync, existsSync, mkdirSync } from "node:fs";
import { build } from "esbuild";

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

const common = { entryPoints: ["src/index.js"], bundle: true, target: "es2020", logLevel: "warning", legalComments: "inline" };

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
