// Gates drawn on the page: windows on a 1-D spectrum (two clicks each), a polygon on a 2-D one
// (a click per corner), saved into a gate map of the sort program.
"use strict";

function gateControls(p, what) {
  const div = p.div.querySelector(".gates");
  div.innerHTML = `<div class="bar"><button class="draw">draw ${what}</button><button class="clear">clear</button>
    <input class="map" placeholder="gate map" size="10"><button class="save">save</button></div>
    <div class="gate-list"></div><div class="gate-msg"></div>`;
  return div;
}

function gateMessage(p, text, error) {
  const m = p.div.querySelector(".gate-msg");
  m.textContent = text;
  m.classList.toggle("error", !!error);
}

// The gates go as text, a line each: "window LO HI" or "polygon X Y X Y ...".
async function saveGates(p, lines) {
  const map = p.div.querySelector(".map").value.trim();
  if (!map) return gateMessage(p, "name the gate map to save into", true);
  if (!lines.length) return gateMessage(p, "draw a gate first", true);
  const headers = {"Content-Type": "text/plain"};
  const token = new URLSearchParams(location.search).get("token");
  if (token) headers["X-Tarvik-Token"] = token;
  const r = await fetch("api/gates/" + encodeURIComponent(map), {method: "POST", headers, body: lines.join("\n") + "\n"});
  const d = await r.json().catch(() => ({error: "no answer"}));
  if (!r.ok) return gateMessage(p, "refused: " + d.error, true);
  gateMessage(p, d.message);
  if (d.from_event < 0) waitApplied(p, map);
}

// A sort waiting for data takes the gate with its next block: the page says when it has. A gate
// saved since (into this map or another) rewrote the file with this one still in it, so this one
// applies at the latest from the event the sort takes that file at.
async function waitApplied(p, map) {
  for (let i = 0; i < 600; i++) {
    await new Promise(r => setTimeout(r, 500));
    const d = await (await fetch("api/gates/applied")).json();
    if (d.taken) return gateMessage(p, `saved in ${map}; the running sort applies it from event ${d.from_event} on`);
  }
}

function attachGates(p) {
  if (p.info.ny > 1) attachPolygon(p);
  else attachWindows(p);
}

function attachWindows(p) {
  const div = gateControls(p, "window");
  const windows = [];
  let first = null, drawing = false;
  const list = () => { div.querySelector(".gate-list").textContent = windows.map(w => `[${w[0]}, ${w[1]}]`).join(" "); };
  div.querySelector(".draw").addEventListener("click", () => { drawing = true; first = null; });
  div.querySelector(".clear").addEventListener("click", () => { windows.length = 0; list(); });
  p.div.querySelector(".plot").addEventListener("click", e => {
    const u = p.view.u;
    if (!drawing || !u) return;
    const left = e.clientX - u.over.getBoundingClientRect().left;
    const x = Math.floor(u.posToVal(left, "x"));   // channel c spans [c, c + 1)
    if (first === null) { first = x; return; }
    windows.push([Math.min(first, x), Math.max(first, x)]);
    drawing = false;
    first = null;
    list();
  });
  div.querySelector(".save").addEventListener("click",
    () => saveGates(p, windows.map(w => `window ${w[0]} ${w[1]}`)));
}

function attachPolygon(p) {
  const div = gateControls(p, "polygon");
  const view = p.view, corners = [];
  const list = () => { div.querySelector(".gate-list").textContent = corners.map(c => `(${c[0]}, ${c[1]})`).join(" "); };
  view.overlays.push(ctx => {
    if (!corners.length) return;
    const base = p.info.base;
    ctx.strokeStyle = "#0c0";
    ctx.lineWidth = 2;
    ctx.beginPath();
    for (const [x, y] of corners) ctx.lineTo(...view.pointOf(x - base[0] + 0.5, y - base[1] + 0.5));
    ctx.closePath();
    ctx.stroke();
  });
  div.querySelector(".draw").addEventListener("click", () => { view.mode = "gate"; corners.length = 0; list(); view.draw(); });
  div.querySelector(".clear").addEventListener("click", () => { view.mode = "view"; corners.length = 0; list(); view.draw(); });
  view.canvas.addEventListener("click", e => {
    if (view.mode !== "gate") return;
    const [x, y] = view.cellAt(e.offsetX, e.offsetY);
    corners.push([x + p.info.base[0], y + p.info.base[1]]);
    list();
    view.draw();
  });
  div.querySelector(".save").addEventListener("click", () => {
    view.mode = "view";
    saveGates(p, corners.length ? ["polygon " + corners.flat().join(" ")] : []);
  });
}
