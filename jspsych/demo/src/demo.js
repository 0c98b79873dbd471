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

function text(html) {
  return `<div class="zv-demo-text">${html}</div>`;
}

// A screen that goes on by any key, as before, or on a phone, which has none, by a tap: on its
// "Toliau" button or anywhere on it. A tap's row has `response` null and `input` "tap" (a key's
// has "key"), with its rt.
function pressOrTap(jsPsych, html) {
  let shown = 0;
  let off = () => {};
  return {
    type: HtmlKeyboardResponsePlugin,
    stimulus: text(html),
    prompt: '<p><button type="button" class="jspsych-btn zv-demo-next">Toliau</button></p>',
    choices: "ALL_KEYS",
    on_load: () => {
      shown = performance.now();
      const screen = jsPsych.getDisplayElement();
      const tapped = (e) => {
        e.preventDefault();
        off();
        jsPsych.pluginAPI.cancelAllKeyboardResponses();
        jsPsych.finishTrial({ stimulus: text(html), response: null, rt: Math.round(performance.now() - shown), rt_key_duration: null, input: "tap" });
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

  const press = (html) => pressOrTap(jsPsych, html);
  const block = (n) => ({ type: ZorvandeliskasPlugin, participant, protocol: "protocol.json", blocks: [n] });

  jsPsych.run([
    press(
      "<p>Ekrane bus 100 mygtuku su skaiciais. Spauskite juos is eiles: 1, 2, 3 ... 100, kuo greiciau.</p>" +
        "<p>Pirma lenta praktikai.</p><p>Spauskite bet kuri klavisa.</p>",
    ),
    block(1),
    press("<p>Dabar dvi tikros lentos. Pagalbos klavisas neveikia.</p><p>Spauskite bet kuri klavisa.</p>"),
    block(2),
    press("<p>Aciu! Testas baigtas.</p><p>Spauskite bet kuri klavisa.</p>"),
  ]);
}

if (underJatos) jatos.onLoad(run);
else run();
