// jsPsych's simulation of the game's trial.
//
// Data-only: no page is loaded. The game's own code, built for this (zv-simulate, a wasm module
// bundled with the plugin), plans the boards of the protocol the trial would hand the page, lays
// out each board for its seed and layout (the rectangles a real board of that seed has; a board
// without a seed gets a seed drawn here, as the game draws its own) and writes the four tables'
// rows for presses drawn here. The rows then go through the same collector as a played board's,
// so a simulated trial's data and result files have every column a played one has.
//
// The presses: the numbers are found in order; the time from one find to the next is drawn from
// an ex-Gaussian distribution, and before a find there may be a wrong press (a number other than
// the sought one), at a uniform moment in between. Every draw is jsPsych's own
// (jsPsych.randomization), so jsPsych.randomization.setSeed makes a simulation repeat.
//
// Visual: the trial runs as it does for a participant, and the game is played by clicking its
// canvas: at each number's rectangle (from the board's rows as the page hands them on), one
// after another, with the times drawn as above. It needs the game's page on the study's origin.
import createZvSimulate from "../generated/zv-simulate.cjs";

import { parseRows } from "./rows.js";

// The distribution of the time from one find to the next, in ms: a normal part (mu, sigma) plus
// an exponential one of mean tau. These give about 2.2 s a find, some four minutes a board.
export const SIMULATION_DEFAULTS = {
  find_mu_ms: 1400,
  find_sigma_ms: 350,
  find_tau_ms: 800,
  // The chance of one wrong press before each find.
  wrong_press_p: 0.03,
  // From one board's end to the next board's start.
  between_boards_ms: 3000,
};

let simulator = null;

function loadSimulator() {
  simulator ??= createZvSimulate().then((module) => (request, fn) => {
    const answer = JSON.parse(module.ccall(fn, "string", ["string"], [request]));
    if (answer.error) throw new Error(`simulation: ${answer.error}`);
    return answer;
  });
  return simulator;
}

function hexDigits(jsPsych, n) {
  return Array.from({ length: n }, () => jsPsych.randomization.randomInt(0, 15).toString(16)).join("");
}

// The presses of one board until it ends: [{ms, on}], the end, and how it ended when not all
// numbers were found.
export function drawPresses(jsPsych, settings, timeLimitSeconds) {
  const r = jsPsych.randomization;
  const presses = [];
  let t = 0;
  for (let n = 1; n <= 100; n++) {
    const next = t + Math.max(1, Math.round(r.sampleExGaussian(settings.find_mu_ms, settings.find_sigma_ms, 1 / settings.find_tau_ms, true)));
    if (r.sampleBernoulli(settings.wrong_press_p)) {
      let wrong = r.randomInt(1, 99);
      if (wrong >= n) wrong += 1;
      presses.push({ ms: Math.round(t + ((next - t) * r.randomInt(0, 1000)) / 1000), on: wrong });
    }
    presses.push({ ms: next, on: n });
    t = next;
  }
  presses.sort((a, b) => a.ms - b.ms);
  if (timeLimitSeconds !== null && timeLimitSeconds !== undefined && t > timeLimitSeconds * 1000) {
    const limit = timeLimitSeconds * 1000;
    return { presses: presses.filter((p) => p.ms <= limit), ended_ms: limit, outcome: "time-limit" };
  }
  return { presses, ended_ms: t, outcome: "completed" };
}

// The blocks a trial plays: "2,3" (as the page is told them) or [2, 3]; empty: all.
function blockNumbers(blocks) {
  if (Array.isArray(blocks)) return blocks;
  return typeof blocks === "string" && blocks ? blocks.split(",").map(Number) : [];
}

// The tables of every board the trial plays, simulated: [[{table, header, rows}]], one list a
// board. `protocol` is what the page would be handed: {text, blocks}.
export async function simulatedTables(jsPsych, protocol, trial, settings) {
  const call = await loadSimulator();
  const plan = call(JSON.stringify({ protocol: protocol.text, blocks: blockNumbers(protocol.blocks) }), "zv_simulate_plan");
  const session = hexDigits(jsPsych, 32);
  let start = Date.now() / 1000;
  return plan.boards.map((board, i) => {
    const drawn = drawPresses(jsPsych, settings, board.time_limit_s);
    const request = {
      seed: board.seed ?? jsPsych.randomization.randomInt(1, 2 ** 31 - 1),
      seed_in_row: board.seed !== null,
      layout: board.layout,
      level: board.level,
      participant: trial.participant ?? "",
      session,
      board_number: i + 1,
      started_unix: start,
      ...drawn,
      display: settings.display ?? "640x480",
      place: { protocol: plan.protocol, sha256: plan.sha256, block: board.block, label: board.label, trial: board.trial, practice: board.practice },
    };
    start += (drawn.ended_ms + settings.between_boards_ms) / 1000;
    return call(JSON.stringify(request), "zv_simulate_board").tables;
  });
}

