// 2-D spectra on a canvas: log (or linear) colour, zoom with the wheel, pan by dragging,
// double-click for the whole spectrum, and projections of the shown band onto either axis.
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
    bar.querySelector(".px").addEventListener("click", () => this.project(0));
    bar.querySelector(".py").addEventListener("click", () => this.project(1));
    this.mouse();
    this.draw();
  }
  update() { this.draw(); }
  setLog(on) { this.log = on; this.draw(); }
  destroy() { this.projPlot?.destroy(); }
  value(x, y) { return this.p.data[x * this.p.info.ny + y]; }

  // The cell under a point of the canvas (y grows upwards).
  cellAt(px, py) {
    const v = this.view, s = this.size;
    return [Math.floor(v.x0 + (px / s) * (v.x1 - v.x0)), Math.floor(v.y0 + ((s - py) / s) * (v.y1 - v.y0))];
  }
  pointOf(x, y) {
    const v = this.view, s = this.size;
    return [((x - v.x0) / (v.x1 - v.x0)) * s, s - ((y - v.y0) / (v.y1 - v.y0)) * s];
  }
  // Each pixel shows the largest count of the cells it covers.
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
        for (let x = xa; x < xb; x++) for (let y = ya; y < yb; y++) m = Math.max(m, this.value(x, y) || 0);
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
  zoom(f, cx, cy) {
    const v = this.view, nx = this.p.info.nx, ny = this.p.info.ny;
    const w = Math.max(4, (v.x1 - v.x0) * f), h = Math.max(4, (v.y1 - v.y0) * f);
    const x0 = Math.min(Math.max(0, cx - (cx - v.x0) * f), nx - Math.min(w, nx));
    const y0 = Math.min(Math.max(0, cy - (cy - v.y0) * f), ny - Math.min(h, ny));
    this.view = {x0, x1: x0 + Math.min(w, nx), y0, y1: y0 + Math.min(h, ny)};
    this.draw();
  }
  mouse() {
    const c = this.canvas, status = this.p.div.querySelector(".status");
    const base = this.p.info.base;
    c.addEventListener("mousemove", e => {
      const [x, y] = this.cellAt(e.offsetX, e.offsetY);
      status.textContent = `x ${x + base[0]}  y ${y + base[1]}  count ${this.value(x, y) ?? ""}`;
      if (this.drag && this.mode === "view") {
        const [ox, oy] = this.drag, dx = ox - x, dy = oy - y, v = this.view;
        this.view = {x0: v.x0 + dx, x1: v.x1 + dx, y0: v.y0 + dy, y1: v.y1 + dy};
        this.draw();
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
      this.draw();
    });
  }
  // The shown band's counts summed onto one axis (0: x, 1: y).
  project(axis) {
    const v = this.view, base = this.p.info.base[axis];
    const [a0, a1, b0, b1] = axis === 0 ? [v.x0, v.x1, v.y0, v.y1] : [v.y0, v.y1, v.x0, v.x1];
    const xs = [], ys = [];
    for (let a = Math.floor(a0); a < Math.ceil(a1); a++) {
      let sum = 0;
      for (let b = Math.floor(b0); b < Math.ceil(b1); b++) sum += axis === 0 ? this.value(a, b) : this.value(b, a);
      xs.push(a + base);
      ys.push(sum);
    }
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
