// Opens a results report in headless Chromium at a phone's width and a desktop's, checks that
// its charts and pictures are drawn and legible and that nothing runs off the side, and keeps
// full-page screenshots to look at.
//
//   node report_test.mjs --report FILE --shots DIR
import { chromium } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const WIDTHS = [390, 1024];
const MIN_TEXT_PX = 9;  // the smallest chart text a person reads without zooming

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

async function check(page, width) {
  return page.evaluate(({ width, minText }) => {
    const problems = [];
    const doc = document.scrollingElement;
    if (doc.scrollWidth > window.innerWidth + 1) problems.push(`the page is ${doc.scrollWidth} px wide at ${width}`);
    const charts = [...document.querySelectorAll('svg.chart')];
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
    return { problems, charts: charts.length, height: doc.scrollHeight };
  }, { width, minText: MIN_TEXT_PX });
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
      await page.goto(pathToFileURL(resolve(o.report)).href, { waitUntil: 'load' });
      const r = await check(page, width);
      if (requests.length) r.problems.push(`it fetched ${requests.join(', ')}`);
      const shot = join(o.shots, `report-${width}.png`);
      await page.screenshot({ path: shot, fullPage: true });
      if (r.problems.length) {
        failed = true;
        console.error(`report test: FAILED at ${width} px: ${r.problems.join('; ')}`);
      } else {
        console.log(`report test: at ${width} px, ${r.charts} charts and both graphs drawn, ${r.height} px tall: ${shot}`);
      }
      await page.close();
    }
  } finally {
    await browser.close();
  }
  process.exit(failed ? 1 : 0);
}

main().catch((e) => { console.error(`report test: FAILED: ${e.message}`); process.exit(1); });
