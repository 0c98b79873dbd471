// The game as a jsPsych trial: one block of boards, played in an iframe of the game's page.
//
// The page runs in a frame of its own: it keeps its own keyboard, storage and offline worker,
// and each trial starts it anew, as a participant's run of the program. The trial hands it a
// protocol of one block (the trial's parameters), and the page hands back the rows the program
// writes to its results files; each board that ends becomes one data row.
import { ParameterType } from "jspsych";

import { BoardCollector, resultFiles } from "./rows.js";

const VERSION = "0.1.0";
const MESSAGE = "zorvandeliskas:";

const info = {
  name: "zorvandeliskas",
  version: VERSION,
  parameters: {
    /** The game's page (its index.html), relative to the study's page. */
    game_url: { type: ParameterType.STRING, default: "zorvandeliskas/index.html" },
    /** The study's name in the protocol column (letters, digits, - _ .). */
    study: { type: ParameterType.STRING, default: "jspsych" },
    /** The block's label. */
    label: { type: ParameterType.STRING, default: "Blokas" },
    /** How many boards the block has. */
    boards: { type: ParameterType.INT, default: 1 },
    /** The level of every board, 1 to 10. */
    level: { type: ParameterType.INT, default: 1 },
    /** "spiral" or "split". */
    layout: { type: ParameterType.SELECT, options: ["spiral", "split"], default: "spiral" },
    /** One seed for the block (board i gets seed + i - 1); null: random boards. */
    seed: { type: ParameterType.INT, default: null },
    /** One seed per board instead (as many as boards); empty: the seed above. */
    seeds: { type: ParameterType.INT, array: true, default: [] },
    /** A practice block: its boards are marked so and left out of every best and summary. */
    practice: { type: ParameterType.BOOL, default: false },
    /** Whether the hint key is allowed. */
    hint: { type: ParameterType.BOOL, default: true },
    /** Whether the two graphs follow a completed board. */
    graphs: { type: ParameterType.BOOL, default: false },
    /** Seconds a board may last; null: no limit. */
    time_limit_s: { type: ParameterType.INT, default: null },
    /** Words shown before the block, in the game's own style; null: none. */
    text: { type: ParameterType.STRING, default: null },
    /** The words of the game's final screen (shown only when graphs keep the trial open). */
    final_text: { type: ParameterType.STRING, default: null },
    /** The participant's code in every row (letters, digits, - _ .; at most 64). */
    participant: { type: ParameterType.STRING, default: null },
  },
  data: {
    ...Object.fromEntries(
      [
        ["started", ParameterType.STRING], ["level", ParameterType.INT], ["layout", ParameterType.STRING],
        ["total_seconds", ParameterType.FLOAT], ["wrong_presses", ParameterType.INT], ["hint_numbers", ParameterType.STRING],
        ...Array.from({ length: 100 }, (_, i) => [`ms_${i + 1}`, ParameterType.INT]),
        ["participant", ParameterType.STRING], ["session", ParameterType.STRING], ["board", ParameterType.STRING],
        ["seed", ParameterType.INT], ["outcome", ParameterType.STRING], ["found", ParameterType.INT],
        ["version", ParameterType.STRING], ["backend", ParameterType.STRING], ["display", ParameterType.STRING],
        ["ended", ParameterType.STRING], ["protocol", ParameterType.STRING], ["protocol_sha256", ParameterType.STRING],
        ["block", ParameterType.INT], ["block_label", ParameterType.STRING], ["trial", ParameterType.INT],
        ["attempt", ParameterType.INT], ["order", ParameterType.INT], ["practice", ParameterType.INT],
      ].map(([name, type]) => [name, { type }]),
    ),
    /** The press log's rows of the board (dialogs too), without participant, session, board. */
    presses: { type: ParameterType.COMPLEX, array: true },
    /** The board's 100 button rectangles: number, x1, y1, x2, y2. */
    rectangles: { type: ParameterType.COMPLEX, array: true },
    /** Only when the game could not run the block: why (its one line). */
    error: { type: ParameterType.STRING },
  },
};

// The rows of every trial run by a jsPsych instance, for the study's result files.
const collected = new WeakMap();

