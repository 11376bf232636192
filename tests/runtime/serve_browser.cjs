// Drives the page of tarvik serve in headless chromium: the list, a 1-D and a 2-D spectrum shown
// and growing with the sort, a window and a polygon drawn with the mouse and saved.
// Usage: node serve_browser.cjs PUPPETEER-DIR CHROMIUM URL TARVIK DIR SHOTS-DIR
"use strict";
const [puppeteerDir, chromium, url, tarvik, dir, shots] = process.argv.slice(2);
const puppeteer = require(puppeteerDir);
const {execFileSync} = require("child_process");

const sleep = ms => new Promise(r => setTimeout(r, ms));
function check(ok, what) {
  if (!ok) throw new Error(what);
  console.log("ok: " + what);
}
function cliTotal(name) {
  const out = execFileSync(tarvik, ["spectra", dir, name], {encoding: "utf8"});
  return out.split("\n").filter(Boolean).reduce((s, l) => s + Number(l.trim().split(/\s+/).pop()), 0);
}
const panelTotal = (page, name) => page.$eval(`.panel[data-name="${name}"]`, d => Number(d.dataset.total));

// Zooms in around channel 110 with the wheel (a channel is under a pixel wide at first).
async function zoomIn(page) {
  const [x, y] = await page.evaluate(() => {
    const u = panels.get("gesum").view.u, r = u.over.getBoundingClientRect();
    return [r.left + u.valToPos(110, "x"), r.top + 20];
  });
  await page.mouse.move(x, y);
  for (let i = 0; i < 10; i++) await page.mouse.wheel({deltaY: -100});
  const range = await page.evaluate(() => panels.get("gesum").view.u.scales.x);
  check(range.max - range.min < 200 && range.min < 100 && range.max > 120,
        `the wheel zooms in (channels ${Math.round(range.min)} to ${Math.round(range.max)})`);
}

async function drawWindow(page) {
  await zoomIn(page);
  await page.click('.panel[data-name="gesum"] .gates .draw');
  const pts = await page.evaluate(() => {
    const u = panels.get("gesum").view.u, r = u.over.getBoundingClientRect();
    return [100.5, 119.5].map(c => [r.left + u.valToPos(c, "x"), r.top + 20]);
  });
  for (const [x, y] of pts) await page.mouse.click(x, y);
  await page.type('.panel[data-name="gesum"] .map', "WIN");
  await page.click('.panel[data-name="gesum"] .save');
}

async function drawPolygon(page) {
  await page.click('.panel[data-name="gege"] .gates .draw');
  const pts = await page.evaluate(() => {
    const v = panels.get("gege").view, r = v.canvas.getBoundingClientRect();
    return [[10, 10], [40, 10], [40, 40], [10, 40]].map(([x, y]) => {
      const [px, py] = v.pointOf(x + 0.5, y + 0.5);
      return [r.left + px, r.top + py];
    });
  });
  for (const [x, y] of pts) await page.mouse.click(x, y);
  await page.type('.panel[data-name="gege"] .map', "POLY");
  await page.click('.panel[data-name="gege"] .save');
}

async function main() {
  const browser = await puppeteer.launch({executablePath: chromium, headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--no-first-run"]});
  try {
    const page = await browser.newPage();
    await page.setViewport({width: 1400, height: 900});
    page.on("pageerror", e => console.log("page error: " + e.message));
    await page.goto(url, {waitUntil: "load", timeout: 10000});
    await page.waitForSelector('#list tr[data-name="gesum"]', {timeout: 10000});
    check(await page.$('#list tr[data-name="gege"]'), "the list shows the spectra");
    await page.click('#list tr[data-name="gesum"]');
    await page.click('#list tr[data-name="gege"]');
    await page.waitForSelector('.panel[data-name="gesum"] .uplot', {timeout: 10000});
    await page.waitForSelector('.panel[data-name="gege"] canvas.heat', {timeout: 10000});
    check(true, "a 1-D and a 2-D spectrum are drawn side by side");
    await page.waitForFunction(() => panels.get("gege").total > 0, {timeout: 5000});
    const heat = await page.evaluate(() => {
      const p = panels.get("gege");
      return [p.grid.bins.reduce((a, b) => a + b, 0), p.total];
    });
    check(heat[0] === heat[1], `the heat map's bins, laid over each other from the updates, add up to its total (${heat})`);
    const t1 = await panelTotal(page, "gesum");
    await sleep(1000);
    const t2 = await panelTotal(page, "gesum");
    check(t2 > t1, `the shown counts grow (${t1} then ${t2})`);
    // the page catches up with tarvik spectra at its next update (on a busy machine, a late one)
    const before = await panelTotal(page, "gesum"), cli = cliTotal("gesum"), asked = Date.now();
    await page.waitForFunction((n, name) => Number(document.querySelector(`.panel[data-name="${name}"]`).dataset.total) >= n,
                               {timeout: 2000, polling: 10}, cli, "gesum").catch(() => {});
    const after = await panelTotal(page, "gesum"), took = Date.now() - asked;
    check(before <= cli && cli <= after,
          `tarvik spectra (${cli}) is within an update of the page (${before}, then ${after} after ${took} ms)`);
    await drawWindow(page);
    await drawPolygon(page);
    const applied = sel => page.waitForFunction(
      s => /applies it from event \d+ on/.test(document.querySelector(s).textContent), {timeout: 10000}, sel);
    await applied('.panel[data-name="gesum"] .gate-msg');
    await applied('.panel[data-name="gege"] .gate-msg');
    check(true, "both gates are saved and the page says from which event they apply");
    const win = await page.$eval('.panel[data-name="gesum"] .gate-list', d => d.textContent);
    check(win === "[100, 119]", "the window drawn is channels 100 to 119: " + win);
    if (shots) {
      await (await page.$('.panel[data-name="gesum"]')).screenshot({path: shots + "/serve-1d.png"});
      await (await page.$('.panel[data-name="gege"]')).screenshot({path: shots + "/serve-2d.png"});
    }
  } finally {
    await browser.close();
  }
}

main().then(() => process.exit(0), e => { console.log("FAIL: " + e.message); process.exit(1); });
