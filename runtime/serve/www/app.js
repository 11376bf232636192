// The page of tarvik serve: the list of spectra and a panel per shown spectrum, kept up to date
// from the server's event stream. The page tells the server what each panel shows (a 2-D one:
// the window zoomed to, at the canvas's pixel size); the server sends each view whole once,
// then what changed in it.
"use strict";

const spectra = new Map();   // name -> the list's entry
const panels = new Map();    // name -> shown panel
const newStreamId = () => Array.from(crypto.getRandomValues(new Uint32Array(2)), n => n.toString(16)).join("");
let streamId = newStreamId();

async function getJSON(url) {
  const r = await fetch(url);
  if (!r.ok) throw new Error(url + ": " + r.status);
  return r.json();
}

function shape(s) {
  if (s.dims === 1) return String(s.chans[0]);
  if (s.dims === 2) return s.chans[0] + "×" + s.chans[1] + (s.type === 2 ? " sym" : "");
  return s.chans.join("×") + " (flat)";
}

function showHeader(d) {
  const from = d.origin === "running_sort" ? "sort process " + d.pid :
               d.origin === "ended_sort" ? "ended sort " + d.pid : "saved spectra";
  document.getElementById("origin").textContent = from;
  document.getElementById("events").textContent = d.events ? d.events + " events" : "";
  document.body.dataset.events = d.events;
}

function listRow(s) {
  const tr = document.createElement("tr");
  tr.dataset.name = s.name;
  for (const text of [s.name, shape(s), "", ""]) {
    const td = document.createElement("td");
    td.textContent = text;
    tr.appendChild(td);
  }
  tr.addEventListener("click", () => togglePanel(s.name));
  return tr;
}

function showCounts(s) {
  const tr = document.querySelector(`#list tr[data-name="${s.name}"]`);
  if (!tr) return;
  tr.cells[2].textContent = s.total;
  tr.cells[3].textContent = Math.round(s.rate);
  tr.dataset.total = s.total;
}

async function loadList() {
  const d = await getJSON("api/spectra");
  showHeader(d);
  spectra.clear();
  const body = document.querySelector("#list tbody");
  body.replaceChildren();
  for (const s of d.spectra) {
    spectra.set(s.name, s);
    body.appendChild(listRow(s));
    showCounts(s);
  }
  for (const name of [...panels.keys()]) {
    const p = panels.get(name), info = spectra.get(name);
    if (!info || info.nx !== p.info.nx || info.ny !== p.info.ny) closePanel(name);
  }
}

// Tells the server what the panels show, a view a line (the server's view syntax); a zoom or
// pan waits a moment, so that a drag asks once.
let viewTimer = null;
function sendViews(wait = 0) {
  clearTimeout(viewTimer);
  viewTimer = setTimeout(() => {
    const body = [...panels.values()].map(p => p.view.request()).join("\n");
    fetch("api/watch?stream=" + streamId, {method: "POST", headers: {"Content-Type": "text/plain"}, body})
      .catch(e => console.error(e));
  }, wait);
}

// A view's bins, as base64 of varint pairs: bins skipped since the last change, then the change
// (zigzag-coded).
function applyDelta(bins, text) {
  const s = atob(text);
  let at = 0, next = 0;
  const varint = () => {
    let v = 0, mul = 1, b;
    do { b = s.charCodeAt(at++); v += (b & 127) * mul; mul *= 128; } while (b >= 128 && at < s.length);
    return v;
  };
  while (at < s.length) {
    next += varint();
    const z = varint();
    bins[next++] += z % 2 ? -(z + 1) / 2 : z / 2;
  }
}

// The grid of a panel: bins of bx x by cells from cell (x0, y0), gx x gy of them, x outer.
function applyView(p, v) {
  const [x0, y0, bx, by, gx, gy] = v.view, g = p.grid;
  if (v.full || !g || g.x0 !== x0 || g.y0 !== y0 || g.bx !== bx || g.by !== by || g.gx !== gx || g.gy !== gy)
    p.grid = {x0, y0, bx, by, gx, gy, bins: new Float64Array(gx * gy)};
  applyDelta(p.grid.bins, v.delta);
  p.total = v.total;
}

function panelFrame(name) {
  const div = document.createElement("div");
  div.className = "panel";
  div.dataset.name = name;
  div.tabIndex = 0;
  div.innerHTML = `<div class="bar"><span class="name"></span><span class="total"></span>
    <label><input type="checkbox" class="log"> log</label><button class="close">✕</button></div>
    <div class="plot"></div><div class="status"></div><div class="gates"></div>`;
  div.querySelector(".name").textContent = name;
  return div;
}

