// The program's results rows, as the game page hands them on, turned into one data object per
// board: the board row's columns flat, its presses and its button rectangles as arrays of
// objects. Nothing is computed here that the program did not write.
import Papa from "papaparse";

export const HISTORY_FILE = "rezultatai.csv";
export const PRESS_LOG_FILE = "paspaudimai.csv";
export const BOARD_FILE = "lentos.csv";
export const PATH_FILE = "kelias.csv";

// Columns that hold numbers (an empty field is null); every other column stays text, as a
// session id of digits alone or the number under the pointer ("menu" too) must. A whole number
// stays a whole number; a seed past 2^53 (JavaScript's exact integers) stays its digits, as text.
const NUMBER_COLUMNS = {
  [HISTORY_FILE]: /^(level|total_seconds|wrong_presses|ms_\d+|seed|found|block|trial|attempt|order|practice|onset_ms)$/,
  [PRESS_LOG_FILE]: /^(ms|ms_end|x|y|sought|clock_s)$/,
  [BOARD_FILE]: /^(number|x1|y1|x2|y2)$/,
  [PATH_FILE]: /^(ms|x|y)$/,
};
// Repeated on every press and rectangle; the board's own row has them once.
const JOIN_COLUMNS = ["participant", "session", "board"];

function typed(table, row) {
  const numeric = NUMBER_COLUMNS[table];
  const out = {};
  for (const [name, value] of Object.entries(row)) {
    if (numeric && numeric.test(name)) {
      const n = value === "" ? null : Number(value);
      const exact = n === null || (Number.isFinite(n) && (!Number.isInteger(n) || Number.isSafeInteger(n)));
      out[name] = exact ? n : value;
    } else {
      out[name] = value;
    }
  }
  return out;
}

function withoutJoinColumns(row) {
  const out = { ...row };
  for (const name of JOIN_COLUMNS) delete out[name];
  return out;
}

// Rows of one table: its header line and its rows, CSV (RFC 4180) with CRLF.
export function parseRows(header, rows) {
  const parsed = Papa.parse(header + rows, { header: true, skipEmptyLines: true });
  return parsed.data;
}

// Collects the rows of one program run, board by board, and keeps each table's text whole for
// the files a study server may take (the same files the desktop writes).
export class BoardCollector {
  constructor() {
    this.rectangles = new Map();  // board id -> rectangle objects
    this.presses = new Map();     // board id -> press objects
    this.files = new Map();       // table -> {header, rows}
  }

  keepText(table, header, rows) {
    const file = this.files.get(table) ?? { header, rows: "" };
    file.rows += rows;
    this.files.set(table, file);
  }

  // One write of the program: the tables it wrote together (a board's rectangles when it is
  // built; each press as it is made; its pointer path and its row when it ends). Returns the
  // boards that ended in it.
  add(tables) {
    const ended = [];
    for (const { table, header, rows } of tables) {
      this.keepText(table, header, rows);
      // The pointer's path goes to the files only: thousands of readings a board.
      if (table === PATH_FILE) continue;
      const objects = parseRows(header, rows).map((row) => typed(table, row));
      if (table === BOARD_FILE || table === PRESS_LOG_FILE) {
        const into = table === BOARD_FILE ? this.rectangles : this.presses;
        for (const row of objects) {
          if (!into.has(row.board)) into.set(row.board, []);
          into.get(row.board).push(withoutJoinColumns(row));
        }
      } else if (table === HISTORY_FILE) {
        ended.push(...objects);
      }
    }
    return ended.map((row) => {
      const data = { ...row, presses: this.presses.get(row.board) ?? [], rectangles: this.rectangles.get(row.board) ?? [] };
      this.presses.delete(row.board);
      this.rectangles.delete(row.board);
      return data;
    });
  }
}

// Each table's whole text, header first, named as the desktop names the files.
export function resultFiles(collectors) {
  const merged = new Map();
  for (const collector of collectors) {
    for (const [table, { header, rows }] of collector.files) {
      const file = merged.get(table) ?? { header, rows: "" };
      file.rows += rows;
      merged.set(table, file);
    }
  }
  return [HISTORY_FILE, PRESS_LOG_FILE, BOARD_FILE, PATH_FILE]
    .filter((name) => merged.has(name))
    .map((name) => ({ name, text: merged.get(name).header + merged.get(name).rows }));
}
