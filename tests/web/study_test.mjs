// Runs the demo study (jsPsych from npm, the game as its trials) in headless Chromium as a
// participant would: the instructions by a key, the practice board and the two test boards by
// clicks on their numbers, the thank-you by a key. Then it reads the CSV that jsPsych saves and
// checks one row per board with the board row's columns, the presses made, the 100 rectangles
// and jsPsych's own columns; each board's block, trial and protocol_sha256 must be what the
// desktop program's plan of the same protocol says. Then the study as JATOS runs it, against a
// stand-in for JATOS's jatos.js that posts every call to this test's server, which records them
// (no JATOS runs here): each board's row and the tables reach the server as the board ends, the
// end adds nothing twice; a participant who closes the tab after board 2 of 3 has left boards 1
// and 2 on the server, once each, and reloaded goes on in the test block (the practice trial,
// ended before, is not played again).
//
//   node study_test.mjs --study DIR --plan FILE [--resumes 0|1] [--shots DIR] [--save-csv FILE]
//
// --study is the built demo (scripts/build_study.sh's demo/); --plan is what
// `zorvandeliskas --check-protocol DIR/protocol.json` prints; --resumes 1: the program resumes a
// protocol run that stopped (its --help names --resume); --save-csv keeps the CSV jsPsych saved.
import { chromium } from 'playwright-core';
import Papa from 'papaparse';
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { extname, join, resolve } from 'node:path';
import { storedText } from './harness.mjs';

const WIDTH = 640;
const HEIGHT = 480;
const CLICK_HOLD_MS = 100;
// The board's buttons are drawn one after another once its rectangles are written.
const BOARD_DRAWN_MS = 1500;
const CHROMIUM_ARGS = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync'];
const MIME = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.webmanifest': 'application/manifest+json', '.png': 'image/png' };
// The demo's boards: block label, seed, practice.
const BOARDS = [['Praktika', 11, 1], ['Testas', 21, 0], ['Testas', 22, 0]];
// Where the study is served under the stand-in for JATOS: the same files, and jatos.js beside them.
const UNDER_JATOS = '/jatos/';
const HISTORY_HEADER_START = 'started,level,layout,total_seconds,wrong_presses,hint_numbers,ms_1,';

function options() {
  const args = process.argv.slice(2);
  const o = { shots: 'study-test-shots' };
  for (let i = 0; i < args.length; i += 2) {
    const name = args[i].replace(/^--/, '');
    if (!(name in { study: 1, plan: 1, shots: 1, 'save-csv': 1, resumes: 1 }) || i + 1 >= args.length) {
      throw new Error('usage: node study_test.mjs --study DIR --plan FILE [--resumes 0|1] [--shots DIR] [--save-csv FILE]');
    }
    o[name] = args[i + 1];
  }
  if (!o.study || !o.plan) throw new Error('--study and --plan are needed');
  return o;
}

// The desktop's plan of the protocol: its sha256 and, per trial, its block and label.
function desktopPlan(text) {
  const sha = /\(sha256 ([0-9a-f]{64})\)/.exec(text)?.[1];
  const trials = text.split('\n').map((l) => /^\s*(\d+)\s+(\d+)\s+(\S+)\s+\d+\s+\S+\s+(\d+)/.exec(l)).filter(Boolean)
    .map(([, trial, block, label, seed]) => ({ trial, block, label, seed }));
  if (!sha || trials.length !== BOARDS.length) throw new Error(`the plan is not the demo's:\n${text}`);
  return { sha, trials };
}

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
}

// The stand-in for JATOS's jatos.js, served beside the study under UNDER_JATOS: the documented
// calls a study makes, each posted to this server, which records it (see `server` below).
const JATOS_STAND_IN = `// A stand-in for JATOS's jatos.js: every call is posted to the test's server, which records it.
(function () {
  function post(call, args) {
    return fetch('stand-in/' + call, { method: 'POST', body: JSON.stringify(args) })
      .then(function (r) { if (!r.ok) throw new Error('stand-in: ' + r.status); return r.json(); });
  }
  window.jatos = {
    workerId: 42,
    studySessionData: {},
    onLoad: function (run) {
      post('onLoad', []).then(function (s) { window.jatos.studySessionData = s.studySessionData; run(); });
    },
    appendResultData: function (data) { return post('appendResultData', [String(data)]); },
    submitResultData: function (data) { return post('submitResultData', [String(data)]); },
    uploadResultFile: function (obj, filename) {
      return post('uploadResultFile', [typeof obj === 'string' ? obj : JSON.stringify(obj), filename]);
    },
    setStudySessionData: function (data) {
      window.jatos.studySessionData = data;
      return post('setStudySessionData', [data]);
    },
    endStudy: function () { return post('endStudy', Array.prototype.slice.call(arguments, 0, 2)); },
  };
})();
`;

