// Builds the plugin into dist/: an ES module and a CommonJS one for bundlers (jspsych left to
// the study), and a script for a <script> tag that takes jspsych from the global jsPsychModule,
// as jsPsych's own browser builds do. papaparse is bundled into each.
import { build } from "esbuild";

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
