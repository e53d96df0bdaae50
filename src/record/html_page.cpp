// The standalone viewer's page: markup, style and the player script, as
// three fixed parts the export puts the title and the payload between.
// Everything the page needs is in it; it loads nothing from anywhere.
//
// The player decodes the payload once into a DataView and reads particles
// from it as it draws, so a page of hundreds of frames holds one buffer.
#include "record/html_viewer.hpp"

namespace quilm {
namespace {

// Holds a self-contained web page that plays back recorded particle frames on a canvas. In the
// browser the script turns the base64 payload into bytes, walks the frame headers once to note
// where each frame's records start, and then redraws on every animation frame. Playback position,
// play state and camera are shared variables: the controls and pointer handlers change them, and
// the next tick reads them to choose and draw a frame. The script finds its controls by element
// id, so the markup in the second part and the lookups in the third have to change together.
constexpr std::string_view BEFORE_TITLE = R"QHTML(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>)QHTML";

// Opens in the middle of the title element, so the text placed before it has to be HTML-escaped
// already. It ends inside an open JavaScript string, so the payload may hold no double quote,
// backslash or line break, which plain base64 satisfies. The starting state in the markup mirrors
// the script's: Loop carries the "on" class and 1x is selected because looping starts true and
// speed starts at 1. The [hidden] rule needs !important, since the label rule's display: flex
// would otherwise show the cutaway box in 2D. touch-action: none keeps touch drags coming to the
// pointer handlers instead of scrolling the page.
constexpr std::string_view BEFORE_PAYLOAD = R"QHTML( — quilm Pre-Rendered Movable Area</title>
<style>
html, body { margin: 0; padding: 0; overflow: hidden; background: #090c12; color: #e8f0fa;
  font: 12px monospace; height: 100%; }
#view { position: fixed; left: 0; top: 0; width: 100vw; height: 100vh; display: block;
  cursor: grab; touch-action: none; }
.panel { position: fixed; left: 50%; transform: translateX(-50%); display: flex;
  align-items: center; gap: 10px; padding: 8px 12px; background: rgba(12,17,27,.88);
  border: 1px solid #344460; border-radius: 10px; white-space: nowrap; user-select: none; }
#top { top: 10px; }
#bottom { bottom: 10px; }
.badge { color: #38bdf8; font-weight: bold; letter-spacing: 1px; }
.hint { color: #8a9ab4; }
button, select { font: 12px monospace; color: #e8f0fa; background: #18202f;
  border: 1px solid #344460; border-radius: 6px; padding: 3px 9px; cursor: pointer; }
button:hover, select:hover { border-color: #38bdf8; color: #38bdf8; }
button.on { background: #38bdf8; color: #090c12; border-color: #38bdf8; }
input[type=range] { accent-color: #38bdf8; }
#scrub { width: 320px; }
label { display: flex; align-items: center; gap: 6px; }
[hidden] { display: none !important; }
</style>
</head>
<body>
<canvas id="view"></canvas>
<div class="panel" id="top">
  <span class="badge">QUILM PRE-RENDERED · ZERO PHYSICS</span>
  <span id="info"></span>
  <button id="reset">Reset View</button>
  <label id="cutbox" hidden><input type="checkbox" id="cut">Cutaway Z:<input type="range" id="cutz"></label>
  <span class="hint" id="hint"></span>
</div>
<div class="panel" id="bottom">
  <button id="play">Pause</button>
  <button id="loop" class="on">Loop</button>
  <input type="range" id="scrub" min="0" max="0" step="1" value="0">
  <span id="readout"></span>
  <select id="speed">
    <option value="0.25">0.25x</option>
    <option value="0.5">0.5x</option>
    <option value="1" selected>1x</option>
    <option value="2">2x</option>
  </select>
</div>
<script>
const PAYLOAD = ")QHTML";

// Starts by closing the payload string. All fields are little endian, after a 28-byte header, and
// these offsets have to match the payload's writer. A record is three int16 coordinates, three
// colour bytes and a style byte: bit 0 marks gas, bit 1 glow, the high four bits size. With S =
// 10, a stored 16380 lies 16380 * 10 / 32760 = 5 from the centre. A cut-off payload keeps only
// whole records. Canvas has no depth buffer, so 3D sorts far to near, and 2D draws gas last.
// Elapsed time is capped at 0.05 s, so a stalled tab resumes without a jump.
constexpr std::string_view AFTER_PAYLOAD = R"QHTML(";
(function () {
  'use strict';
  const QUANT = 32760;

  // The payload: header, then frames of (time, count, 10-byte records).
  const raw = atob(PAYLOAD);
  const bytes = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; ++i) bytes[i] = raw.charCodeAt(i);
  const dv = new DataView(bytes.buffer);
  const F = dv.getUint32(0, true);
  const c = [dv.getFloat32(4, true), dv.getFloat32(8, true), dv.getFloat32(12, true)];
  const S = dv.getFloat32(16, true);
  const sizeBase = dv.getFloat32(20, true);
  const fps = dv.getUint16(24, true);
  const is3d = dv.getUint8(26) === 1;
  const frames = [];
  let off = 28;
  for (let f = 0; f < F && off + 8 <= bytes.length; ++f) {
    const t = dv.getFloat32(off, true);
    let m = dv.getUint32(off + 4, true);
    off += 8;
    m = Math.min(m, Math.floor((bytes.length - off) / 10));
    frames.push({ t: t, m: m, at: off });
    off += m * 10;
  }
  const count = frames.length;

  const canvas = document.getElementById('view');
  const ctx = canvas.getContext('2d');
  const $ = (id) => document.getElementById(id);
  const playBtn = $('play'), loopBtn = $('loop'), scrub = $('scrub'), readout = $('readout');
  const speedSel = $('speed'), cutBox = $('cut'), cutZ = $('cutz');

  $('info').textContent = (is3d ? '3D' : '2D') + ' | ' + count + 'f @ ' + fps + ' FPS';
  $('hint').textContent = is3d ? 'Drag:Orbit · Shift/Right:Pan · Scroll:Zoom' : 'Drag:Pan · Scroll:Zoom';
  if (is3d) {
    $('cutbox').hidden = false;
    cutZ.min = String(-S);
    cutZ.max = String(S);
    cutZ.step = String(S / 100);
    cutZ.value = String(c[2]);
  }
  scrub.max = String(Math.max(count - 1, 0));

  let W = 1, H = 1;
  const cam = { tx: 0, ty: 0, tz: 0, zoom: 1, yaw: 0, pitch: 0, dist: 1 };
  function resetView() {
    cam.tx = c[0]; cam.ty = c[1]; cam.tz = c[2];
    cam.zoom = Math.min(W, H) / (2.4 * S);
    cam.yaw = 0.55; cam.pitch = 0.32; cam.dist = 2.8 * S;
  }
  function resize() {
    const dpr = window.devicePixelRatio || 1;
    W = Math.max(1, window.innerWidth);
    H = Math.max(1, window.innerHeight);
    canvas.width = Math.round(W * dpr);
    canvas.height = Math.round(H * dpr);
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  }
  resize();
  resetView();
  window.addEventListener('resize', resize);

  let pos = 0, playing = true, looping = true, speed = 1;
  function setPlaying(p) { playing = p; playBtn.textContent = p ? 'Pause' : 'Play'; }
  playBtn.addEventListener('click', () => setPlaying(!playing));
  loopBtn.addEventListener('click', () => {
    looping = !looping;
    loopBtn.classList.toggle('on', looping);
  });
  scrub.addEventListener('input', () => { pos = Number(scrub.value); setPlaying(false); });
  speedSel.addEventListener('change', () => { speed = Number(speedSel.value) || 1; });
  $('reset').addEventListener('click', resetView);
  window.addEventListener('keydown', (e) => {
    if (e.code === 'Space' || e.key === ' ') {
      e.preventDefault();
      setPlaying(!playing);
    }
  });

  // Pointer: 2D drag pans; 3D left drag orbits, Shift or another button pans.
  let drag = null;
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());
  canvas.addEventListener('pointerdown', (e) => {
    drag = { x: e.clientX, y: e.clientY, pan: !is3d || e.shiftKey || e.button !== 0 };
    canvas.setPointerCapture(e.pointerId);
  });
  canvas.addEventListener('pointermove', (e) => {
    if (!drag) return;
    const dx = e.clientX - drag.x, dy = e.clientY - drag.y;
    drag.x = e.clientX; drag.y = e.clientY;
    if (!is3d) {
      cam.tx -= dx / cam.zoom;
      cam.ty += dy / cam.zoom;
    } else if (drag.pan) {
      const b = basis();
      const k = cam.dist / (0.9 * H);
      for (let a = 0; a < 3; ++a) {
        const d = (-b.r[a] * dx + b.u[a] * dy) * k;
        if (a === 0) cam.tx += d; else if (a === 1) cam.ty += d; else cam.tz += d;
      }
    } else {
      cam.yaw -= 0.008 * dx;
      cam.pitch = Math.max(-1.48, Math.min(1.48, cam.pitch + 0.007 * dy));
    }
  });
  const endDrag = () => { drag = null; };
  canvas.addEventListener('pointerup', endDrag);
  canvas.addEventListener('pointercancel', endDrag);
  canvas.addEventListener('wheel', (e) => {
    e.preventDefault();
    const f = Math.exp(-0.0014 * e.deltaY);
    if (is3d) cam.dist = Math.max(5, Math.min(Math.max(12 * S, 5), cam.dist / f));
    else cam.zoom = Math.max(0.3, Math.min(160, cam.zoom * f));
  }, { passive: false });

  function basis() {
    const cp = Math.cos(cam.pitch);
    const e = [cam.tx + cam.dist * Math.sin(cam.yaw) * cp, cam.ty + cam.dist * Math.sin(cam.pitch),
               cam.tz + cam.dist * Math.cos(cam.yaw) * cp];
    let fw = [cam.tx - e[0], cam.ty - e[1], cam.tz - e[2]];
    const fl = Math.hypot(fw[0], fw[1], fw[2]) || 1;
    fw = [fw[0] / fl, fw[1] / fl, fw[2] / fl];
    // right = forward x world up (0, 1, 0); up = right x forward.
    let r = [-fw[2], 0, fw[0]];
    const rl = Math.hypot(r[0], r[2]) || 1;
    r = [r[0] / rl, 0, r[2] / rl];
    const u = [r[1] * fw[2] - r[2] * fw[1], r[2] * fw[0] - r[0] * fw[2], r[0] * fw[1] - r[1] * fw[0]];
    return { e: e, f: fw, r: r, u: u };
  }

  const rgb = (o, k) => 'rgb(' + Math.round(bytes[o + 6] * k) + ',' + Math.round(bytes[o + 7] * k) + ',' +
    Math.round(bytes[o + 8] * k) + ')';
  const coord = (o, a) => c[a] + dv.getInt16(o + 2 * a, true) * S / QUANT;

  function disc(x, y, r) {
    if (x + r < 0 || y + r < 0 || x - r > W || y - r > H) return false;
    ctx.beginPath();
    ctx.arc(x, y, r, 0, 6.283185307179586);
    ctx.fill();
    return true;
  }

  function draw2d(fr) {
    const gas = [];
    ctx.globalAlpha = 1;
    ctx.globalCompositeOperation = 'source-over';
    for (let i = 0; i < fr.m; ++i) {
      const o = fr.at + i * 10, style = bytes[o + 9];
      if (style & 1) { gas.push(o); continue; }
      const x = W / 2 + (coord(o, 0) - cam.tx) * cam.zoom;
      const y = H / 2 - (coord(o, 1) - cam.ty) * cam.zoom;
      const r = Math.max(0.9, 0.72 * sizeBase * cam.zoom * (0.75 + 0.2 * (style >> 4)));
      ctx.fillStyle = rgb(o, 1);
      disc(x, y, r);
    }
    for (const o of gas) {
      const style = bytes[o + 9], glow = (style & 2) !== 0;
      ctx.globalCompositeOperation = glow ? 'lighter' : 'source-over';
      ctx.globalAlpha = glow ? 0.42 : 0.28;
      const x = W / 2 + (coord(o, 0) - cam.tx) * cam.zoom;
      const y = H / 2 - (coord(o, 1) - cam.ty) * cam.zoom;
      const r = Math.max(0.9, 0.72 * sizeBase * cam.zoom * (0.75 + 0.2 * (style >> 4)));
      ctx.fillStyle = rgb(o, 1);
      disc(x, y, r);
    }
    ctx.globalAlpha = 1;
    ctx.globalCompositeOperation = 'source-over';
  }

  function draw3d(fr) {
    const b = basis();
    const focal = 0.5 * H / Math.tan(0.3665);
    const cut = cutBox.checked ? Number(cutZ.value) : Infinity;
    // Sorted far to near below.
    const items = [];
    for (let i = 0; i < fr.m; ++i) {
      const o = fr.at + i * 10, style = bytes[o + 9];
      const x = coord(o, 0), y = coord(o, 1), z = coord(o, 2);
      if (!(style & 1) && z > cut) continue;
      const dx = x - b.e[0], dy = y - b.e[1], dz = z - b.e[2];
      const depth = dx * b.f[0] + dy * b.f[1] + dz * b.f[2];
      if (!(depth > 1)) continue;
      const sx = W / 2 + (dx * b.r[0] + dy * b.r[1] + dz * b.r[2]) * focal / depth;
      const sy = H / 2 - (dx * b.u[0] + dy * b.u[1] + dz * b.u[2]) * focal / depth;
      items.push({ d: depth, o: o, x: sx, y: sy });
    }
    items.sort((p, q) => q.d - p.d);
    for (const it of items) {
      const style = bytes[it.o + 9];
      const r = Math.max(1, 0.68 * sizeBase * (0.75 + 0.2 * (style >> 4)) * focal / it.d);
      if (style & 1) {
        const glow = (style & 2) !== 0;
        ctx.globalCompositeOperation = glow ? 'lighter' : 'source-over';
        ctx.globalAlpha = glow ? 0.40 : 0.26;
        ctx.fillStyle = rgb(it.o, 1);
      } else {
        ctx.globalCompositeOperation = 'source-over';
        ctx.globalAlpha = 1;
        ctx.fillStyle = rgb(it.o, Math.max(0.55, Math.min(1.12, 1.15 - 0.22 * it.d / cam.dist)));
      }
      disc(it.x, it.y, r);
    }
    ctx.globalAlpha = 1;
    ctx.globalCompositeOperation = 'source-over';
  }

  let last = null;
  function tick(now) {
    const elapsed = last === null ? 0 : Math.min((now - last) / 1000, 0.05);
    last = now;
    if (playing && count > 0) {
      pos += elapsed * fps * speed;
      if (pos >= count) {
        if (looping) pos = pos % count;
        else { pos = count - 1; setPlaying(false); }
      }
    }
    const k = Math.min(Math.max(Math.floor(pos), 0), Math.max(count - 1, 0));
    ctx.fillStyle = '#090c12';
    ctx.fillRect(0, 0, W, H);
    if (count > 0) {
      const fr = frames[k];
      if (is3d) draw3d(fr); else draw2d(fr);
      if (Number(scrub.value) !== k) scrub.value = String(k);
      readout.textContent = 'F ' + (k + 1) + '/' + count + ' · ' + fr.t.toFixed(1) + ' µs';
    }
    window.requestAnimationFrame(tick);
  }
  window.requestAnimationFrame(tick);
})();
</script>
</body>
</html>
)QHTML";

}  // namespace

// The parts are matched to the fields of HtmlTemplate by position, and since all three have the
// same type, a swapped pair would still compile and give a broken page. The caller's output has to
// run first part, title, second part, payload, third part, with nothing added around the payload,
// because the quotes on both sides of it are already in the second and third parts. The constants
// have static storage, so views of them stay valid for the whole run.
HtmlTemplate html_template() {
    return {BEFORE_TITLE, BEFORE_PAYLOAD, AFTER_PAYLOAD};
}

}  // namespace quilm