// What reached the stand-in's server: every call in order, the study session's data as JATOS
// keeps it across a reload, and the result files by name (a later upload replaces the earlier).
const jatosServer = { calls: [], studySessionData: {}, files: new Map() };
function resetJatosServer() {
  jatosServer.calls = [];
  jatosServer.studySessionData = {};
  jatosServer.files = new Map();
}

function standIn(call, args, res) {
  jatosServer.calls.push([call, ...args]);
  if (call === 'setStudySessionData') jatosServer.studySessionData = args[0];
  if (call === 'uploadResultFile') jatosServer.files.set(args[1], args[0]);
  res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify({ studySessionData: jatosServer.studySessionData }));
}

// Serves the study's folder on a free port of 127.0.0.1 (jatos.js is not there: a 404), and the
// same folder under UNDER_JATOS with the stand-in.
function serve(dir) {
  const root = resolve(dir);
  const server = createServer((req, res) => {
    let path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    if (path.startsWith(UNDER_JATOS)) {
      path = '/' + path.slice(UNDER_JATOS.length);
      if (path === '/jatos.js') return res.writeHead(200, { 'Content-Type': 'text/javascript' }).end(JATOS_STAND_IN);
      if (path.startsWith('/stand-in/') && req.method === 'POST') {
        const chunks = [];
        req.on('data', (c) => chunks.push(c));
        req.on('end', () => standIn(path.slice('/stand-in/'.length), JSON.parse(Buffer.concat(chunks).toString('utf8')), res));
        return;
      }
    }
    const file = resolve(join(root, path === '/' ? 'index.html' : path));
    if (!file.startsWith(root + '/')) return res.writeHead(403).end();
    let body;
    try {
      body = readFileSync(file);
    } catch {
      return res.writeHead(404).end();
    }
    res.writeHead(200, { 'Content-Type': MIME[extname(file)] ?? 'application/octet-stream' }).end(body);
  });
  return new Promise((ok) => server.listen(0, '127.0.0.1', () => ok(server)));
}

async function waitFor(what, timeoutMs, probe) {
  const start = Date.now();
  for (;;) {
    const v = await probe();
    if (v) return v;
    if (Date.now() - start > timeoutMs) throw new Error(`${what} within ${timeoutMs / 1000} s`);
    await new Promise((ok) => setTimeout(ok, 50));
  }
}

// The study's page keeps every message the game's frame sends it, with the time it came.
function recordMessages() {
  window.zvMessages = [];
  window.addEventListener('message', (e) => {
    if (e.data && typeof e.data.type === 'string' && e.data.type.startsWith('zorvandeliskas:'))
      window.zvMessages.push({ at: performance.now(), ...e.data });
  });
}

async function messages(page) { return page.evaluate(() => window.zvMessages); }

// The rectangles of the board the frame built last, once it is drawn, with when it was told.
async function nextBoard(page, seen) {
  const built = await waitFor('no board built', 30_000, async () => {
    const rects = (await messages(page)).flatMap((m) => (m.type === 'zorvandeliskas:rows' ? m.tables.map((t) => ({ at: m.at, ...t })) : []))
      .filter((t) => t.table === 'lentos.csv');
    return rects.length > seen ? rects[seen] : null;
  });
  await page.waitForTimeout(BOARD_DRAWN_MS);
  const rows = Papa.parse(built.header + built.rows, { header: true, skipEmptyLines: true }).data;
  return { at: built.at, board: rows[0].board, rects: rows.map((r) => ({ n: Number(r.number), x1: +r.x1, y1: +r.y1, x2: +r.x2, y2: +r.y2 })) };
}

async function clickScreenPixel(page, x, y) {
  const box = await page.frameLocator('iframe').locator('#zv-screen').boundingBox();
  if (!box) throw new Error('the game is not on the page');
  await page.mouse.click(box.x + (x + 0.5) * box.width / WIDTH, box.y + (y + 0.5) * box.height / HEIGHT, { delay: CLICK_HOLD_MS });
}

async function clickNumber(page, board, n) {
  const r = board.rects.find((b) => b.n === n);
  await clickScreenPixel(page, Math.floor((r.x1 + r.x2) / 2), Math.floor((r.y1 + r.y2) / 2));
}

async function frameGone(page) {
  await waitFor('the game stays after its trial', 30_000, async () => (await page.locator('iframe').count()) === 0);
}

// A jsPsych screen that waits for a key: its text shown, then the key.
async function pressThrough(page, words) {
  await page.getByText(words).waitFor({ timeout: 30_000 });
  await page.keyboard.press('Space');
}

function parseCsv(text) {
  return Papa.parse(text, { header: true, skipEmptyLines: true }).data;
}

