// The demo study: instructions, a practice board, two test boards, a thank-you. Run by JATOS it
// hands the data and the four results tables to the server; elsewhere it saves one CSV.
import { initJsPsych } from "jspsych";
import HtmlKeyboardResponsePlugin from "@jspsych/plugin-html-keyboard-response";
import ZorvandeliskasPlugin from "jspsych-plugin-zorvandeliskas";

const underJatos = typeof jatos !== "undefined";

function text(html) {
  return `<div class="zv-demo-text">${html}</div>`;
}

function participantCode(jsPsych) {
  const code = underJatos ? String(jatos.workerId ?? "") : jsPsych.data.getURLVariable("participant") ?? "";
  return /^[A-Za-z0-9._-]{1,64}$/.test(code) ? code : null;
}

async function submitToJatos(jsPsych) {
  await jatos.submitResultData(jsPsych.data.get().json());
  for (const file of ZorvandeliskasPlugin.resultFiles(jsPsych)) await jatos.uploadResultFile(file.text, file.name);
  await jatos.endStudy();
}

function run() {
  const jsPsych = initJsPsych({
    on_finish: () => {
      if (underJatos) return submitToJatos(jsPsych);
      jsPsych.data.get().localSave("csv", "zorvandeliskas-demo.csv");
    },
  });
  const participant = participantCode(jsPsych);
  jsPsych.data.addProperties({ demo_participant: participant });

  const press = (html) => ({ type: HtmlKeyboardResponsePlugin, stimulus: text(html), choices: "ALL_KEYS" });
  const block = { type: ZorvandeliskasPlugin, participant, study: "demo", level: 1, layout: "spiral", graphs: false };

  jsPsych.run([
    press(
      "<p>Ekrane bus 100 mygtuku su skaiciais. Spauskite juos is eiles: 1, 2, 3 ... 100, kuo greiciau.</p>" +
        "<p>Pirma lenta praktikai.</p><p>Spauskite bet kuri klavisa.</p>",
    ),
    { ...block, label: "Praktika", boards: 1, seed: 11, practice: true },
    press("<p>Dabar dvi tikros lentos. Pagalbos klavisas neveikia.</p><p>Spauskite bet kuri klavisa.</p>"),
    { ...block, label: "Testas", boards: 2, seeds: [21, 22], hint: false },
    press("<p>Aciu! Testas baigtas.</p><p>Spauskite bet kuri klavisa.</p>"),
  ]);
}

if (underJatos) jatos.onLoad(run);
else run();