function settingsOf(options) {
  return { ...SIMULATION_DEFAULTS, ...(options?.settings ?? {}) };
}

// Data-only mode: the boards' data rows, each as a played board's, ended through `finish`
// (every board but the last a data row of its own, the last the trial's, as a played trial).
// `protocol` is the trial's {text, blocks}, or a promise of it.
export async function simulateDataOnly({ jsPsych, trial, options, protocol, collector, finish }) {
  const boards = [];
  try {
    for (const tables of await simulatedTables(jsPsych, await protocol, trial, settingsOf(options))) {
      boards.push(...collector.add(tables));
    }
  } catch (err) {
    finish([], { error: String(err.message ?? err) });
    return;
  }
  // Options' data go over the last board's row, as jsPsych's own plugins let them.
  finish(boards, options?.data ?? {});
}

// Visual mode: the trial as it runs, and clicks on the game's canvas in its frame. The frame is
// the first one the trial shows; once it is gone, so is this trial's listener.
export function simulateVisual({ jsPsych, options, runTrial }) {
  const settings = settingsOf(options);
  const display = jsPsych.getDisplayElement();
  let ours = null;
  let board = 0;  // the board in play: a board's clicks stop when the next one is built
  const onMessage = (e) => {
    if (ours && !ours.isConnected) {
      window.removeEventListener("message", onMessage);
      return;
    }
    ours ??= display.querySelector("iframe");
    const m = e.data;
    if (!ours || e.source !== ours.contentWindow || !m || m.type !== "zorvandeliskas:rows" || !Array.isArray(m.tables)) return;
    for (const t of m.tables) {
      if (t.table !== "lentos.csv") continue;
      const mine = ++board;
      playBoard(ours, rectanglesOf(t), settings, jsPsych, () => mine === board);
    }
  };
  window.addEventListener("message", onMessage);
  runTrial();
}

function rectanglesOf(t) {
  return new Map(parseRows(t.header, t.rows).map((r) => [Number(r.number), { x1: +r.x1, y1: +r.y1, x2: +r.x2, y2: +r.y2 }]));
}

// The buttons are drawn one after another once the rectangles are written: the first press
// waits for the board to be drawn.
const BOARD_DRAWN_MS = 1500;
const CLICK_HOLD_MS = 80;

async function playBoard(frame, rectangles, settings, jsPsych, inPlay) {
  const { presses } = drawPresses(jsPsych, settings, null);
  const wait = (ms) => new Promise((ok) => setTimeout(ok, ms));
  await wait(BOARD_DRAWN_MS);
  let last = 0;
  for (const p of presses) {
    await wait(p.ms - last);
    last = p.ms;
    if (!frame.isConnected || !inPlay()) return;
    const b = rectangles.get(p.on);
    if (b) clickCanvas(frame, (b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2);
  }
}

let warned = false;
function warnOnce(text) {
  if (!warned) console.warn(text);
  warned = true;
}

// A click at (x, y) of the 640x480 screen on the game's canvas, as the page's mouse handlers
// see one: the canvas's box scaled to the screen; the release bubbles up to the frame's window.
function clickCanvas(frame, x, y) {
  const view = frame.contentWindow;
  let doc = null;
  try {
    doc = frame.contentDocument;
  } catch {}
  if (!doc) {
    warnOnce("zorvandeliskas: the visual simulation clicks the game's page, which must be on the study's origin");
    return;
  }
  const canvas = doc.getElementById("zv-screen");
  if (!canvas || !view) return;
  const box = canvas.getBoundingClientRect();
  const at = { bubbles: true, cancelable: true, view, button: 0, clientX: box.left + (x / 640) * box.width, clientY: box.top + (y / 480) * box.height };
  canvas.dispatchEvent(new view.MouseEvent("mousemove", { ...at, buttons: 0 }));
  canvas.dispatchEvent(new view.MouseEvent("mousedown", { ...at, buttons: 1 }));
  setTimeout(() => canvas.dispatchEvent(new view.MouseEvent("mouseup", { ...at, buttons: 0 })), CLICK_HOLD_MS);
}