// The whole demo by clicks: every board completed, 100 clicks each.
async function playByClicks(page, log) {
  const clicks = [];
  const starts = [];
  await pressThrough(page, 'Pirma lenta praktikai');
  const trialStart = [await page.evaluate(() => performance.now())];
  let board = await nextBoard(page, 0);
  starts.push(board.at - trialStart[0]);
  if (!(await page.frameLocator('iframe').locator('#zv-results').isHidden())) throw new Error("the page's own tools show in the study");
  for (let b = 0; b < 3; ++b) {
    if (b === 1) {
      await frameGone(page);
      await pressThrough(page, 'Dabar dvi tikros lentos');
      trialStart.push(await page.evaluate(() => performance.now()));
    }
    if (b > 0) board = await nextBoard(page, b);
    if (b === 1) starts.push(board.at - trialStart[1]);
    for (let n = 1; n <= 100; ++n) await clickNumber(page, board, n);
    clicks.push({ board: board.board, rects: board.rects, count: 100 });
  }
  await frameGone(page);
  log(`from a trial's start to its board's rectangles: ${starts.map((ms) => Math.round(ms) + ' ms').join(', ')}`);
  return clicks;
}

function checkBoardRows(rows, clicks, participant, o, problems) {
  const boards = rows.filter((r) => r.trial_type === 'zorvandeliskas');
  if (boards.length !== 3) return problems.push(`${boards.length} board rows, not 3`);
  boards.forEach((r, i) => {
    const [label, seed, practice] = BOARDS[i];
    const desktop = o.plan.trials[i];
    const want = {
      level: '1', layout: 'spiral', seed: String(seed), outcome: 'completed', found: '100', participant,
      protocol: 'demo', block: desktop.block, block_label: desktop.label, trial: desktop.trial,
      practice: String(practice), board: clicks[i].board, backend: 'page', protocol_sha256: o.plan.sha,
    };
    if (desktop.label !== label || desktop.seed !== String(seed)) problems.push(`the desktop's trial ${i + 1} is ${JSON.stringify(desktop)}`);
    for (const [k, v] of Object.entries(want)) if (r[k] !== v) problems.push(`board ${i + 1}: ${k} is ${JSON.stringify(r[k])}, not ${JSON.stringify(v)}`);
    if (r.error) problems.push(`board ${i + 1}: error ${r.error}`);
    if (!/^[0-9a-f]{32}$/.test(r.session) || r.board !== `${r.session}-${i === 2 ? 2 : 1}`) problems.push(`board ${i + 1}: session ${r.session}, board ${r.board}`);
    for (let n = 1; n <= 100; ++n) if (!(Number(r[`ms_${n}`]) > 0)) problems.push(`board ${i + 1}: ms_${n} is ${r[`ms_${n}`]}`);
    if (!(Number(r.total_seconds) > 0)) problems.push(`board ${i + 1}: total_seconds ${r.total_seconds}`);
    if (r.wrong_presses !== '0') problems.push(`board ${i + 1}: wrong_presses ${r.wrong_presses}`);
    // jsPsych's own columns.
    if (!(Number(r.time_elapsed) > 0) || r.trial_index === '' || r.plugin_version !== '0.1.0') {
      problems.push(`board ${i + 1}: jsPsych's columns ${r.trial_index}, ${r.time_elapsed}, ${r.plugin_version}`);
    }

    const presses = JSON.parse(r.presses).filter((p) => p.event === 'press');
    const rects = JSON.parse(r.rectangles);
    if (presses.length !== clicks[i].count) problems.push(`board ${i + 1}: ${presses.length} presses for ${clicks[i].count} clicks`);
    if (!presses.every((p, k) => p.device === 'mouse' && p.result === 'found' && p.sought === k + 1 && p.under === String(k + 1))) {
      problems.push(`board ${i + 1}: the presses are not the clicks on 1 to 100`);
    }
    if (rects.length !== 100) problems.push(`board ${i + 1}: ${rects.length} rectangles`);
    const same = rects.every((b) => {
      const c = clicks[i].rects.find((x) => x.n === b.number);
      return c && c.x1 === b.x1 && c.y1 === b.y1 && c.x2 === b.x2 && c.y2 === b.y2;
    });
    if (!same) problems.push(`board ${i + 1}: the rectangles are not the board's`);
    const inside = presses.every((p) => {
      const b = rects.find((x) => x.number === p.sought);
      return p.x > b.x1 && p.x < b.x2 && p.y > b.y1 && p.y < b.y2;
    });
    if (!inside) problems.push(`board ${i + 1}: a press lies outside its number's rectangle`);
  });
  if (new Set(boards.map((r) => r.session)).size !== 2) problems.push('the two trials are not two runs of the program');
  const keys = rows.filter((r) => r.trial_type === 'html-keyboard-response');
  if (keys.length !== 3 || !keys.every((r) => r.response === ' ' && Number(r.rt) > 0)) problems.push('the three key screens are not in the data');
}

