// The game as a jsPsych trial: blocks of boards, played in an iframe of the game's page.
//
// The page runs in a frame of its own: it keeps its own keyboard, storage and offline worker,
// and each trial starts it anew, as a participant's run of the program. The trial hands it a
// protocol: the study's whole protocol with the blocks this trial plays, or one block made of
// the trial's parameters. The page hands back the rows the program writes to its results files;
// each board that ends becomes one data row at once, and under JATOS goes to the server then.
import { ParameterType } from "jspsych";

import { BoardCollector, HISTORY_FILE, resultFiles } from "./rows.js";
import { simulateDataOnly, simulateVisual } from "./simulate.js";

const VERSION = "0.1.0";
const MESSAGE = "zorvandeliskas:";
// The plugin's default words per language, from languages/CODE/plugin.lang, put in by the build.
const TEXTS = typeof ZV_TEXTS === "undefined" ? { default: { "plugin.label": "Blokas" } } : ZV_TEXTS;

/** The plugin's text of `key` in `language`, the default's where that language has none. */
export function pluginText(language, key) {
  const own = TEXTS[language] ?? {};
  return Object.hasOwn(own, key) ? own[key] : TEXTS.default[key];
}

const info = {
  name: "zorvandeliskas",
  version: VERSION,
  // From CITATION.cff, put in by the build (build.mjs).
  citations: typeof ZV_CITATIONS === "undefined" ? undefined : ZV_CITATIONS,
  parameters: {
    /** The game's page (its index.html), relative to the study's page; on the study's origin for the visual simulation. */
    game_url: { type: ParameterType.STRING, default: "zorvandeliskas/index.html" },
    /** The study's name in the protocol column (letters, digits, - _ .). */
    study: { type: ParameterType.STRING, default: "jspsych" },
    /**
     * The language of the game's screens and page (a folder of the game's languages/: "en",
     * "lt"), handed to the page as ?lang=; "default": the game's own words.
     */
    language: { type: ParameterType.STRING, default: "default" },
    /** The block's label; null: the language's word for it ("Blokas"; "Block" in English). */
    label: { type: ParameterType.STRING, default: null },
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
    /**
     * After a reload, where a trial's run of the protocol stopped: "resume" goes on at the
     * cut-off trial without a question (a participant online is not asked to choose), "ask"
     * lets the game ask, "restart" plays the trial's boards from their first.
     */
    resume: { type: ParameterType.SELECT, options: ["resume", "ask", "restart"], default: "resume" },
  },
  data: {
    /** Local date and time the board started (ISO 8601 with the zone, e.g. 2026-01-05T10:00:00+01:00). */
    started: { type: ParameterType.STRING },
    /** The level the board was played at, 1 to 10. */
    level: { type: ParameterType.INT },
    /** The board's layout: "spiral" or "split". */
    layout: { type: ParameterType.STRING },
    /** The board's time until it ended, as the game clock measured it (steps of about 1/18.2 s). */
    total_seconds: { type: ParameterType.FLOAT },
    /** Presses on a number button other than the sought one. */
    wrong_presses: { type: ParameterType.INT },
    /** The numbers found by the hint key, separated by blanks; empty when none. */
    hint_numbers: { type: ParameterType.STRING },
    /** When number 1 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_1: { type: ParameterType.INT },
    /** When number 2 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_2: { type: ParameterType.INT },
    /** When number 3 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_3: { type: ParameterType.INT },
    /** When number 4 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_4: { type: ParameterType.INT },
    /** When number 5 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_5: { type: ParameterType.INT },
    /** When number 6 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_6: { type: ParameterType.INT },
    /** When number 7 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_7: { type: ParameterType.INT },
    /** When number 8 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_8: { type: ParameterType.INT },
    /** When number 9 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_9: { type: ParameterType.INT },
    /** When number 10 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_10: { type: ParameterType.INT },
    /** When number 11 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_11: { type: ParameterType.INT },
    /** When number 12 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_12: { type: ParameterType.INT },
    /** When number 13 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_13: { type: ParameterType.INT },
    /** When number 14 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_14: { type: ParameterType.INT },
    /** When number 15 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_15: { type: ParameterType.INT },
    /** When number 16 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_16: { type: ParameterType.INT },
    /** When number 17 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_17: { type: ParameterType.INT },
    /** When number 18 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_18: { type: ParameterType.INT },
    /** When number 19 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_19: { type: ParameterType.INT },
    /** When number 20 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_20: { type: ParameterType.INT },
    /** When number 21 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_21: { type: ParameterType.INT },
    /** When number 22 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_22: { type: ParameterType.INT },
    /** When number 23 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_23: { type: ParameterType.INT },
    /** When number 24 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_24: { type: ParameterType.INT },
    /** When number 25 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_25: { type: ParameterType.INT },
    /** When number 26 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_26: { type: ParameterType.INT },
    /** When number 27 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_27: { type: ParameterType.INT },
    /** When number 28 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_28: { type: ParameterType.INT },
    /** When number 29 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_29: { type: ParameterType.INT },
    /** When number 30 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_30: { type: ParameterType.INT },
    /** When number 31 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_31: { type: ParameterType.INT },
    /** When number 32 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_32: { type: ParameterType.INT },
    /** When number 33 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_33: { type: ParameterType.INT },
    /** When number 34 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_34: { type: ParameterType.INT },
    /** When number 35 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_35: { type: ParameterType.INT },
    /** When number 36 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_36: { type: ParameterType.INT },
    /** When number 37 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_37: { type: ParameterType.INT },
    /** When number 38 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_38: { type: ParameterType.INT },
    /** When number 39 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_39: { type: ParameterType.INT },
    /** When number 40 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_40: { type: ParameterType.INT },
    /** When number 41 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_41: { type: ParameterType.INT },
    /** When number 42 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_42: { type: ParameterType.INT },
    /** When number 43 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_43: { type: ParameterType.INT },
    /** When number 44 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_44: { type: ParameterType.INT },
    /** When number 45 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_45: { type: ParameterType.INT },
    /** When number 46 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_46: { type: ParameterType.INT },
    /** When number 47 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_47: { type: ParameterType.INT },
    /** When number 48 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_48: { type: ParameterType.INT },
    /** When number 49 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_49: { type: ParameterType.INT },
    /** When number 50 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_50: { type: ParameterType.INT },
    /** When number 51 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_51: { type: ParameterType.INT },
    /** When number 52 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_52: { type: ParameterType.INT },
    /** When number 53 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_53: { type: ParameterType.INT },
    /** When number 54 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_54: { type: ParameterType.INT },
    /** When number 55 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_55: { type: ParameterType.INT },
    /** When number 56 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_56: { type: ParameterType.INT },
    /** When number 57 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_57: { type: ParameterType.INT },
    /** When number 58 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_58: { type: ParameterType.INT },
    /** When number 59 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_59: { type: ParameterType.INT },
    /** When number 60 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_60: { type: ParameterType.INT },
    /** When number 61 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_61: { type: ParameterType.INT },
    /** When number 62 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_62: { type: ParameterType.INT },
    /** When number 63 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_63: { type: ParameterType.INT },
    /** When number 64 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_64: { type: ParameterType.INT },
    /** When number 65 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_65: { type: ParameterType.INT },
    /** When number 66 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_66: { type: ParameterType.INT },
    /** When number 67 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_67: { type: ParameterType.INT },
    /** When number 68 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_68: { type: ParameterType.INT },
    /** When number 69 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_69: { type: ParameterType.INT },
    /** When number 70 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_70: { type: ParameterType.INT },
    /** When number 71 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_71: { type: ParameterType.INT },
    /** When number 72 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_72: { type: ParameterType.INT },
    /** When number 73 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_73: { type: ParameterType.INT },
    /** When number 74 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_74: { type: ParameterType.INT },
    /** When number 75 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_75: { type: ParameterType.INT },
    /** When number 76 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_76: { type: ParameterType.INT },
    /** When number 77 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_77: { type: ParameterType.INT },
    /** When number 78 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_78: { type: ParameterType.INT },
    /** When number 79 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_79: { type: ParameterType.INT },
    /** When number 80 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_80: { type: ParameterType.INT },
    /** When number 81 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_81: { type: ParameterType.INT },
    /** When number 82 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_82: { type: ParameterType.INT },
    /** When number 83 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_83: { type: ParameterType.INT },
    /** When number 84 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_84: { type: ParameterType.INT },
    /** When number 85 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_85: { type: ParameterType.INT },
    /** When number 86 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_86: { type: ParameterType.INT },
    /** When number 87 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_87: { type: ParameterType.INT },
    /** When number 88 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_88: { type: ParameterType.INT },
    /** When number 89 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_89: { type: ParameterType.INT },
    /** When number 90 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_90: { type: ParameterType.INT },
    /** When number 91 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_91: { type: ParameterType.INT },
    /** When number 92 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_92: { type: ParameterType.INT },
    /** When number 93 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_93: { type: ParameterType.INT },
    /** When number 94 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_94: { type: ParameterType.INT },
    /** When number 95 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_95: { type: ParameterType.INT },
    /** When number 96 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_96: { type: ParameterType.INT },
    /** When number 97 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_97: { type: ParameterType.INT },
    /** When number 98 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_98: { type: ParameterType.INT },
    /** When number 99 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_99: { type: ParameterType.INT },
    /** When number 100 was found: ms since the board's start (monotonic clock); null when it was not found. */
    ms_100: { type: ParameterType.INT },
    /** The participant's code (the participant parameter, or the page's), or empty. */
    participant: { type: ParameterType.STRING },
    /** The run of the game that played the board: 32 hex digits, new at every start of the game's page. */
    session: { type: ParameterType.STRING },
    /** The board's id, "<session>-<n>": its number among the boards of its session. */
    board: { type: ParameterType.STRING },
    /** The board's seed (seed + board - 1, or the seeds entry); null for a random board. */
    seed: { type: ParameterType.INT },
    /** How the board ended: "completed", "ended" (the key K), "next-level", "same-level", "from-level-one", "start-screen" (a menu command), "quit", "idle", "closed", "time-limit" or "interrupted". */
    outcome: { type: ParameterType.STRING },
    /** How many numbers were found, 0 to 100. */
    found: { type: ParameterType.INT },
    /** The game's version. */
    version: { type: ParameterType.STRING },
    /** Where the board was played: "page" in a browser, "window" on the desktop. */
    backend: { type: ParameterType.STRING },
    /** The game's canvas size in CSS pixels, "WxH" ("scale N" for a desktop window). */
    display: { type: ParameterType.STRING },
    /** Local date and time the board ended: its start plus its time on the steady clock (ISO 8601 with the zone). */
    ended: { type: ParameterType.STRING },
    /** The study's name (the study parameter). */
    protocol: { type: ParameterType.STRING },
    /** The SHA-256 of the protocol's bytes (64 hex digits). */
    protocol_sha256: { type: ParameterType.STRING },
    /** The block's number in the protocol, from 1. */
    block: { type: ParameterType.INT },
    /** The block's label (the label parameter). */
    block_label: { type: ParameterType.STRING },
    /** The board's place in the whole protocol, from 1. */
    trial: { type: ParameterType.INT },
    /** The try at this trial of the protocol, from 1. */
    attempt: { type: ParameterType.INT },
    /** The protocol's block order the participant played, from 1. */
    order: { type: ParameterType.INT },
    /** 1 for a practice block's board, 0 for another. */
    practice: { type: ParameterType.INT },
    /** When the frame that first showed the whole board was presented, in ms since the board's start (the ms_N fields count from the start); null when unknown. */
    onset_ms: { type: ParameterType.INT },
    /** The board's press log: one object per press and per dialog opened during the board, in order. */
    presses: {
      type: ParameterType.COMPLEX,
      array: true,
      nested: {
        /** "press", or a dialog: "menu", "hint-screen", "about", "quit-dialog", "idle-warning", "page-hidden". */
        event: { type: ParameterType.STRING },
        /** ms since the board's start (monotonic): the press, or when the dialog opened. */
        ms: { type: ParameterType.INT },
        /** A dialog: ms since the board's start when it closed; null for a press. */
        ms_end: { type: ParameterType.INT },
        /** A press: the pointer's x on the 640x480 screen. */
        x: { type: ParameterType.INT },
        /** A press: the pointer's y on the 640x480 screen. */
        y: { type: ParameterType.INT },
        /** The number under the pointer as text ("1" to "100"), "menu" for the menu tab, or empty. */
        under: { type: ParameterType.STRING },
        /** A press: the number sought. */
        sought: { type: ParameterType.INT },
        /** A press: "found", "wrong", "miss" (no number) or "hint" (the hint key's own find). */
        result: { type: ParameterType.STRING },
        /** A press: "mouse", "touch" or "key". */
        device: { type: ParameterType.STRING },
        /** The key's name when device is "key". */
        key: { type: ParameterType.STRING },
        /** A press: the game clock's reading since the board's start, in s (steps of about 1/18.2 s). */
        clock_s: { type: ParameterType.FLOAT },
        /** A press: the running time the board showed at the top left, h:mm:ss. */
        clock_shown: { type: ParameterType.STRING },
      },
    },
    /** The board's 100 button rectangles, one object per number, on the 640x480 screen. */
    rectangles: {
      type: ParameterType.COMPLEX,
      array: true,
      nested: {
        /** The button's number, 1 to 100. */
        number: { type: ParameterType.INT },
        /** Left edge, inclusive. */
        x1: { type: ParameterType.INT },
        /** Top edge, inclusive. */
        y1: { type: ParameterType.INT },
        /** Right edge, inclusive (a press counts strictly inside). */
        x2: { type: ParameterType.INT },
        /** Bottom edge, inclusive. */
        y2: { type: ParameterType.INT },
      },
    },
    /** Only when the game could not run the block: why (its one line). */
    error: { type: ParameterType.STRING },
    /** Only for a trial played before the page was reloaded (under JATOS, or elsewhere for a participant with a code), and so not again: why. */
    skipped: { type: ParameterType.STRING },
  },
};

