// 2-D spectra on a canvas: log (or linear) colour, zoom with the wheel, pan by dragging,
// double-click for the whole spectrum, and projections of the shown band onto either axis. The
// server sends the window shown summed into bins of about a pixel each (a bin a cell once
// zoomed in far enough); the counts under the cursor are those of its bin.
"use strict";

const heatStops = [[13, 8, 135], [126, 3, 168], [204, 71, 120], [248, 149, 64], [240, 249, 33]];

function heatColour(f) {
  if (f <= 0) return [255, 255, 255];
  const t = Math.min(f, 1) * (heatStops.length - 1), i = Math.min(Math.floor(t), heatStops.length - 2);
  const a = heatStops[i], b = heatStops[i + 1], u = t - i;
  return [0, 1, 2].map(k => Math.round(a[k] + (b[k] - a[k]) * u));
}

class HeatView {
  constructor(p) {
    this.p = p;
    this.log = true;
    this.size = 480;
    this.mode = "view";   // or "gate": clicks are the polygon's corners (gates.js)
    this.overlays = [];   // functions drawing over the map (gates.js)
  }
  reset(p) {
    this.view = {x0: 0, x1: p.info.nx, y0: 0, y1: p.info.ny};
    if (this.canvas) return this.draw();
    const plot = p.div.querySelector(".plot");
    p.div.querySelector(".log").checked = this.log;
    this.canvas = document.createElement("canvas");
    this.canvas.className = "heat";
    this.canvas.width = this.canvas.height = this.size;
    plot.appendChild(this.canvas);
    const bar = document.createElement("div");
    bar.className = "bar";
    bar.innerHTML = `<button class="px">project band onto x</button><button class="py">project band onto y</button>`;
    plot.appendChild(bar);
    this.projection = document.createElement("div");
    plot.appendChild(this.projection);
    bar.querySelector(".px").addEventListener("click", () => this.project(0).catch(e => console.error(e)));
    bar.querySelector(".py").addEventListener("click", () => this.project(1).catch(e => console.error(e)));
    this.mouse();
    this.draw();
  }
  update() { this.draw(); }
  setLog(on) { this.log = on; this.draw(); }
  destroy() { this.projPlot?.destroy(); }
  // the window shown, on the canvas's pixels: "NAME,X0,X1,Y0,Y1,W,H"
  request() {
    const v = this.view, r = Math.round;
    return [this.p.name, r(v.x0), r(v.x1), r(v.y0), r(v.y1), this.size, this.size].join(",");
  }
  moved() {
    this.draw();
    sendViews(100);
  }
  // the bin holding cell (x, y), or -1 outside the bins sent
  binOf(x, y) {
    const g = this.p.grid;
    if (!g) return -1;
    const i = Math.floor((x - g.x0) / g.bx), j = Math.floor((y - g.y0) / g.by);
    return i < 0 || j < 0 || i >= g.gx || j >= g.gy ? -1 : i * g.gy + j;
  }
  value(x, y) {
    const b = this.binOf(x, y);
    return b < 0 ? undefined : this.p.grid.bins[b];
  }
  // the cells of the bin under (x, y), as "a" or "a–b"
  binText(x, y, axis) {
    const g = this.p.grid, base = this.p.info.base[axis], size = g ? (axis ? g.by : g.bx) : 1;
    const c = axis ? y : x, from = g ? (axis ? g.y0 : g.x0) : 0, a = from + Math.floor((c - from) / size) * size;
    return size > 1 ? `${a + base}–${a + size - 1 + base}` : String(c + base);
  }

