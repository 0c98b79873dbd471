// The protocol a trial hands the page: the study's whole protocol as given (its bytes as served
// for a URL, so that its hash is the desktop's), the blocks to play, how many boards they hold
// and the last one's trial; or the one block of the trial's own parameters.
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { test } from "node:test";


// As the desktop reads it: the file's bytes, a BOM and CRLF line ends kept.
const file = '\ufeff{"study": "s",\r\n "blocks": [{"label": "A", "seed": 1}, {"label": "B", "boards": 3, "graphs": true}, {"label": "C", "boards": 2}]}\r\n';
const bytes = Buffer.from(file, "utf8");

globalThis.document = { baseURI: "https://study.example/run/index.html" };
globalThis.fetch = async (url) => {
  if (String(url) !== "https://study.example/run/protocol.json") return { ok: false, status: 404 };
  return { ok: true, arrayBuffer: async () => bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length) };
};
// jspsych looks at the window when it is loaded.
globalThis.window ??= globalThis;
const { studyProtocol } = await import("../src/index.js");

test("a protocol by URL, as text or as an object: its blocks, their boards, the last block's graphs", async () => {
  const cases = [
    [{ protocol: "protocol.json", blocks: [] }, "", 6, 6, false],
    [{ protocol: "protocol.json", blocks: [2] }, "2", 3, 4, true],
    [{ protocol: "protocol.json", blocks: [1, 3] }, "1,3", 3, 6, false],
    [{ protocol: file.slice(1), blocks: [1, 2] }, "1,2", 4, 4, true],
    [{ protocol: { study: "s", blocks: [{ label: "A" }, { label: "B", boards: 2 }] }, blocks: [2] }, "2", 2, 3, false],
  ];
  for (const [trial, blocks, boards, lastTrial, graphs] of cases) {
    const p = await studyProtocol(trial);
    assert.deepEqual([p.blocks, p.boards, p.lastTrial, p.graphs], [blocks, boards, lastTrial, graphs], JSON.stringify(trial.blocks));
  }
  // The bytes as served are what the page hashes: the desktop's sha256 of the same file.
  const byUrl = await studyProtocol({ protocol: "protocol.json", blocks: [] });
  assert.equal(createHash("sha256").update(byUrl.text, "utf8").digest("hex"), createHash("sha256").update(bytes).digest("hex"));
  const object = { study: "s", blocks: [{ label: "A" }] };
  assert.equal((await studyProtocol({ protocol: object, blocks: [] })).text, JSON.stringify(object, null, 2) + "\n");
});

test("blocks the protocol does not have, and a protocol that cannot be had, are refused with a reason", async () => {
  const refused = [
    [{ protocol: "protocol.json", blocks: [4] }, /3 blocks/],
    [{ protocol: "protocol.json", blocks: [0] }, /from 1/],
    [{ protocol: "protocol.json", blocks: [2, 1] }, /ascending/],
    [{ protocol: "protocol.json", blocks: [1.5] }, /blocks/],
    [{ protocol: "missing.json", blocks: [] }, /missing\.json: HTTP 404/],
    [{ protocol: "{not json", blocks: [] }, /no JSON/],
    [{ protocol: 7, blocks: [] }, /object, the JSON text or a URL/],
  ];
  for (const [trial, reason] of refused) await assert.rejects(studyProtocol(trial), reason, JSON.stringify(trial));
});

test("without a protocol, the trial's parameters make one block", async () => {
  const trial = { study: "j", label: "T", boards: 2, level: 3, layout: "split", practice: false, hint: false, graphs: true, seeds: [5, 6], seed: null, time_limit_s: null, text: null, final_text: null, protocol: null };
  const p = await studyProtocol(trial);
  assert.deepEqual([p.blocks, p.boards, p.lastTrial, p.graphs], ["", 2, 2, true]);
  assert.deepEqual(JSON.parse(p.text).blocks, [{ label: "T", boards: 2, level: 3, layout: "split", practice: false, hint: false, graphs: true, seeds: [5, 6] }]);
});