async function checkLocalSave(browser, o, log, problems) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 960 }, acceptDownloads: true });
  const page = await context.newPage();
  watch(page, problems);
  await page.addInitScript(recordMessages);
  await page.goto(`${o.url}index.html?participant=P-07`);
  const clicks = await playByClicks(page, log);
  const download = page.waitForEvent('download');
  await pressThrough(page, 'Aciu! Testas baigtas.');
  const file = await download;
  if (file.suggestedFilename() !== 'zorvandeliskas-demo.csv') problems.push(`the saved file is ${file.suggestedFilename()}`);
  const text = readFileSync(await file.path(), 'utf8');
  if (o['save-csv']) writeFileSync(o['save-csv'], text);
  checkBoardRows(parseCsv(text), clicks, 'P-07', o, problems);
  log(`localSave: ${parseCsv(text).length} rows, 3 of them boards`);
  await context.close();
}

// The calls that reached the stand-in, named (a file by its name).
const callNames = () => jatosServer.calls.map((c) => (c[0] === 'uploadResultFile' ? `${c[0]} ${c[2]}` : c[0]));
const TABLE_UPLOADS = ['rezultatai.csv', 'paspaudimai.csv', 'lentos.csv', 'kelias.csv'].map((n) => `uploadResultFile ${n}`);
// What the plugin sends as a board ends: its row, the four tables, the study session's game part.
const BOARD_CALLS = ['appendResultData', ...TABLE_UPLOADS, 'setStudySessionData'];
// The rows appended to the result data, one JSON line each, in order.
const appendedRows = () => jatosServer.calls.filter((c) => c[0] === 'appendResultData').flatMap((c) => c[1].split('\n'))
  .filter((l) => l.length).map((l) => JSON.parse(l));
const appendedBoards = () => appendedRows().filter((r) => r.trial_type === 'zorvandeliskas' && r.board).map((r) => r.board);

// Whether the board's row reached the server, and after it the tables and the study session.
function boardSent(id) {
  const at = jatosServer.calls.findIndex((c) => c[0] === 'appendResultData' && c[1].split('\n').some((l) => l && JSON.parse(l).board === id));
  return at >= 0 && callNames().slice(at, at + BOARD_CALLS.length).join() === BOARD_CALLS.join();
}

// Board b of the demo under the stand-in: a click on number 1 and K (the keyboard is the game's
// during its trial, the study's after it); the key screens before it. Returns the board's id.
async function playBoardUnderJatos(page, b) {
  if (b === 0) await pressThrough(page, 'Pirma lenta praktikai');
  if (b === 1) {
    await frameGone(page);
    await pressThrough(page, 'Dabar dvi tikros lentos');
  }
  const board = await nextBoard(page, b);
  await clickNumber(page, board, 1);
  await page.keyboard.press('k');
  return board.board;
}

// Under JATOS: the whole demo, then what reached the stand-in.
async function checkJatosPath(browser, o, log, problems) {
  resetJatosServer();
  const context = await browser.newContext({ viewport: { width: 1280, height: 960 } });
  const page = await context.newPage();
  watch(page, problems);
  await page.addInitScript(recordMessages);
  await page.goto(`${o.url}${UNDER_JATOS.slice(1)}index.html`);
  const boardIds = [];
  for (let b = 0; b < 3; ++b) {
    boardIds.push(await playBoardUnderJatos(page, b));
    // Each board's row and the tables reach the server as it ends; then the browser keeps
    // nothing of it (its journal goes once the server has it).
    await waitFor(`board ${b + 1}'s row and tables on the server`, 15_000, async () => boardSent(boardIds[b]));
    await waitFor(`board ${b + 1} stays in the browser once the server has it`, 10_000, async () =>
      !(await storedText(page)).includes(boardIds[b]));
  }
  await frameGone(page);
  await pressThrough(page, 'Aciu! Testas baigtas.');
  await waitFor('the study did not end', 15_000, async () => callNames().at(-1) === 'endStudy');
  const names = callNames();
  // The key screens' rows by the study; the boards' by the plugin with the tables and the study
  // session after each, and the session once more as each trial ends.
  const want = ['onLoad', 'appendResultData', ...BOARD_CALLS, 'setStudySessionData', 'appendResultData',
    ...BOARD_CALLS, ...BOARD_CALLS, 'setStudySessionData', 'appendResultData', 'endStudy'];
  if (JSON.stringify(names) !== JSON.stringify(want)) problems.push(`jatos calls: ${names.join(', ')}`);
  if (jatosServer.calls.at(-1).length !== 1) problems.push('endStudy sent data again');
  const rows = appendedRows();
  if (JSON.stringify(rows.map((r) => r.trial_type)) !== JSON.stringify(['html-keyboard-response', 'zorvandeliskas',
    'html-keyboard-response', 'zorvandeliskas', 'zorvandeliskas', 'html-keyboard-response'])) {
    problems.push(`the result data's rows: ${rows.map((r) => r.trial_type).join(', ')}`);
  }
  const boards = rows.filter((r) => r.trial_type === 'zorvandeliskas');
  if (JSON.stringify(boards.map((r) => [r.board, r.outcome, r.found, r.participant, r.block, r.trial])) !==
      JSON.stringify(boardIds.map((id, i) => [id, 'ended', 1, '42', Number(o.plan.trials[i].block), Number(o.plan.trials[i].trial)]))) {
    problems.push(`the boards appended: ${JSON.stringify(boards.map((r) => [r.board, r.outcome, r.found, r.participant, r.block, r.trial]))}`);
  }
  const file = (name) => jatosServer.files.get(name) ?? '';
  const history = parseCsv(file('rezultatai.csv'));
  if (!file('rezultatai.csv').startsWith(HISTORY_HEADER_START) || history.map((r) => r.board).join() !== boardIds.join()) {
    problems.push('rezultatai.csv is not the three boards under the history header');
  }
  if (parseCsv(file('paspaudimai.csv')).filter((r) => r.event === 'press').length !== 3) problems.push('paspaudimai.csv does not hold the three presses');
  if (parseCsv(file('lentos.csv')).length !== 300) problems.push('lentos.csv does not hold 300 rectangles');
  if (!/\r\n$/.test(file('lentos.csv'))) problems.push('the tables are not the files the desktop writes (CRLF)');
  const path = parseCsv(file('kelias.csv'));
  if (!path.length || path.some((r) => !boardIds.includes(r.board))) problems.push(`kelias.csv holds ${path.length} readings, not only of the three boards`);
  const left = (await storedText(page)).split('\n').filter((l) => /zorvandeliskas/.test(l));
  if (left.length) problems.push(`under JATOS, after the study the browser keeps: ${left.join(' | ').slice(0, 300)}`);
  log(`JATOS stand-in: ${names.join(', ')}`);
  await context.close();
}