// The rows of every trial run by a jsPsych instance, for the study's result files.
const collected = new WeakMap();
// What a jsPsych instance's trials handed to JATOS, one call after another, in order.
const sending = new WeakMap();
// What keeps the participant's place, so that a reload goes on where it stopped: `done`, the
// trials that ended (by trialKey), and `history`, the results history (header and rows) of every
// board that ended, which the next page is given. Under JATOS the study session data (on the
// server); elsewhere, for a participant with a code, the study page's localStorage, until the
// trial that plays the protocol's last board ends.
const SESSION_KEY = "zorvandeliskas";
const LOCAL_KEY = "zorvandeliskas-vieta:";  // + the study page's path + ":" + the participant's code
const carried = new WeakMap();  // jsPsych -> {done, history} as the session held it at the first trial
// JATOS calls of a jsPsych instance that failed: what they carried is not said to be kept.
const failures = new WeakMap();
// jsPsych -> the places it kept in the study page's localStorage: {forget} each.
const placesKept = new WeakMap();
// How long a trial's end waits for the game's page to let go of what the study keeps.
const TAKEN_WAIT_MS = 3000;

function protocolOf(trial) {
  const block = {
    label: trial.label ?? pluginText(trial.language ?? "default", "plugin.label"),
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
    return { text: protocolOf(trial), blocks: "", boards: trial.boards, lastTrial: trial.boards, total: trial.boards,
      graphs: Boolean(trial.graphs), whole: false };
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
  const total = all.reduce((sum, b) => sum + boardsOf(b), 0);
  return { text, blocks: blocks.join(","), boards, lastTrial, total, graphs, whole: true };
}

// With a mouse and keyboard the frame is the game's 4:3 screen, as large as the window allows.
// On a touch screen the page in it also needs its key bar, and the screen is what the phone
// has: the frame covers the whole window, as a study's fullscreen step would (the page asks
// for fullscreen itself on the first tap, where the browser allows it).
function frameStyle() {
  const touch = globalThis.matchMedia?.("(any-pointer: coarse)").matches || globalThis.navigator?.maxTouchPoints > 0;
  const look = "display:block;border:0;background:#000;";
  return touch
    ? look + "position:fixed;left:0;top:0;width:100%;height:100%;margin:0;z-index:2147483647"
    : look + "margin:0 auto;width:min(100vw,calc(100vh*4/3));aspect-ratio:4/3;max-height:100vh";
}

function frameUrl(trial) {
  const url = new URL(trial.game_url, document.baseURI);
  url.searchParams.set("embed", "1");
  if (trial.participant) url.searchParams.set("participant", trial.participant);
  if (trial.language && trial.language !== "default") url.searchParams.set("lang", trial.language);
  return url;
}

// A trial's place in the timeline and what it plays, the same after a reload (FNV-1a of the text).
function trialKey(index, protocol) {
  let h = 0x811c9dc5;
  for (let i = 0; i < protocol.text.length; ++i) h = Math.imul(h ^ protocol.text.charCodeAt(i), 0x01000193) >>> 0;
  return `${index}:${h.toString(16)}:${protocol.blocks}`;
}

// Where the participant's place is kept: {read(), write(kept) -> promise, forget()}, or null.
function placeKept(trial, plugin) {
  const jatos = trial.send_to_jatos ? jatosHere() : null;
  if (jatos) {
    return {
      jatos,
      read: () => jatos.studySessionData?.[SESSION_KEY],
      // The study session's data with the game's part replaced (the rest is the study's own).
      write: (kept) => plugin.toJatos(() => jatos.setStudySessionData({ ...(jatos.studySessionData ?? {}), [SESSION_KEY]: kept })),
      forget: () => {},
    };
  }
  let storage = null;
  try {
    storage = globalThis.localStorage ?? null;
  } catch {
    storage = null;
  }
  if (!trial.participant || !storage) return null;
  const key = LOCAL_KEY + location.pathname + ":" + trial.participant;
  if (!placesKept.has(plugin.jsPsych)) placesKept.set(plugin.jsPsych, new Set());
  placesKept.get(plugin.jsPsych).add(key);
  return {
    jatos: null,
    read: () => {
      try {
        return JSON.parse(storage.getItem(key) ?? "null");
      } catch {
        return null;
      }
    },
    write: (kept) => {
      try {
        storage.setItem(key, JSON.stringify(kept));
        return Promise.resolve(true);
      } catch {
        return Promise.resolve(false);
      }
    },
    forget: () => storage.removeItem(key),
  };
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

  /**
   * jsPsych's simulation (src/simulate.js). "data-only": the trial's boards laid out by the game's
   * own code and played by drawn presses, no page loaded; "visual": the trial as it runs, the game
   * clicked through the page. simulation_options.settings changes the drawn presses' distribution
   * (SIMULATION_DEFAULTS), simulation_options.data goes over the last board's row.
   */
  simulate(trial, simulation_mode, simulation_options, load_callback) {
    if (simulation_mode === "visual") {
      simulateVisual({ jsPsych: this.jsPsych, options: simulation_options, runTrial: () => this.trial(this.jsPsych.getDisplayElement(), trial) });
      load_callback();
      return;
    }
    load_callback();
    const collector = new BoardCollector();
    if (!collected.has(this.jsPsych)) collected.set(this.jsPsych, []);
    collected.get(this.jsPsych).push(collector);
    const finish = (boards, extra) => {
      const jsPsychColumns = {
        trial_type: info.name,
        trial_index: this.jsPsych.getProgress().current_trial_global,
        plugin_version: VERSION,
        ...(trial.data && typeof trial.data === "object" ? trial.data : {}),
        ...(this.jsPsych.data.dataProperties ?? {}),
      };
      const time_elapsed = this.jsPsych.getTotalTime();
      boards.slice(0, -1).forEach((row) => this.jsPsych.data.get().push({ ...row, ...jsPsychColumns, time_elapsed }));
      this.jsPsych.finishTrial({ ...(boards.length ? boards[boards.length - 1] : {}), ...extra });
    };
    simulateDataOnly({ jsPsych: this.jsPsych, trial, options: simulation_options, protocol: studyProtocol(trial), collector, finish });
  }

  /**
   * The study is over (call it in on_finish when its timeline does not play the protocol's last
   * board): outside JATOS, the participant's place this jsPsych instance kept in the study page's
   * localStorage goes, so that the browser keeps nothing of the participant.
   */
  static studyEnded(jsPsych) {
    for (const key of placesKept.get(jsPsych) ?? []) {
      try {
        globalThis.localStorage.removeItem(key);
      } catch {
        // storage unavailable: nothing was kept there
      }
    }
    placesKept.delete(jsPsych);
    carried.delete(jsPsych);
  }

  /** Settles once everything this jsPsych instance's trials handed to JATOS has been answered. */
  static sent(jsPsych) {
    return sending.get(jsPsych) ?? Promise.resolve();
  }

  // One call to JATOS after those before it; a failed one is said (and counted) and the next still goes.
  toJatos(call) {
    const next = (sending.get(this.jsPsych) ?? Promise.resolve())
      .then(call)
      .catch((e) => {
        failures.set(this.jsPsych, (failures.get(this.jsPsych) ?? 0) + 1);
        console.warn(`zorvandeliskas: JATOS: ${e?.message ?? e}`);
      });
    sending.set(this.jsPsych, next);
    return next;
  }

  // Settles true once what was handed to JATOS so far has been answered, none of it refused.
  allSent() {
    const before = failures.get(this.jsPsych) ?? 0;
    return ZorvandeliskasPlugin.sent(this.jsPsych).then(() => (failures.get(this.jsPsych) ?? 0) === before && before === 0);
  }

  // What the participant's place kept of the game when this page loaded, and what it holds now.
  keptInSession(store) {
    if (!carried.has(this.jsPsych)) {
      const kept = store.read();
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

  keepInSession(store, kept) {
    return store.write(kept);
  }

  // A board's data row, with the trial's jsPsych columns, the moment it ends: into jsPsych's
  // data, and under JATOS to the server with the tables as they now stand; elsewhere its history
  // row where a reload finds it. `kept()` is called once it is kept so (at once without either).
  boardEnded(row, trial, store, kept) {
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
    const jatos = store?.jatos;
    if (jatos) {
      const line = JSON.stringify(data) + "\n";
      const place = this.keptInSession(store);
      // The history as the study session keeps it: the boards from before a reload too.
      const files = ZorvandeliskasPlugin.resultFiles(this.jsPsych)
        .map((f) => (f.name === HISTORY_FILE ? { ...f, text: place.history } : f));
      this.toJatos(() => jatos.appendResultData(line));
      for (const file of files) this.toJatos(() => jatos.uploadResultFile(file.text, file.name));
      this.keepInSession(store, place);
      this.allSent().then((ok) => ok && kept());
    } else if (store) {
      this.keepInSession(store, this.keptInSession(store)).then((ok) => ok && kept());
    } else {
      kept();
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
    const store = placeKept(trial, this);
    const key = trialKey(this.jsPsych.getProgress().current_trial_global, protocol);
    let history = "";
    if (store) {
      const kept = this.keptInSession(store);
      // Played to its end before the page was reloaded: its rows were kept then.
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
    frame.style.cssText = frameStyle();
    display_element.innerHTML = "";
    display_element.appendChild(frame);

    const boards = [];  // data rows, one per board ended, each in jsPsych's data since it ended
    let done = false;
    let letGo = null;  // resolves when the page says it let go of everything it handed over

    // The page keeps its journal of the boards until the study keeps them: then it may go. With
    // `all`, settles once the page says so (or after TAKEN_WAIT_MS).
    const taken = (count, all) => {
      if (!frame.contentWindow) return Promise.resolve();
      const answered = all ? new Promise((resolve) => {
        letGo = resolve;
        setTimeout(resolve, TAKEN_WAIT_MS);
      }) : Promise.resolve();
      frame.contentWindow.postMessage({ type: MESSAGE + "taken", boards: count, all }, url.origin);
      return answered;
    };

    {
      const finish = async (extra) => {
        if (done) return;
        done = true;
        if (store) {
          const kept = this.keptInSession(store);
          this.keepInSession(store, { ...kept, done: [...kept.done, key] });
          carried.get(this.jsPsych).done.push(key);
        }
        // Everything this trial's page handed over is kept: its journals go before the page
        // (waited for only when it handed over a board: without one it holds no board's journal).
        const keptAll = store?.jatos ? await this.allSent() : true;
        if (keptAll) {
          const answered = taken(boards.length, true);
          if (boards.length) await answered;
        }
        // The protocol's last board played: the run is over and nothing is left to go on with.
        if (store && !store.jatos && protocol.whole && protocol.lastTrial === protocol.total) {
          store.forget();
          carried.delete(this.jsPsych);
        }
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
        this.jsPsych.finishTrial({ ...(at >= 0 ? last : {}), ...extra });
      };

      const onMessage = (e) => {
        if (e.source !== frame.contentWindow || e.origin !== url.origin) return;
        const m = e.data;
        if (!m || typeof m.type !== "string" || !m.type.startsWith(MESSAGE)) return;
        const kind = m.type.slice(MESSAGE.length);
        if (kind === "ready") {
          frame.contentWindow.postMessage(
            { type: MESSAGE + "start", protocol: protocol.text, blocks: protocol.blocks, history, resume: trial.resume },
            url.origin,
          );
          frame.focus();
        } else if (kind === "rows" && Array.isArray(m.tables)) {
          for (const row of collector.add(m.tables)) {
            const count = boards.length + 1;
            boards.push(this.boardEnded(row, trial, store, () => !done && taken(count, false)));
          }
          // The last trial's board ends the trial (a run that went on after a reload plays fewer
          // boards). With the graphs on, the last board's graphs come after its row: the
          // program's end closes the trial then.
          const last = boards.length >= protocol.boards || boards.some((b) => b.trial === protocol.lastTrial);
          if (last && !protocol.graphs) finish({});
        } else if (kind === "forgotten") {
          if (m.all === true && letGo) letGo();
        } else if (kind === "ended") {
          finish(m.code === 0 || boards.length ? {} : { error: m.message || `the game ended with status ${m.code}` });
        }
      };
      window.addEventListener("message", onMessage);
    }
  }
}

export default ZorvandeliskasPlugin;
