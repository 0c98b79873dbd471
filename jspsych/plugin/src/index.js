// The game as a jsPsych trial: blocks of boards, played in an iframe of the game's page.
//
// The page runs in a frame of its own: it keeps its own keyboard, storage and offline worker,
// and each trial starts it anew, as a participant's run of the program. The trial hands it a
// protocol: the study's whole protocol with the blocks this trial plays, or one block made of
// the trial's parameters. The page hands back the rows the program writes to its results files;
// each board that ends becomes one data row at once, and under JATOS goes to the server then.
import { ParameterType } from "jspsych";

import { BoardCollector, HISTORY_FILE, resultFiles } from "./rows.js";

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
    /**
     * The study's whole protocol, the JSON the desktop program reads with --protocol: a URL
     * (relative to the study's page) whose bytes are taken as served, the JSON text itself, or
     * an object (hashed as JSON.stringify(object, null, 2) plus a line end). With it, the
     * parameters of one block above are not used, and every board's block, trial, protocol and
     * protocol_sha256 are the desktop's for the same file. null: one block of the parameters.
     */
    protocol: { type: ParameterType.COMPLEX, default: null },
    /** The blocks of `protocol` this trial plays, numbered from 1, ascending; empty: all. */
    blocks: { type: ParameterType.INT, array: true, default: [] },
    /**
     * Under JATOS (jatos.js loaded): each board's data row goes to the server as the board ends
     * (jatos.appendResultData, one JSON line), and the four results tables as files
     * (jatos.uploadResultFile, the same names each time, so that a later upload replaces the
     * earlier one). false: the study sends what it likes itself.
     */
    send_to_jatos: { type: ParameterType.BOOL, default: true },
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
        ["attempt", ParameterType.INT], ["practice", ParameterType.INT],
      ].map(([name, type]) => [name, { type }]),
    ),
    /** The press log's rows of the board (dialogs too), without participant, session, board. */
    presses: {
      type: ParameterType.COMPLEX,
      array: true,
      nested: Object.fromEntries(
        [
          ["event", ParameterType.STRING], ["ms", ParameterType.INT], ["ms_end", ParameterType.INT],
          ["x", ParameterType.INT], ["y", ParameterType.INT], ["under", ParameterType.STRING],
          ["sought", ParameterType.INT], ["result", ParameterType.STRING], ["device", ParameterType.STRING],
          ["key", ParameterType.STRING], ["clock_s", ParameterType.FLOAT], ["clock_shown", ParameterType.STRING],
        ].map(([name, type]) => [name, { type }]),
      ),
    },
    /** The board's 100 button rectangles: number, x1, y1, x2, y2. */
    rectangles: {
      type: ParameterType.COMPLEX,
      array: true,
      nested: Object.fromEntries(["number", "x1", "y1", "x2", "y2"].map((name) => [name, { type: ParameterType.INT }])),
    },
    /** Only when the game could not run the block: why (its one line). */
    error: { type: ParameterType.STRING },
    /** Only for a trial played before the page was reloaded under JATOS, and so not again: why. */
    skipped: { type: ParameterType.STRING },
  },
};

// The rows of every trial run by a jsPsych instance, for the study's result files.
const collected = new WeakMap();
// What a jsPsych instance's trials handed to JATOS, one call after another, in order.
const sending = new WeakMap();
// Under JATOS, what the participant's study session keeps of the game, so that a reload goes on
// where it stopped: `done`, the trials that ended (by trialKey), and `history`, the results
// history (header and rows) of every board that ended, which the next page is given.
const SESSION_KEY = "zorvandeliskas";
const carried = new WeakMap();  // jsPsych -> {done, history} as the session held it at the first trial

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

