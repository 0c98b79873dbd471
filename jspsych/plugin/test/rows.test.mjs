// The rows the page hands on, made into data rows: fields quoted by the CSV rules, numbers and
// text kept apart, presses and rectangles with their own board.
import assert from "node:assert/strict";
import { test } from "node:test";

import { BoardCollector, resultFiles } from "../src/rows.js";

const historyHeader = "level,layout,total_seconds,ms_1,ms_2,session,board,seed,outcome,found\r\n";
const pressHeader = "participant,session,board,event,ms,ms_end,x,y,under,sought,result,device,key\r\n";
const rectHeader = "participant,session,board,number,x1,y1,x2,y2\r\n";
const pathHeader = "participant,session,board,ms,x,y\r\n";
const session = "12345678901234567890123456789012";  // digits alone: still text

test("a board's row, presses and rectangles become one data row", () => {
  const c = new BoardCollector();
  assert.deepEqual(c.add([{ table: "lentos.csv", header: rectHeader, rows: `P,${session},${session}-1,1,10,20,30,40\r\n` }]), []);
  const ended = c.add([
    { table: "rezultatai.csv", header: historyHeader, rows: `3,split,12.5,900,,${session},${session}-1,,ended,1\r\n` },
    {
      table: "paspaudimai.csv",
      header: pressHeader,
      rows: `P,${session},${session}-1,press,900,,15,25,1,1,found,mouse,\r\n` +
        `P,${session},${session}-1,press,950,,0,0,menu,2,miss,key,","\r\n` +
        `P,${session},${session}-1,menu,960,1200,0,0,,2,,,\r\n`,
    },
  ]);
  assert.equal(ended.length, 1);
  const row = ended[0];
  assert.deepEqual(
    [row.level, row.layout, row.total_seconds, row.ms_1, row.ms_2, row.session, row.seed, row.outcome, row.found],
    [3, "split", 12.5, 900, null, session, null, "ended", 1],
  );
  assert.deepEqual(row.rectangles, [{ number: 1, x1: 10, y1: 20, x2: 30, y2: 40 }]);
  assert.deepEqual(row.presses.map((p) => [p.event, p.ms, p.ms_end, p.under, p.key]), [
    ["press", 900, null, "1", ""],
    ["press", 950, null, "menu", ","],
    ["menu", 960, 1200, "", ""],
  ]);
});

test("whole numbers stay numbers, a seed past JavaScript's exact integers stays its digits", () => {
  const c = new BoardCollector();
  const rows = ["18446744073709551615", "9007199254740991", "7"]
    .map((seed, i) => `1,spiral,2.5,,,s,s-${i + 1},${seed},ended,0\r\n`).join("");
  const seeds = c.add([{ table: "rezultatai.csv", header: historyHeader, rows }]).map((r) => r.seed);
  assert.deepEqual(seeds, ["18446744073709551615", 9007199254740991, 7]);
});

test("boards keep their own presses, and the files keep every row once under one header", () => {
  const c = new BoardCollector();
  const rect = (b) => ({ table: "lentos.csv", header: rectHeader, rows: `,s,s-${b},1,1,2,3,4\r\n` });
  const end = (b) => [
    { table: "rezultatai.csv", header: historyHeader, rows: `1,spiral,1,,,s,s-${b},7,ended,0\r\n` },
    { table: "paspaudimai.csv", header: pressHeader, rows: `,s,s-${b},press,${b},,0,0,,1,miss,mouse,\r\n` },
    { table: "kelias.csv", header: pathHeader, rows: `,s,s-${b},0,320,240\r\n,s,s-${b},16,321,240\r\n` },
  ];
  c.add([rect(1)]);
  // The second board's rectangles may come in the same message as the first board's end.
  const first = c.add([...end(1), rect(2)]);
  const second = c.add(end(2));
  assert.deepEqual([first[0].board, first[0].presses[0].ms, first[0].rectangles.length], ["s-1", 1, 1]);
  assert.deepEqual([second[0].board, second[0].presses[0].ms, second[0].rectangles.length], ["s-2", 2, 1]);

  const files = resultFiles([c]);
  assert.deepEqual(files.map((f) => f.name), ["rezultatai.csv", "paspaudimai.csv", "lentos.csv", "kelias.csv"]);
  assert.equal(files[0].text, historyHeader + end(1)[0].rows + end(2)[0].rows);
  assert.equal(files[2].text, rectHeader + rect(1).rows + rect(2).rows);
  assert.equal(files[3].text, pathHeader + end(1)[2].rows + end(2)[2].rows);
});