// Under JATOS, the tab closed after board 2 of 3 (or, midBoard, during board 3): boards 1 and 2
// are on the server, once each; reloaded, the study goes on in the test block.
async function checkTabClosedUnderJatos(browser, o, log, problems, midBoard) {
  resetJatosServer();
  const context = await browser.newContext({ viewport: { width: 1280, height: 960 } });
  const page = await context.newPage();
  watch(page, problems);
  await page.addInitScript(recordMessages);
  await page.goto(`${o.url}${UNDER_JATOS.slice(1)}index.html`);
  const boardIds = [await playBoardUnderJatos(page, 0), await playBoardUnderJatos(page, 1)];
  // Board 2 is the first of its trial's two: its row went as it ended, not at the trial's end.
  await waitFor("board 2's row and tables on the server", 15_000, async () => boardSent(boardIds[1]));
  if (midBoard) {
    // Board 3 under way: a find made, the board's journal in the page's storage, then the tab goes.
    const board = await nextBoard(page, 2);
    await clickNumber(page, board, 1);
    await waitFor("board 3's press", 10_000, async () => (await messages(page)).some((m) => m.type === 'zorvandeliskas:rows' &&
      m.tables.some((t) => t.table === 'paspaudimai.csv' && t.rows.includes(board.board))));
    await page.waitForTimeout(1000);
  }
  await page.close();
  const boards = appendedBoards();
  if (JSON.stringify(boards) !== JSON.stringify(boardIds)) problems.push(`after the tab closed, the boards on the server: ${boards.join(', ')}`);
  const history = parseCsv(jatosServer.files.get('rezultatai.csv')).map((r) => r.board);
  if (JSON.stringify(history) !== JSON.stringify(boardIds)) problems.push(`after the tab closed, rezultatai.csv holds ${history.join(', ')}`);
  const presses = parseCsv(jatosServer.files.get('paspaudimai.csv')).filter((r) => r.event === 'press').map((r) => r.board);
  if (JSON.stringify(presses) !== JSON.stringify(boardIds)) problems.push(`after the tab closed, the presses on the server: ${presses.join(', ')}`);
  if (parseCsv(jatosServer.files.get('lentos.csv')).length < 200) problems.push("lentos.csv on the server lacks the two boards' rectangles");
  const when = midBoard ? 'during board 3' : 'after board 2';
  log(`tab closed ${when}: the server holds ${boards.length} board rows, rezultatai.csv ${history.length} boards`);

  // Reloaded: the practice trial, ended before, is not played again; the test trial is, given
  // the boards kept in the study session, and the run goes on where it stood.
  const again = await context.newPage();
  watch(again, problems);
  await again.addInitScript(recordMessages);
  await again.goto(`${o.url}${UNDER_JATOS.slice(1)}index.html`);
  await pressThrough(again, 'Pirma lenta praktikai');
  await pressThrough(again, 'Dabar dvi tikros lentos');
  const after = [];
  for (let b = 0; ; ++b) {
    const board = await nextBoard(again, b);
    await clickNumber(again, board, 1);
    await again.keyboard.press('k');
    await waitFor('the board after the reload on the server', 15_000, async () => boardSent(board.board));
    const row = appendedRows().find((r) => r.board === board.board);
    after.push(row);
    if (row.trial === 3) break;
  }
  await frameGone(again);
  await pressThrough(again, 'Aciu! Testas baigtas.');
  await waitFor('the study did not end after the reload', 15_000, async () => callNames().at(-1) === 'endStudy');
  // The program goes on at the first trial without a finished board, where it resumes a run (a
  // board cut off is played again as attempt 2: its journal was in the page's storage); one
  // that does not plays the test block from its start.
  const wantTrials = o.resumes ? [3] : [2, 3];
  if (JSON.stringify(after.map((r) => r.trial)) !== JSON.stringify(wantTrials) || after.some((r) => r.block !== 2)) {
    problems.push(`after the reload the boards played are trials ${after.map((r) => `${r.block}/${r.trial}`).join(', ')}, not ${wantTrials}`);
  }
  if (o.resumes && after[0]?.attempt !== (midBoard ? 2 : 1)) problems.push(`after the reload trial 3 is attempt ${after[0]?.attempt}`);
  const skipped = appendedRows().filter((r) => r.skipped);
  if (skipped.length !== 1 || skipped[0].trial_type !== 'zorvandeliskas') problems.push(`after the reload the skipped trials: ${JSON.stringify(skipped)}`);
  const all = appendedBoards();
  if (new Set(all).size !== all.length || JSON.stringify(all.slice(0, 2)) !== JSON.stringify(boardIds)) {
    problems.push(`the boards on the server after the reload: ${all.join(', ')}`);
  }
  const uploaded = parseCsv(jatosServer.files.get('rezultatai.csv')).map((r) => r.board);
  if (JSON.stringify(uploaded) !== JSON.stringify(all)) problems.push(`after the reload rezultatai.csv holds ${uploaded.join(', ')}`);
  const session = jatosServer.studySessionData.zorvandeliskas;
  const kept = parseCsv(session?.history ?? '').map((r) => r.board);
  if (JSON.stringify(kept) !== JSON.stringify(all) || session.done.length !== 2) {
    problems.push(`the study session keeps boards ${kept.join(', ')} (the server ${all.join(', ')}) and ${session?.done?.length} trials done`);
  }
  log(`reloaded (closed ${when}): the practice trial skipped, then trials ${after.map((r) => `${r.trial} (attempt ${r.attempt})`).join(', ')}`);
  await context.close();
}

