// The page of tarvik serve: the list of spectra and a panel per shown spectrum, kept up to date
// from the server's event stream (tiles of changed channels laid over the counts fetched once).
"use strict";

const spectra = new Map();   // name -> the list's entry
const panels = new Map();    // name -> shown panel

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
    if (spectra.has(name)) await refetch(panels.get(name));
    else closePanel(name);
  }
}

async function refetch(p) {
  const d = await getJSON("api/spectra/" + encodeURIComponent(p.name));
  p.info = d;
  p.data = Float64Array.from(d.data);
  p.total = d.total;
  p.view.reset(p);
  p.showTotal();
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
  const p = {name, div, version: 0, dirty: false};
  p.showTotal = () => {
    div.querySelector(".total").textContent = p.total + " counts";
    div.dataset.total = p.total;
  };
  panels.set(name, p);
  const info = spectra.get(name);
  p.view = info.ny > 1 ? new HeatView(p) : new StepView(p);
  div.querySelector(".log").addEventListener("change", e => p.view.setLog(e.target.checked));
  div.querySelector(".close").addEventListener("click", () => closePanel(name));
  await refetch(p);
  attachGates(p);
  document.querySelector(`#list tr[data-name="${name}"]`)?.classList.add("shown");
}

function closePanel(name) {
  const p = panels.get(name);
  if (!p) return;
  p.view.destroy?.();
  p.div.remove();
  panels.delete(name);
  document.querySelector(`#list tr[data-name="${name}"]`)?.classList.remove("shown");
}

function togglePanel(name) {
  if (panels.has(name)) closePanel(name);
  else openPanel(name).catch(e => console.error(e));
}

// Lays the changes over the panel's counts: cells as x, y, count triples, and tiles sent whole as
// [x0, y0, w, h, counts], x outer.
function applyChanges(p, cells, tiles) {
  const ny = p.info.ny;
  for (let i = 0; i + 2 < cells.length; i += 3)
    p.data[cells[i] * ny + cells[i + 1]] = cells[i + 2];
  for (const [x0, y0, , h, values] of tiles)
    for (let i = 0; i < values.length; i++)
      p.data[(x0 + Math.floor(i / h)) * ny + y0 + (i % h)] = values[i];
}

function onUpdate(d) {
  showHeader(d);
  if (d.layout) return loadList();
  for (const s of d.spectra) {
    const entry = spectra.get(s.name);
    if (entry) Object.assign(entry, {total: s.total, rate: s.rate, version: s.version});
    if (entry) showCounts(entry);
    const p = panels.get(s.name);
    if (!p || !p.data) continue;
    applyChanges(p, s.cells || [], s.tiles || []);
    p.total = s.total;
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

function connect() {
  const es = new EventSource("api/events");
  es.addEventListener("update", e => onUpdate(JSON.parse(e.data)));
  es.addEventListener("reset", () => loadList());
  es.addEventListener("open", () => loadList());
}

// 1-D: histogram steps with uPlot; drag to zoom, double-click to unzoom, wheel to zoom, arrow keys
// to pan, the cursor's channel and count in the legend.
class StepView {
  constructor(p) {
    this.p = p;
    this.log = false;
  }
  series() {
    const d = this.p.data, base = this.p.info.base[0];
    const xs = Array.from(d, (_, i) => i + base);
    const ys = Array.from(d, v => (this.log && v <= 0 ? null : v));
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
    const sx = this.u.scales.x;
    this.u.setData(this.series(), false);
    this.u.setScale("x", {min: sx.min, max: sx.max});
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