  // The cell under a point of the canvas (y grows upwards).
  cellAt(px, py) {
    const v = this.view, s = this.size;
    return [Math.floor(v.x0 + (px / s) * (v.x1 - v.x0)), Math.floor(v.y0 + ((s - py) / s) * (v.y1 - v.y0))];
  }
  pointOf(x, y) {
    const v = this.view, s = this.size;
    return [((x - v.x0) / (v.x1 - v.x0)) * s, s - ((y - v.y0) / (v.y1 - v.y0)) * s];
  }
  // Each pixel shows the largest count of the bins it covers.
  draw() {
    const v = this.view, s = this.size, ctx = this.canvas.getContext("2d");
    const img = ctx.createImageData(s, s), cells = new Float64Array(s * s);
    let max = 0;
    const fx = (v.x1 - v.x0) / s, fy = (v.y1 - v.y0) / s;
    for (let py = 0; py < s; py++)
      for (let px = 0; px < s; px++) {
        let m = 0;
        const xa = Math.floor(v.x0 + px * fx), xb = Math.max(xa + 1, Math.floor(v.x0 + (px + 1) * fx));
        const ya = Math.floor(v.y0 + (s - 1 - py) * fy), yb = Math.max(ya + 1, Math.floor(v.y0 + (s - py) * fy));
        m = this.largest(xa, xb, ya, yb);
        cells[py * s + px] = m;
        if (m > max) max = m;
      }
    const scale = this.log ? v2 => Math.log1p(v2) / Math.log1p(max) : v2 => v2 / max;
    for (let i = 0; i < s * s; i++) {
      const c = heatColour(max > 0 ? scale(cells[i]) : 0);
      img.data.set([c[0], c[1], c[2], 255], 4 * i);
    }
    ctx.putImageData(img, 0, 0);
    for (const f of this.overlays) f(ctx);
  }
  largest(xa, xb, ya, yb) {
    const g = this.p.grid;
    if (!g) return 0;
    const i0 = Math.max(0, Math.floor((xa - g.x0) / g.bx)), i1 = Math.min(g.gx, Math.ceil((xb - g.x0) / g.bx));
    const j0 = Math.max(0, Math.floor((ya - g.y0) / g.by)), j1 = Math.min(g.gy, Math.ceil((yb - g.y0) / g.by));
    let m = 0;
    for (let i = i0; i < i1; i++) for (let j = j0; j < j1; j++) m = Math.max(m, g.bins[i * g.gy + j]);
    return m;
  }
  zoom(f, cx, cy) {
    const v = this.view, nx = this.p.info.nx, ny = this.p.info.ny;
    const w = Math.max(4, (v.x1 - v.x0) * f), h = Math.max(4, (v.y1 - v.y0) * f);
    const x0 = Math.min(Math.max(0, cx - (cx - v.x0) * f), nx - Math.min(w, nx));
    const y0 = Math.min(Math.max(0, cy - (cy - v.y0) * f), ny - Math.min(h, ny));
    this.view = {x0, x1: x0 + Math.min(w, nx), y0, y1: y0 + Math.min(h, ny)};
    this.moved();
  }
  mouse() {
    const c = this.canvas, status = this.p.div.querySelector(".status");
    const base = this.p.info.base;
    c.addEventListener("mousemove", e => {
      const [x, y] = this.cellAt(e.offsetX, e.offsetY);
      status.textContent = `x ${this.binText(x, y, 0)}  y ${this.binText(x, y, 1)}  count ${this.value(x, y) ?? ""}`;
      if (this.drag && this.mode === "view") {
        const [ox, oy] = this.drag, dx = ox - x, dy = oy - y, v = this.view;
        this.view = {x0: v.x0 + dx, x1: v.x1 + dx, y0: v.y0 + dy, y1: v.y1 + dy};
        this.moved();
      }
    });
    c.addEventListener("mousedown", e => { this.drag = this.cellAt(e.offsetX, e.offsetY); });
    addEventListener("mouseup", () => { this.drag = null; });
    c.addEventListener("wheel", e => {
      e.preventDefault();
      const [x, y] = this.cellAt(e.offsetX, e.offsetY);
      this.zoom(e.deltaY < 0 ? 0.8 : 1.25, x, y);
    }, {passive: false});
    c.addEventListener("dblclick", () => {
      if (this.mode !== "view") return;
      this.view = {x0: 0, x1: this.p.info.nx, y0: 0, y1: this.p.info.ny};
      this.moved();
    });
  }
  // The shown band's counts summed onto one axis (0: x, 1: y), at full resolution, from the server.
  async project(axis) {
    const v = this.view, base = this.p.info.base[axis];
    const [a0, a1, b0, b1] = axis === 0 ? [v.x0, v.x1, v.y0, v.y1] : [v.y0, v.y1, v.x0, v.x1];
    const [xa, xb, ya, yb] = axis === 0 ? [a0, a1, b0, b1] : [b0, b1, a0, a1];
    const q = `project=${axis === 0 ? "x" : "y"}&from=${Math.floor(xa)}&to=${Math.ceil(xb) - 1}` +
              `&yfrom=${Math.floor(ya)}&yto=${Math.ceil(yb) - 1}`;
    const d = await getJSON("api/spectra/" + encodeURIComponent(this.p.name) + "?" + q);
    const first = axis === 0 ? d.x0 : d.y0;
    const xs = d.data.map((_, i) => first + i + base), ys = d.data;
    this.projPlot?.destroy();
    const band = axis === 0 ? `y ${Math.floor(b0)}–${Math.ceil(b1) - 1}` : `x ${Math.floor(b0)}–${Math.ceil(b1) - 1}`;
    this.projPlot = new uPlot({
      width: this.size, height: 200, title: `projection onto ${axis === 0 ? "x" : "y"} of ${band}`,
      scales: {x: {time: false}},
      series: [{label: axis === 0 ? "x" : "y"}, {label: "counts", stroke: "#1a5fb4",
               paths: uPlot.paths.stepped({align: 1}), points: {show: false}}],
    }, [xs, ys], this.projection);
  }
}