// Without JATOS, the tab closed during trial 2's board (a find made): reopened at the same
// address, the practice trial (ended before) is not played again and the participant is on trial
// 2's board again, attempt 2, then trial 3; a second participant on the same browser meanwhile
// goes on with nothing of the first. After the study the browser keeps nothing of either.
async function checkTabClosedWithoutJatos(browser, o, log, problems) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 960 }, acceptDownloads: true });
  const address = (code) => `${o.url}index.html?participant=${code}`;
  const open = async (code) => {
    const page = await context.newPage();
    watch(page, problems);
    await page.addInitScript(recordMessages);
    await page.goto(address(code));
    return page;
  };
  const boardRows = async (page) => (await messages(page)).flatMap((m) => (m.type === 'zorvandeliskas:rows' ? m.tables : []))
    .filter((t) => t.table === 'rezultatai.csv').flatMap((t) => parseCsv(t.header + t.rows));
  const playTo = async (page, seen) => {
    const board = await nextBoard(page, seen);
    await clickNumber(page, board, 1);
    await page.keyboard.press('k');
    await waitFor(`board ${board.board} has no row`, 15_000, async () => (await boardRows(page)).some((r) => r.board === board.board));
    return board;
  };
  let page = await open('P-08');
  await pressThrough(page, 'Pirma lenta praktikai');
  const first = await playTo(page, 0);
  await frameGone(page);
  await pressThrough(page, 'Dabar dvi tikros lentos');
  const cut = await nextBoard(page, 1);
  await clickNumber(page, cut, 1);
  await waitFor("trial 2's find in the browser's storage", 10_000, async () => (await storedText(page)).includes(cut.board));
  await page.close();

  // Another participant meanwhile: the practice board is theirs to play, and nothing of P-08 comes.
  const other = await open('P-09');
  await pressThrough(other, 'Pirma lenta praktikai');
  const theirs = await playTo(other, 0);
  const told = JSON.stringify(await messages(other));
  if (told.includes('P-08') || told.includes(first.board)) problems.push("the next participant's page was handed P-08's rows");
  const row = (await boardRows(other)).find((r) => r.board === theirs.board);
  if (row?.participant !== 'P-09' || row.trial !== '1' || row.attempt !== '1') problems.push(`P-09's first board: ${JSON.stringify(row)}`);
  await other.close();

  page = await open('P-08');
  await pressThrough(page, 'Pirma lenta praktikai');
  await pressThrough(page, 'Dabar dvi tikros lentos');
  const again = await playTo(page, 0);
  if (JSON.stringify(again.rects) !== JSON.stringify(cut.rects)) problems.push("after the reload the board is not trial 2's");
  await playTo(page, 1);
  await frameGone(page);
  const download = page.waitForEvent('download');
  await pressThrough(page, 'Aciu! Testas baigtas.');
  const rows = parseCsv(readFileSync(await (await download).path(), 'utf8')).filter((r) => r.trial_type === 'zorvandeliskas');
  const got = rows.map((r) => (r.skipped ? 'skipped' : `${r.participant} ${r.trial}/${r.attempt}`)).join(', ');
  if (got !== 'skipped, P-08 2/2, P-08 3/1') problems.push(`without JATOS, after the reload the trials are ${got}`);
  // The study is over: nothing of P-08 stays (P-09 left during the study: their place stays).
  const stored = await storedText(page);
  const kept = stored.split('\n').filter((l) => l.includes('P-08') || l.includes(cut.board) || l.includes(first.board));
  if (kept.length) problems.push(`after the study the browser keeps of P-08: ${kept.join(' | ').slice(0, 300)}`);
  if (!stored.includes('P-09')) problems.push("P-09, who left during the study, has no place kept in the browser");
  log(`without JATOS, the tab closed in trial 2's board and reopened: ${got}; afterwards the browser keeps nothing of P-08`);
  await context.close();
}

