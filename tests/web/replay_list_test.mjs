// The page's list of saved records, without a browser: replay.js run on the records the window
// program made (tests/replays) in a saved-files folder of its own. Each is dated by its first
// reading of the date, not by when its file was last written.
//   node tests/web/replay_list_test.mjs
import { readFileSync, readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const script = readFileSync(join(root, 'platform/backends/web/replay.js'), 'utf8');
const fixtures = join(root, 'tests/replays');
const fileTime = new Date('2001-02-03T04:05:06Z');

// Each fixture saved under a record's name, with its first "<pumps> <ms> u <unix ms>" line.
const saved = new Map();
for (const [i, file] of readdirSync(fixtures).filter((f) => f.endsWith('.zvr')).sort().entries()) {
  const text = readFileSync(join(fixtures, file), 'utf8');
  const first = /^\d+ \d+ u (\d+)$/m.exec(text);
  if (!first) throw new Error(`${file} has no reading of the date`);
  saved.set(`irasas-${String(i + 1).padStart(32, '0')}.zvr`, { file, text, unix: Number(first[1]) });
}
// A record cut short before it read the date: the file's time is all there is.
const early = 'irasas-' + 'f'.repeat(32) + '.zvr';
saved.set(early, { file: 'cut short', text: 'zorvandeliskas-record 1\nversion 0.1.0\nparticipant P-9\nevents\n0 0 s 5 0\n', unix: null });

const FS = {
  readdir: () => ['.', '..', 'rezultatai.csv', ...saved.keys()],
  readFile: (path) => saved.get(path.slice(path.lastIndexOf('/') + 1)).text,
  stat: () => ({ mtime: fileTime }),
};
const sandbox = { Module: {}, FS, URLSearchParams, console, Date, Number };
vm.runInNewContext(script, sandbox, { filename: 'replay.js' });
const replay = sandbox.Module.zvReplay;

let failures = 0;
const check = (ok, what) => {
  console.log(`${ok ? 'ok  ' : 'FAIL'}  ${what}`);
  if (!ok) failures++;
};
const listed = replay.list();
check(listed.length === saved.size, `${listed.length} of ${saved.size} records listed`);
for (const about of listed) {
  const want = saved.get(about.name);
  const wantTime = want.unix === null ? fileTime.getTime() : want.unix;
  check(about.date.getTime() === wantTime,
    `${want.file}: dated ${about.date.toISOString()}, want ${new Date(wantTime).toISOString()}`);
  check(about.bytes === want.text.length, `${want.file}: ${about.bytes} bytes`);
}
const dates = listed.map((a) => a.date.getTime());
check(dates.every((d, i) => i === 0 || dates[i - 1] >= d), 'newest first');
check(listed.find((a) => a.name === early).participant === 'P-9', 'the participant read from the header');
process.exit(failures ? 1 : 0);