function protocolOf(trial) {
  const block = {
    label: trial.label,
    boards: trial.boards,
    level: trial.level,
    layout: trial.layout,
    practice: trial.practice,
    hint: trial.hint,
    graphs: trial.graphs,
  };
  if (Array.isArray(trial.seeds) && trial.seeds.length) block.seeds = trial.seeds;
  else if (trial.seed !== null && trial.seed !== undefined) block.seed = trial.seed;
  if (trial.time_limit_s !== null && trial.time_limit_s !== undefined) block.time_limit_s = trial.time_limit_s;
  if (trial.text) block.text = trial.text;
  const protocol = { study: trial.study, ask_participant: false, intro: false, after_last: "end", blocks: [block] };
  if (trial.final_text) protocol.final_text = trial.final_text;
  return JSON.stringify(protocol, null, 2) + "\n";
}

function frameUrl(trial) {
  const url = new URL(trial.game_url, document.baseURI);
  url.searchParams.set("embed", "1");
  if (trial.participant) url.searchParams.set("participant", trial.participant);
  return url;
}

class ZorvandeliskasPlugin {
  static info = info;

  constructor(jsPsych) {
    this.jsPsych = jsPsych;
  }

  /** The four tables of every trial this jsPsych instance ran: [{name, text}], CSV. */
  static resultFiles(jsPsych) {
    return resultFiles(collected.get(jsPsych) ?? []);
  }

  trial(display_element, trial) {
    const collector = new BoardCollector();
    if (!collected.has(this.jsPsych)) collected.set(this.jsPsych, []);
    collected.get(this.jsPsych).push(collector);

    const url = frameUrl(trial);
    const frame = document.createElement("iframe");
    frame.src = url.href;
    frame.title = "Zorvandeliskas";
    frame.allow = "fullscreen; autoplay";
    frame.style.cssText =
      "display:block;border:0;margin:0 auto;width:min(100vw,calc(100vh*4/3));aspect-ratio:4/3;max-height:100vh;background:#000";
    display_element.innerHTML = "";
    display_element.appendChild(frame);

    const boards = [];  // data rows, one per board ended
    const boardEnds = [];  // time_elapsed at each board's end
    let done = false;

    {
      const finish = (extra) => {
        if (done) return;
        done = true;
        window.removeEventListener("message", onMessage);
        frame.remove();
        // The keyboard goes back to jsPsych's own element.
        this.jsPsych.getDisplayContainerElement().focus();
        // Every board but the last becomes a data row of its own, with the trial's jsPsych
        // columns; the last is the trial's own row.
        const jsPsychColumns = {
          trial_type: info.name,
          trial_index: this.jsPsych.getProgress().current_trial_global,
          plugin_version: VERSION,
          ...(trial.data && typeof trial.data === "object" ? trial.data : {}),
          ...(this.jsPsych.data.dataProperties ?? {}),
        };
        boards.slice(0, -1).forEach((row, i) => {
          this.jsPsych.data.get().push({ ...row, ...jsPsychColumns, time_elapsed: boardEnds[i] });
        });
        const last = boards.length ? boards[boards.length - 1] : {};
        this.jsPsych.finishTrial({ ...last, ...extra });
      };

      const onMessage = (e) => {
        if (e.source !== frame.contentWindow || e.origin !== url.origin) return;
        const m = e.data;
        if (!m || typeof m.type !== "string" || !m.type.startsWith(MESSAGE)) return;
        const kind = m.type.slice(MESSAGE.length);
        if (kind === "ready") {
          frame.contentWindow.postMessage({ type: MESSAGE + "start", protocol: protocolOf(trial) }, url.origin);
          frame.focus();
        } else if (kind === "rows" && Array.isArray(m.tables)) {
          for (const row of collector.add(m.tables)) {
            boards.push(row);
            boardEnds.push(this.jsPsych.getTotalTime());
          }
          // With the graphs on, the last board's graphs come after its row: the program's end
          // closes the trial then.
          if (boards.length >= trial.boards && !trial.graphs) finish({});
        } else if (kind === "ended") {
          finish(m.code === 0 || boards.length ? {} : { error: m.message || `the game ended with status ${m.code}` });
        }
      };
      window.addEventListener("message", onMessage);
    }
  }
}

export default ZorvandeliskasPlugin;