// The demo on touch screens: phones both ways and a tablet upright.
const TOUCH_SCREENS = [
  { width: 390, height: 844, phone: true, play: true }, { width: 844, height: 390, phone: true },
  { width: 820, height: 1180, targets: true },
];
const TOUCH_TARGET_PX = 24;

// Where the trial's frame and the game's screen lie, and the board's buttons as drawn there: the
// screen's share of the window, its smallest button side and how many are under TOUCH_TARGET_PX.
async function touchLayout(page, board) {
  const frame = await page.locator('iframe').boundingBox();
  const screen = await page.frameLocator('iframe').locator('#zv-screen').boundingBox();
  const view = page.viewportSize();
  const scale = screen.width / WIDTH;
  const sides = board.rects.map((r) => Math.min(r.x2 - r.x1, r.y2 - r.y1) * scale);
  return { frame, screen, share: (screen.width * screen.height) / (view.width * view.height),
    smallest: Math.min(...sides), under: sides.filter((s) => s < TOUCH_TARGET_PX).length };
}

const describe = (l) => `screen ${Math.round(l.screen.width)}x${Math.round(l.screen.height)} ` +
  `(${Math.round(l.share * 100)} % of the window), smallest button ${l.smallest.toFixed(1)} px, ${l.under} under ${TOUCH_TARGET_PX} px`;

async function tapScreenPixel(page, x, y) {
  const box = await page.frameLocator('iframe').locator('#zv-screen').boundingBox();
  await page.touchscreen.tap(box.x + (x + 0.5) * box.width / WIDTH, box.y + (y + 0.5) * box.height / HEIGHT);
}

