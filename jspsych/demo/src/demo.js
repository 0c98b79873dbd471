// The demo study: instructions, a practice board, two test boards, a thank-you. The two game
// trials are the two blocks of one protocol (protocol.json beside the study, the file the desktop
// program plays with --protocol), so every board's block, trial and protocol_sha256 are the
// desktop's. Run by JATOS, the plugin hands each board's row and the four results tables to the
// server as the board ends, and the study appends its other rows as they come; elsewhere it
// saves one CSV at the end.
import { initJsPsych } from "jspsych";
import HtmlKeyboardResponsePlugin from "@jspsych/plugin-html-keyboard-response";
import ZorvandeliskasPlugin from "jspsych-plugin-zorvandeliskas";

const underJatos = typeof jatos !== "undefined";

// The demo's words (languages/CODE/plugin.lang, put in by build.mjs) in the language ?lang= names
// on the demo's page, which the game's page gets too; the default's words elsewhere.
const asked = new URLSearchParams(location.search).get("lang");
const gameLanguage = asked || "default";  // the game refuses a code it does not have, and says so
const language = Object.hasOwn(ZV_TEXTS, gameLanguage) ? gameLanguage : "default";
function say(key) {
  const own = ZV_TEXTS[language];
  const t = Object.hasOwn(own, key) ? own[key] : ZV_TEXTS.default[key];
  return t.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
}
if (language !== "default") {
  document.documentElement.lang = say("demo.html-lang");
  document.title = ZV_TEXTS[language]["demo.title"] ?? document.title;
}

function text(...keys) {
  return `<div class="zv-demo-text">${keys.map((key) => `<p>${say(key)}</p>`).join("")}</div>`;
}

// A screen of the catalogue's words `keys` that goes on by any key, as before, or on a phone,
// which has none, by a tap: on its "Toliau" button (demo.next) or anywhere on it. A tap's row has
// `response` null and `input` "tap" (a key's has "key"), with its rt.
function pressOrTap(jsPsych, keys) {
  let shown = 0;
  let off = () => {};
  return {
    type: HtmlKeyboardResponsePlugin,
    stimulus: text(...keys),
    prompt: `<p><button type="button" class="jspsych-btn zv-demo-next">${say("demo.next")}</button></p>`,
    choices: "ALL_KEYS",
    on_load: () => {
      shown = performance.now();
      const screen = jsPsych.getDisplayElement();
      const tapped = (e) => {
        e.preventDefault();
        off();
        jsPsych.pluginAPI.cancelAllKeyboardResponses();
        jsPsych.finishTrial({ stimulus: text(...keys), response: null, rt: Math.round(performance.now() - shown), rt_key_duration: null, input: "tap" });
      };
      screen.addEventListener("click", tapped);
      off = () => screen.removeEventListener("click", tapped);
    },
    on_finish: (data) => {
      off();
      data.input ??= "key";
    },
  };
}

function participantCode(jsPsych) {
  const code = underJatos ? String(jatos.workerId ?? "") : jsPsych.data.getURLVariable("participant") ?? "";
  return /^[A-Za-z0-9._-]{1,64}$/.test(code) ? code : null;
}

// The rows the plugin did not send itself (every board's was sent as it ended), one JSON line
// each, in order.
let appending = Promise.resolve();
function appendToJatos(row) {
  if (row.trial_type === "zorvandeliskas" && row.board) return;
  const line = JSON.stringify(row) + "\n";
  appending = appending.then(() => jatos.appendResultData(line)).catch((e) => console.warn(`JATOS: ${e?.message ?? e}`));
}

// Everything is on the server already: the study only ends, adding nothing.
async function endUnderJatos(jsPsych) {
  await appending;
  await ZorvandeliskasPlugin.sent(jsPsych);
  await jatos.endStudy();
}

function run() {
  const jsPsych = initJsPsych({
    on_data_update: (row) => {
      if (underJatos) appendToJatos(row);
    },
    on_finish: () => {
      if (underJatos) return endUnderJatos(jsPsych);
      jsPsych.data.get().localSave("csv", "zorvandeliskas-demo.csv");
    },
  });
  const participant = participantCode(jsPsych);
  jsPsych.data.addProperties({ demo_participant: participant });

  const press = (...keys) => pressOrTap(jsPsych, [...keys, "demo.press"]);
  const block = (n) => ({ type: ZorvandeliskasPlugin, participant, protocol: "protocol.json", blocks: [n], language: gameLanguage });

  jsPsych.run([
    press("demo.intro", "demo.practice"),
    block(1),
    press("demo.test"),
    block(2),
    press("demo.thanks"),
  ]);
}

if (underJatos) jatos.onLoad(run);
else run();
