// Opens a results report in headless Chromium at a phone's width, a tablet's and a desktop's,
// checks that its charts and pictures are drawn and legible, that nothing runs off the side (the
// charts and the path drawing scale to the width, a long hash wraps, no table header breaks inside
// a word, no two tick labels overlap) and that axe-core finds nothing, its best practices
// included, and keeps full-page screenshots to look at.
//
// At a phone's width the game's graphs are read back from a screenshot with the game's own font:
// their "Laikas" clock must be legible, the pictures shown pixel for pixel.
//
//   node report_test.mjs --report FILE --shots DIR [--glyphs SCRIPT_JSON] [--hash SHA256]
import { chromium } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const WIDTHS = [390, 768, 1280];
const MIN_TEXT_PX = 12;  // the smallest chart text a person reads without zooming
const AXE = fileURLToPath(new URL('./node_modules/axe-core/axe.min.js', import.meta.url));

function options() {
  const args = process.argv.slice(2);
  const o = {};
  for (let i = 0; i + 1 < args.length; i += 2) o[args[i].replace(/^--/, '')] = args[i + 1];
  if (!o.report || !o.shots) throw new Error('usage: node report_test.mjs --report FILE --shots DIR');
  return o;
}

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
}

async function check(page, width, hash) {
  return page.evaluate(({ width, minText, hash }) => {
    const problems = [];
    const doc = document.scrollingElement;
    if (doc.scrollWidth > window.innerWidth + 1) problems.push(`the page is ${doc.scrollWidth} px wide at ${width}`);
    if (hash && !document.body.textContent.includes(hash)) problems.push(`the protocol's hash ${hash} is not shown`);
    // Each word of a header on one line: a word broken across lines has a box on each.
    for (const th of document.querySelectorAll('th')) {
      for (const node of th.childNodes) {
        if (node.nodeType !== Node.TEXT_NODE) continue;
        for (const m of node.textContent.matchAll(/\S+/g)) {
          const range = document.createRange();
          range.setStart(node, m.index);
          range.setEnd(node, m.index + m[0].length);
          if (range.getClientRects().length > 1) problems.push(`the header "${th.textContent}" breaks inside "${m[0]}"`);
        }
      }
    }
    // The path drawing (a picture of the screen, 4:3) as wide as its box allows, at most 640 px.
    const paths = [...document.querySelectorAll('svg.chart.path')];
    for (const svg of paths) {
      const box = svg.getBoundingClientRect(), room = svg.parentElement.clientWidth;
      if (!box.width && svg.closest('details:not([open])')) continue;
      if (Math.abs(box.width - Math.min(room, 640)) > 1 || Math.abs(box.height / box.width - 0.75) > 0.02) {
        problems.push(`a path drawing is ${box.width.toFixed(0)}x${box.height.toFixed(0)} in a box ${room} px wide`);
      }
      if (!svg.querySelector('.readings polyline')) problems.push(`the path drawing "${svg.getAttribute('aria-label')}" draws no path`);
    }
    if (!paths.length) problems.push('no path drawing');
    const charts = [...document.querySelectorAll('svg.chart:not(.path)')];
    if (charts.length < 3) problems.push(`${charts.length} charts`);
    for (const svg of charts) {
      const box = svg.getBoundingClientRect();
      if (box.width < Math.min(width - 40, 600) || box.height < 100) problems.push(`a chart is ${box.width}x${box.height}`);
      const drawn = svg.querySelectorAll('.series circle, .series rect, .series polyline').length;
      if (!drawn) problems.push(`the chart "${svg.getAttribute('aria-label')}" draws nothing`);
      for (const t of svg.querySelectorAll('text')) {
        const h = t.getBoundingClientRect().height;
        if (t.textContent && h < minText) {
          problems.push(`"${t.textContent}" is ${h.toFixed(1)} px high`);
          break;
        }
      }
      // The axes' tick labels, each clear of the others and inside the chart.
      const ticks = [...svg.querySelectorAll(':scope > g > text:not([transform])')].map((t) => [t.textContent, t.getBoundingClientRect()]);
      for (let i = 0; i < ticks.length; ++i) {
        const [a, r] = ticks[i];
        if (r.left < box.left - 0.5 || r.right > box.right + 0.5) problems.push(`the label "${a}" runs out of its chart`);
        for (let j = i + 1; j < ticks.length; ++j) {
          const [b, q] = ticks[j];
          // Their boxes hold the font's leading: a pixel in common is no overlap of the letters.
          const across = Math.min(r.right, q.right) - Math.max(r.left, q.left), down = Math.min(r.bottom, q.bottom) - Math.max(r.top, q.top);
          if (across > 1 && down > 1) problems.push(`the labels "${a}" and "${b}" overlap at ${width}`);
        }
      }
    }
    const graphs = [...document.querySelectorAll('img.graph')];
    if (graphs.length !== 2) problems.push(`${graphs.length} graph pictures`);
    for (const img of graphs) {
      if (!img.complete || img.naturalWidth !== 640 || img.naturalHeight !== 480) problems.push(`a graph picture is ${img.naturalWidth}x${img.naturalHeight}`);
      const c = document.createElement('canvas');
      c.width = 64; c.height = 48;
      const ctx = c.getContext('2d');
      ctx.drawImage(img, 0, 0, 64, 48);
      const px = ctx.getImageData(0, 0, 64, 48).data;
      const colours = new Set();
      for (let i = 0; i < px.length; i += 4) colours.add((px[i] << 16) | (px[i + 1] << 8) | px[i + 2]);
      if (colours.size < 4) problems.push(`a graph picture has ${colours.size} colours`);
    }
    if (!document.querySelector('#lentele tbody tr')) problems.push('the table has no rows');
    const table = document.querySelector('#lentele table');
    if (table && table.getBoundingClientRect().width > doc.clientWidth + 0.5) problems.push(`the table is ${table.getBoundingClientRect().width} px wide at ${width}`);
    return { problems, charts: charts.length, paths: paths.length, height: doc.scrollHeight };
  }, { width, minText: MIN_TEXT_PX, hash });
}