// A participant with a touch screen only: the instructions go on by a tap on "Toliau", the trial's
// frame covers the window and the game's screen fills the frame's width or height, beside a key bar
// of the board's commands with the letter pad one tap away. On the phone held upright the whole
// practice board is played by taps, and the next screen reached by a tap.
async function checkTouchScreens(browser, o, log, problems) {
  const said = [];
  for (const size of TOUCH_SCREENS) {
    const at = `${size.width}x${size.height}`;
    const context = await browser.newContext({ viewport: { width: size.width, height: size.height }, hasTouch: true,
      isMobile: !!size.phone, deviceScaleFactor: size.phone ? 2 : 1 });
    const page = await context.newPage();
    watch(page, problems);
    await page.addInitScript(recordMessages);
    await page.goto(`${o.url}index.html?participant=T-01`);
    await page.getByText('Pirma lenta praktikai').waitFor({ timeout: 30_000 });
    await page.getByRole('button', { name: 'Toliau' }).tap();
    const board = await nextBoard(page, 0);
    const game = page.frameLocator('iframe');
    const l = await touchLayout(page, board);
    const view = page.viewportSize();
    if (l.frame.width < view.width - 1 || l.frame.height < view.height - 1) problems.push(`${at}: the trial's frame is ${l.frame.width}x${l.frame.height}`);
    if (l.screen.width < 0.9 * l.frame.width && l.screen.height < 0.9 * l.frame.height) {
      problems.push(`${at}: the game's screen is ${l.screen.width}x${l.screen.height} in a frame of ${l.frame.width}x${l.frame.height}`);
    }
    if (size.width === 390 && l.screen.width < 351) problems.push(`${at}: the game in the trial is ${l.screen.width} px wide`);
    // A tablet has room for every button at a finger's size (a phone has not: its smallest
    // buttons are 20 of the game's pixels, the whole screen at most 390 px tall).
    if (size.targets && l.under) problems.push(`${at}: ${l.under} buttons under ${TOUCH_TARGET_PX} px`);
    const commands = await game.locator('#zv-keys button:visible').evaluateAll((bs) => bs.map((b) => b.textContent.trim()));
    if (commands.join(' ') !== 'Esc K * M Ctrl+X ABC') problems.push(`${at}: the key bar shows ${commands.join(' ')}`);
    if (await game.locator('#zv-links').isVisible()) problems.push(`${at}: the page's links show in the trial`);
    // The letter pad opened, as the whole key bar was before it was made small, then closed.
    await game.locator('#zv-pad-toggle').tap();
    await page.waitForTimeout(300);
    const padded = await touchLayout(page, board);
    if (!(await game.locator('#zv-pad button[data-key="q"]').isVisible())) problems.push(`${at}: "ABC" opened no letter pad`);
    await game.locator('#zv-pad-toggle').tap();
    await page.waitForTimeout(300);
    if (await game.locator('#zv-pad').isVisible()) problems.push(`${at}: "ABC" did not close the letter pad`);
    said.push(`${at}: ${describe(l)}; with the letter pad open ${describe(padded)}`);
    if (size.play) {
      await page.screenshot({ path: join(o.shots, `study-touch-${at}.png`) });
      let fullscreen = null;
      for (const r of [...board.rects].sort((a, b) => a.n - b.n)) {
        await tapScreenPixel(page, Math.floor((r.x1 + r.x2) / 2), Math.floor((r.y1 + r.y2) / 2));
        // The first tap asks for fullscreen; a headless browser may refuse it, and the frame
        // covers the window either way.
        fullscreen ??= await page.frames().find((f) => /embed=1/.test(f.url()))?.evaluate(() => !!document.fullscreenElement);
      }
      await frameGone(page);
      await page.getByText('Dabar dvi tikros lentos').waitFor({ timeout: 30_000 });
      const row = (await page.evaluate(() => window.zvMessages)).flatMap((m) => (m.type === 'zorvandeliskas:rows' ? m.tables : []))
        .filter((t) => t.table === 'rezultatai.csv').map((t) => parseCsv(t.header + t.rows)[0])[0];
      if (row?.outcome !== 'completed' || row?.found !== '100' || row?.wrong_presses !== '0') {
        problems.push(`${at}: the board played by taps: ${JSON.stringify(row && [row.outcome, row.found, row.wrong_presses])}`);
      }
      await page.getByRole('button', { name: 'Toliau' }).tap();
      await nextBoard(page, 1);
      // The test block has no hint key: no letter pad either.
      const testKeys = await game.locator('#zv-keys button:visible').evaluateAll((bs) => bs.map((b) => b.textContent.trim()));
      if (testKeys.join(' ') !== 'Esc K * M Ctrl+X') problems.push(`${at}: without the hint key the key bar shows ${testKeys.join(' ')}`);
      said.push(`${at}: the practice board played by 100 taps (fullscreen after the first: ${fullscreen ? 'yes' : 'no'}), completed, ` +
        'the next screens gone on by taps, the test block (no hint key) without the letter pad');
    } else {
      await page.screenshot({ path: join(o.shots, `study-touch-${at}.png`) });
    }
    await context.close();
  }
  log(`touch screens: ${said.join('; ')}`);
}

function watch(page, problems) {
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('console', (m) => {
    const from = m.location().url || '';
    // jatos.js is JATOS's own; served without it, the page's request for it fails.
    if (m.type() === 'error' && !/favicon|jatos\.js/.test(m.text() + from)) problems.push(`console: ${m.text()}`);
  });
}

async function main() {
  const o = options();
  o.plan = desktopPlan(readFileSync(o.plan, 'utf8'));
  o.resumes = o.resumes === '1';
  const sha = createHash('sha256').update(readFileSync(join(o.study, 'protocol.json'))).digest('hex');
  if (sha !== o.plan.sha) throw new Error(`the study's protocol.json is not the file the plan was made of (${sha})`);
  const log = (text) => console.log(`study test: ${text}`);
  const server = await serve(o.study);
  o.url = `http://127.0.0.1:${server.address().port}/`;
  const browser = await chromium.launch({ executablePath: chromiumPath(), args: CHROMIUM_ARGS, timeout: 60_000 });
  const problems = [];
  let failed = null;
  try {
    await checkTouchScreens(browser, o, log, problems);
    await checkLocalSave(browser, o, log, problems);
    await checkJatosPath(browser, o, log, problems);
    await checkTabClosedUnderJatos(browser, o, log, problems, false);
    await checkTabClosedUnderJatos(browser, o, log, problems, true);
    if (o.resumes) await checkTabClosedWithoutJatos(browser, o, log, problems);
    if (problems.length) throw new Error(problems.join('\n'));
  } catch (e) {
    failed = e;
    mkdirSync(o.shots, { recursive: true });
    for (const [i, p] of browser.contexts().flatMap((c) => c.pages()).entries()) {
      await p.screenshot({ path: join(o.shots, `study-failure-${i}.png`) }).catch(() => {});
    }
    console.error(`study test: FAILED: ${failed.message}`);
  }
  await browser.close();
  server.close();
  server.closeAllConnections();
  console.log(failed ? '0 passed, 1 failed' : '1 passed, 0 failed');
  process.exit(failed ? 1 : 0);
}

main().catch((e) => {
  console.error(`study test: ${e.message}`);
  process.exit(1);
});