// The study's protocol as the page gets it: its text (the bytes its sha256 is taken of), the
// blocks to play ("2,3", or "" for all), how many boards they hold, the trial number of their last
// board and whether graphs follow it; or why there is none.
export async function studyProtocol(trial) {
  const given = trial.protocol;
  if (given === null || given === undefined)
    return { text: protocolOf(trial), blocks: "", boards: trial.boards, lastTrial: trial.boards, graphs: Boolean(trial.graphs) };
  let text;
  if (typeof given === "object") {
    text = JSON.stringify(given, null, 2) + "\n";
  } else if (typeof given === "string" && given.trimStart().startsWith("{")) {
    text = given;
  } else if (typeof given === "string") {
    const url = new URL(given, document.baseURI);
    const response = await fetch(url, { cache: "no-cache" });
    if (!response.ok) throw new Error(`the protocol ${url.href}: HTTP ${response.status}`);
    // The bytes as served, undecoded, so that their hash is the file's.
    text = new TextDecoder("utf-8", { ignoreBOM: true }).decode(await response.arrayBuffer());
  } else {
    throw new Error("protocol is an object, the JSON text or a URL");
  }
  let whole;
  try {
    whole = JSON.parse(text.replace(/^\ufeff/, ""));  // a byte order mark, as the desktop reader skips it
  } catch (e) {
    throw new Error(`the protocol is no JSON: ${e.message}`);
  }
  const all = Array.isArray(whole?.blocks) ? whole.blocks : [];
  const blocks = Array.isArray(trial.blocks) ? trial.blocks : [];
  for (const [i, n] of blocks.entries()) {
    if (!Number.isInteger(n) || n < 1 || n > all.length || (i > 0 && n <= blocks[i - 1]))
      throw new Error(`blocks [${blocks.join(", ")}]: the protocol's ${all.length} blocks, from 1, ascending`);
  }
  const boardsOf = (b) => (Number.isInteger(b?.boards) ? b.boards : 1);
  const played = blocks.length ? blocks.map((n) => all[n - 1]) : all;
  const boards = played.reduce((sum, b) => sum + boardsOf(b), 0);
  const lastTrial = all.slice(0, blocks.length ? blocks[blocks.length - 1] : all.length).reduce((sum, b) => sum + boardsOf(b), 0);
  const graphs = played.length > 0 && played[played.length - 1]?.graphs === true;
  return { text, blocks: blocks.join(","), boards, lastTrial, graphs };
}

function frameUrl(trial) {
  const url = new URL(trial.game_url, document.baseURI);
  url.searchParams.set("embed", "1");
  if (trial.participant) url.searchParams.set("participant", trial.participant);
  return url;
}

// A trial's place in the timeline and what it plays, the same after a reload (FNV-1a of the text).
function trialKey(index, protocol) {
  let h = 0x811c9dc5;
  for (let i = 0; i < protocol.text.length; ++i) h = Math.imul(h ^ protocol.text.charCodeAt(i), 0x01000193) >>> 0;
  return `${index}:${h.toString(16)}:${protocol.blocks}`;
}