// axe-core over the report with every rule it runs by default, its best practices included
// (a main landmark, all content in landmarks): the report is opened again with scripts on.
async function axeFindings(browser, url, width) {
  const page = await browser.newPage({ viewport: { width, height: 800 } });
  try {
    await page.goto(url, { waitUntil: 'load' });
    await page.addScriptTag({ path: AXE });
    return await page.evaluate(async () => (await window.axe.run(document, { resultTypes: ['violations'] })).violations
      .map((v) => `${v.id} [${v.tags.filter((t) => t.startsWith('best') || t.startsWith('wcag')).join(' ')}] (${v.nodes.slice(0, 3).map((n) => n.target.join(' ')).join(', ')})`));
  } finally {
    await page.close();
  }
}

// The text rows of a game picture on the page, read from a screenshot: every 8x16 cell whose
// pixels of one colour are exactly a glyph of the game's font.
async function readGraphText(page, glyphs, index) {
  const img = page.locator('img.graph').nth(index);
  await img.scrollIntoViewIfNeeded();
  const rows = [];
  // The picture's box may scroll sideways: read it in views as wide as the box shows.
  const boxWidth = await img.evaluate((el) => el.parentElement.clientWidth);
  for (let left = 0; left < 640; left += Math.floor(boxWidth / 8) * 8) {
    await img.evaluate((el, x) => { el.parentElement.scrollLeft = x; }, left);
    const box = await img.boundingBox();
    const shown = await img.evaluate((el) => el.parentElement.getBoundingClientRect().toJSON());
    const x0 = Math.max(box.x, shown.left), x1 = Math.min(box.x + box.width, shown.right);
    const png = await page.screenshot({ clip: { x: x0, y: box.y, width: x1 - x0, height: box.height } });
    const text = await page.evaluate(async ([b64, glyphs, offset, scale]) => {
      const im = new Image();
      im.src = 'data:image/png;base64,' + b64;
      await im.decode();
      const c = document.createElement('canvas');
      c.width = im.width; c.height = im.height;
      const ctx = c.getContext('2d');
      ctx.drawImage(im, 0, 0);
      const px = ctx.getImageData(0, 0, c.width, c.height).data;
      const at = (x, y) => { const i = 4 * (y * c.width + x); return (px[i] << 16) | (px[i + 1] << 8) | px[i + 2]; };
      const out = [];
      for (let row = 0; row < 30; ++row) {
        let line = '';
        for (let col = Math.ceil(offset / 8); (col + 1) * 8 - offset <= c.width / scale; ++col) {
          const colours = new Set();
          for (let r = 0; r < 16; ++r) for (let k = 0; k < 8; ++k) colours.add(at(Math.round(((col * 8 + k) - offset) * scale), Math.round((row * 16 + r) * scale)));
          let ch = ' ';
          for (const colour of colours) {
            const bits = [];
            for (let r = 0; r < 16; ++r) {
              let b = 0;
              for (let k = 0; k < 8; ++k) if (at(Math.round(((col * 8 + k) - offset) * scale), Math.round((row * 16 + r) * scale)) === colour) b |= 0x80 >> k;
              bits.push(b);
            }
            const hit = Object.entries(glyphs).find(([, g]) => g.every((v, i) => v === bits[i]));
            if (hit) { ch = hit[0]; break; }
          }
          line += ch;
        }
        out.push(line);
      }
      return out;
    }, [png.toString('base64'), glyphs, x0 - box.x, 1]);
    text.forEach((t, i) => { rows[i] = (rows[i] || '') + ' ' + t; });
  }
  return rows.map((r) => r.replace(/\s+/g, ' ').trim());
}