async function openPanel(name) {
  const div = panelFrame(name);
  document.getElementById("panels").appendChild(div);
  const p = {name, div, dirty: false, grid: null, total: 0};
  p.showTotal = () => {
    div.querySelector(".total").textContent = p.total + " counts";
    div.dataset.total = p.total;
  };
  panels.set(name, p);
  const info = spectra.get(name);
  p.view = info.ny > 1 ? new HeatView(p) : new StepView(p);
  div.querySelector(".log").addEventListener("change", e => p.view.setLog(e.target.checked));
  div.querySelector(".close").addEventListener("click", () => closePanel(name));
  p.info = info;
  p.view.reset(p);
  p.showTotal();
  sendViews();
  attachGates(p);
  document.querySelector(`#list tr[data-name="${name}"]`)?.classList.add("shown");
}

function closePanel(name) {
  const p = panels.get(name);
  if (!p) return;
  p.view.destroy?.();
  p.div.remove();
  panels.delete(name);
  sendViews();
  document.querySelector(`#list tr[data-name="${name}"]`)?.classList.remove("shown");
}

function togglePanel(name) {
  if (panels.has(name)) closePanel(name);
  else openPanel(name).catch(e => console.error(e));
}

function onUpdate(d) {
  showHeader(d);
  if (d.layout) loadList().catch(e => console.error(e));
  for (const s of d.spectra) {
    const entry = spectra.get(s.name);
    if (!entry) continue;
    Object.assign(entry, {total: s.total, rate: s.rate});
    showCounts(entry);
  }
  for (const v of d.views) {
    const p = panels.get(v.name);
    if (!p) continue;
    applyView(p, v);
    p.dirty = true;
  }
  requestAnimationFrame(redraw);
}

function redraw() {
  for (const p of panels.values())
    if (p.dirty) {
      p.dirty = false;
      p.view.update(p);
      p.showTotal();
    }
}

// A reconnected stream is new to the server: it is told the views again. A stream the server
// refused (its id still taken by the lost connection) is opened anew under another id.
function connect() {
  const es = new EventSource("api/events?stream=" + streamId);
  es.addEventListener("update", e => onUpdate(JSON.parse(e.data)));
  es.addEventListener("open", () => loadList().then(() => sendViews()).catch(e => console.error(e)));
  es.addEventListener("error", () => {
    if (es.readyState !== EventSource.CLOSED) return;
    streamId = newStreamId();
    setTimeout(connect, 1000);
  });
}

// 1-D: histogram steps with uPlot; drag to zoom, double-click to unzoom, wheel to zoom, arrow keys
// to pan, the cursor's channel and count in the legend.
class StepView {
  constructor(p) {
    this.p = p;
    this.log = false;
  }
  // the whole spectrum, a bin a channel unless it has more channels than a view holds
  request() { return this.p.name; }
  series() {
    const g = this.p.grid, base = this.p.info.base[0];
    if (!g) return [[], []];
    const xs = Array.from(g.bins, (_, i) => g.x0 + i * g.bx + base);
    const ys = Array.from(g.bins, v => (this.log && v <= 0 ? null : v));
    return [xs, ys];
  }
  reset(p) {
    this.destroy();
    const plot = p.div.querySelector(".plot");
    const opts = {
      width: 560, height: 300,
      scales: {x: {time: false}, y: this.log ? {distr: 3} : {}},
      axes: [{label: "channel"}, {label: "counts"}],
      series: [{label: "channel"}, {label: "counts", stroke: "#1a5fb4",
                paths: uPlot.paths.stepped({align: 1}), points: {show: false}}],
      cursor: {drag: {x: true, y: false}},
    };
    this.u = new uPlot(opts, this.series(), plot);
    this.keys(p.div);
    this.wheel(plot);
  }
  update() {
    const sx = this.u.scales.x, fresh = !this.u.data[0].length;
    this.u.setData(this.series(), fresh);
    if (!fresh) this.u.setScale("x", {min: sx.min, max: sx.max});
  }
  setLog(on) {
    this.log = on;
    this.reset(this.p);
  }
  pan(frac) {
    const {min, max} = this.u.scales.x, d = (max - min) * frac;
    this.u.setScale("x", {min: min + d, max: max + d});
  }
  zoom(f, at) {
    const {min, max} = this.u.scales.x;
    const c = at ?? (min + max) / 2;
    this.u.setScale("x", {min: c - (c - min) * f, max: c + (max - c) * f});
  }
  keys(div) {
    if (this.keyHandler) return;
    this.keyHandler = e => {
      const act = {ArrowLeft: () => this.pan(-0.2), ArrowRight: () => this.pan(0.2),
                   "+": () => this.zoom(0.7), "-": () => this.zoom(1 / 0.7)}[e.key];
      if (act) { act(); e.preventDefault(); }
    };
    div.addEventListener("keydown", this.keyHandler);
  }
  wheel(plot) {
    plot.addEventListener("wheel", e => {
      e.preventDefault();
      const at = this.u.posToVal(e.clientX - this.u.over.getBoundingClientRect().left, "x");
      this.zoom(e.deltaY < 0 ? 0.8 : 1.25, at);
    }, {passive: false});
  }
  destroy() {
    if (this.u) this.u.destroy();
    this.u = null;
  }
}

connect();