function jatosHere() {
  const j = globalThis.jatos;
  return j && typeof j.appendResultData === "function" && typeof j.uploadResultFile === "function" ? j : null;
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

  /** Settles once everything this jsPsych instance's trials handed to JATOS has been answered. */
  static sent(jsPsych) {
    return sending.get(jsPsych) ?? Promise.resolve();
  }

  // One call to JATOS after those before it; a failed one is said and the next still goes.
  toJatos(call) {
    const next = (sending.get(this.jsPsych) ?? Promise.resolve())
      .then(call)
      .catch((e) => console.warn(`zorvandeliskas: JATOS: ${e?.message ?? e}`));
    sending.set(this.jsPsych, next);
    return next;
  }

  // What the study session kept of the game when this page loaded, and what it holds now.
  keptInSession(jatos) {
    if (!carried.has(this.jsPsych)) {
      const kept = jatos.studySessionData?.[SESSION_KEY];
      carried.set(this.jsPsych, {
        done: Array.isArray(kept?.done) ? kept.done.filter((k) => typeof k === "string") : [],
        history: typeof kept?.history === "string" ? kept.history : "",
      });
    }
    const before = carried.get(this.jsPsych);
    const now = ZorvandeliskasPlugin.resultFiles(this.jsPsych).find((f) => f.name === HISTORY_FILE)?.text ?? "";
    // This page's boards are new ones: their rows follow those kept from before it.
    const rows = now.slice(now.indexOf("\n") + 1);
    const history = before.history ? before.history + (now ? rows : "") : now;
    return { done: before.done, history };
  }

  // The study session's data with the game's part replaced (the rest is the study's own).
  keepInSession(jatos, kept) {
    const data = { ...(jatos.studySessionData ?? {}), [SESSION_KEY]: kept };
    return this.toJatos(() => jatos.setStudySessionData(data));
  }

  // A board's data row, with the trial's jsPsych columns, the moment it ends: into jsPsych's
  // data, and under JATOS to the server with the tables as they now stand.
  boardEnded(row, trial) {
    const data = {
      ...row,
      trial_type: info.name,
      trial_index: this.jsPsych.getProgress().current_trial_global,
      plugin_version: VERSION,
      ...(trial.data && typeof trial.data === "object" ? trial.data : {}),
      ...(this.jsPsych.data.dataProperties ?? {}),
      time_elapsed: this.jsPsych.getTotalTime(),
    };
    this.jsPsych.data.get().push(data);
    const jatos = trial.send_to_jatos ? jatosHere() : null;
    if (jatos) {
      const line = JSON.stringify(data) + "\n";
      const kept = this.keptInSession(jatos);
      // The history as the study session keeps it: the boards from before a reload too.
      const files = ZorvandeliskasPlugin.resultFiles(this.jsPsych)
        .map((f) => (f.name === HISTORY_FILE ? { ...f, text: kept.history } : f));
      this.toJatos(() => jatos.appendResultData(line));
      for (const file of files) this.toJatos(() => jatos.uploadResultFile(file.text, file.name));
      this.keepInSession(jatos, kept);
    }
    return data;
  }

  trial(display_element, trial) {
    studyProtocol(trial).then(
      (protocol) => this.play(display_element, trial, protocol),
      (e) => this.jsPsych.finishTrial({ error: `zorvandeliskas: ${e.message}` }),
    );
  }

  play(display_element, trial, protocol) {
    const jatos = trial.send_to_jatos ? jatosHere() : null;
    const key = trialKey(this.jsPsych.getProgress().current_trial_global, protocol);
    let history = "";
    if (jatos) {
      const kept = this.keptInSession(jatos);
      // Played to its end before the page was reloaded: its rows are on the server already.
      if (kept.done.includes(key)) {
        this.jsPsych.finishTrial({ skipped: "played before the page was reloaded" });
        return;
      }
      history = kept.history;
    }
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

    const boards = [];  // data rows, one per board ended, each in jsPsych's data since it ended
    let done = false;

    {
      const finish = (extra) => {
        if (done) return;
        done = true;
        window.removeEventListener("message", onMessage);
        frame.remove();
        // The keyboard goes back to jsPsych's own element.
        this.jsPsych.getDisplayContainerElement().focus();
        // The last board's row becomes the trial's own: taken out of the data and handed back
        // by finishTrial, so that jsPsych adds its columns and it is there once.
        const last = boards.length ? boards[boards.length - 1] : null;
        const all = this.jsPsych.data.get().values();
        const at = last ? all.lastIndexOf(last) : -1;
        if (at >= 0) all.splice(at, 1);
        if (jatos) {
          const kept = this.keptInSession(jatos);
          this.keepInSession(jatos, { ...kept, done: [...kept.done, key] });
          carried.get(this.jsPsych).done.push(key);
        }
        this.jsPsych.finishTrial({ ...(at >= 0 ? last : {}), ...extra });
      };

      const onMessage = (e) => {
        if (e.source !== frame.contentWindow || e.origin !== url.origin) return;
        const m = e.data;
        if (!m || typeof m.type !== "string" || !m.type.startsWith(MESSAGE)) return;
        const kind = m.type.slice(MESSAGE.length);
        if (kind === "ready") {
          frame.contentWindow.postMessage(
            { type: MESSAGE + "start", protocol: protocol.text, blocks: protocol.blocks, history },
            url.origin,
          );
          frame.focus();
        } else if (kind === "rows" && Array.isArray(m.tables)) {
          for (const row of collector.add(m.tables)) boards.push(this.boardEnded(row, trial));
          // The last trial's board ends the trial (a run that went on after a reload plays fewer
          // boards). With the graphs on, the last board's graphs come after its row: the
          // program's end closes the trial then.
          const last = boards.length >= protocol.boards || boards.some((b) => b.trial === protocol.lastTrial);
          if (last && !protocol.graphs) finish({});
        } else if (kind === "ended") {
          finish(m.code === 0 || boards.length ? {} : { error: m.message || `the game ended with status ${m.code}` });
        }
      };
      window.addEventListener("message", onMessage);
    }
  }
}

export default ZorvandeliskasPlugin;