async function main() {
  const o = options();
  mkdirSync(o.shots, { recursive: true });
  const browser = await chromium.launch({ executablePath: chromiumPath(), args: ['--headless', '--disable-gpu'] });
  let failed = false;
  try {
    for (const width of WIDTHS) {
      const page = await browser.newPage({ viewport: { width, height: 800 }, javaScriptEnabled: false });
      const requests = [];
      page.on('request', (r) => { if (!r.url().startsWith('file:') && !r.url().startsWith('data:')) requests.push(r.url()); });
      const url = pathToFileURL(resolve(o.report)).href;
      await page.goto(url, { waitUntil: 'load' });
      const r = await check(page, width, o.hash);
      for (const finding of await axeFindings(browser, url, width)) r.problems.push(`axe-core: ${finding}`);
      if (width === 390 && o.glyphs) {
        const glyphs = JSON.parse(readFileSync(o.glyphs, 'utf8')).glyphs;
        for (const index of [0, 1]) {
          const text = await readGraphText(page, glyphs, index);
          const clock = text.find((t) => /Laikas/.test(t));
          if (!clock) r.problems.push(`graph ${index + 1}: no "Laikas" read from the screenshot (${text.filter(Boolean).slice(0, 3).join(' / ')})`);
          else console.log(`report test: at 390 px graph ${index + 1} reads "${clock.match(/Laikas.*/)[0]}"`);
        }
        const shown = await page.evaluate(() => [...document.querySelectorAll('img.graph')].map((i) => i.getBoundingClientRect().width));
        if (shown.some((w) => Math.abs(w - 640) > 0.5)) r.problems.push(`the graphs are shown ${shown} px wide, not 640`);
      }
      if (requests.length) r.problems.push(`it fetched ${requests.join(', ')}`);
      const shot = join(o.shots, `report-${width}.png`);
      await page.screenshot({ path: shot, fullPage: true });
      if (r.problems.length) {
        failed = true;
        console.error(`report test: FAILED at ${width} px: ${r.problems.join('; ')}`);
      } else {
        console.log(`report test: at ${width} px, ${r.charts} charts, ${r.paths} path drawings and both graphs drawn, ${r.height} px tall, ` +
          `no header broken inside a word, axe-core finds nothing: ${shot}`);
      }
      await page.close();
    }
  } finally {
    await browser.close();
  }
  process.exit(failed ? 1 : 0);
}

main().catch((e) => { console.error(`report test: FAILED: ${e.message}`); process.exit(1); });
