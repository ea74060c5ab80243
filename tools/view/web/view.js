// The viewer's page: one event stream from the viewer brings the streams'
// list, the latest frame of each camera, cloud and scan, rows of the time
// series and the simulation's time and state. Frames that arrive faster than
// the page draws are coalesced to the latest; each series keeps a bounded
// window, so a page left open keeps a fixed size.
'use strict';

const SERIES_WINDOW = 10;      // seconds of simulated time a plot shows
const SERIES_MAX_ROWS = 4000;  // rows a plot keeps at most
const COLOURS = ['#e6194b', '#3cb44b', '#4363d8', '#f58231', '#911eb4', '#42d4f4', '#f032e6', '#9a6324'];
const BACKGROUND = [17, 17, 24];
const SECTIONS = {image: 'images', cloud: 'clouds', scan: 'scans', series: 'series'};

const panels = new Map();  // stream id -> panel
let drawScheduled = false;

function element(tag, attributes, text) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attributes || {})) e.setAttribute(k, v);
  if (text !== undefined) e.textContent = text;
  return e;
}

function bytesOf(base64) {
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
  return bytes;
}

function scheduleDraw() {
  if (drawScheduled) return;
  drawScheduled = true;
  requestAnimationFrame(() => {
    drawScheduled = false;
    for (const panel of panels.values()) {
      if (panel.dirty) {
        panel.dirty = false;
        panel.draw();
      }
    }
  });
}

function title(info) {
  const instance = info.id.includes('.') ? info.id.slice(0, info.id.indexOf('.')) : info.component;
  return instance + ':' + info.port;
}

class Panel {
  constructor(info, width, height) {
    this.info = info;
    this.dirty = false;
    this.root = element('div', {class: 'panel', 'data-kind': info.kind, 'data-stream': info.id});
    this.root.append(element('h3', {}, title(info)));
    this.canvas = element('canvas', {width: width, height: height, 'data-stream': info.id});
    this.caption = element('div', {class: 'caption'}, 'no sample yet');
    this.root.append(this.canvas, this.caption);
    document.querySelector('#' + SECTIONS[info.kind] + ' .panels').append(this.root);
  }
  remove() { this.root.remove(); }
  stamp(t) { this.caption.textContent = 't = ' + t.toFixed(2) + ' s'; }
}

class ImagePanel extends Panel {
  constructor(info) {
    super(info, 64, 48);
    this.pending = null;
    this.decoding = false;
  }
  frame(m) {
    this.pending = m;
    this.decodeNext();
  }
  // One decode at a time; frames that came meanwhile are coalesced to the latest.
  decodeNext() {
    if (this.decoding || !this.pending) return;
    const m = this.pending;
    this.pending = null;
    this.decoding = true;
    createImageBitmap(new Blob([bytesOf(m.data)], {type: m.mime})).then((bitmap) => {
      this.bitmap && this.bitmap.close();
      this.bitmap = bitmap;
      this.shown = m;
      this.dirty = true;
      scheduleDraw();
    }).catch((error) => {
      this.caption.textContent = 'cannot decode the image: ' + error;
    }).finally(() => {
      this.decoding = false;
      this.decodeNext();
    });
  }
  draw() {
    if (!this.bitmap) return;
    if (this.canvas.width !== this.bitmap.width || this.canvas.height !== this.bitmap.height) {
      this.canvas.width = this.bitmap.width;
      this.canvas.height = this.bitmap.height;
    }
    this.canvas.getContext('2d').drawImage(this.bitmap, 0, 0);
    this.caption.textContent = 't = ' + this.shown.t.toFixed(2) + ' s, ' + this.shown.width + ' × ' + this.shown.height;
  }
}

// A cloud drawn by the page's own projection into an image with a depth
// buffer: the sensor's frame has x ahead, y left and z up.
class CloudPanel extends Panel {
  constructor(info) {
    super(info, 400, 300);
    this.points = null;
    this.count = 0;
    this.reset();
    this.zbuffer = new Float32Array(this.canvas.width * this.canvas.height);
    this.image = this.canvas.getContext('2d').createImageData(this.canvas.width, this.canvas.height);
    let last = null;
    this.canvas.addEventListener('pointerdown', (e) => {
      last = [e.clientX, e.clientY];
      this.canvas.setPointerCapture(e.pointerId);
    });
    this.canvas.addEventListener('pointermove', (e) => {
      if (!last) return;
      this.yaw -= (e.clientX - last[0]) * 0.01;
      this.pitch = Math.max(-1.5, Math.min(1.5, this.pitch + (e.clientY - last[1]) * 0.01));
      last = [e.clientX, e.clientY];
      this.redraw();
    });
    this.canvas.addEventListener('pointerup', () => { last = null; });
    this.canvas.addEventListener('wheel', (e) => {
      e.preventDefault();
      this.zoom *= Math.exp(e.deltaY * 0.001);
      this.redraw();
    }, {passive: false});
    this.canvas.addEventListener('dblclick', () => {
      this.reset();
      this.redraw();
    });
  }
  reset() {
    this.yaw = 0;
    this.pitch = 0.35;
    this.zoom = 1;
  }
  redraw() {
    this.dirty = true;
    scheduleDraw();
  }
  frame(m) {
    const bytes = bytesOf(m.data);
    this.points = new DataView(bytes.buffer);
    this.count = m.points;
    this.t = m.t;
    this.redraw();
  }
  draw() {
    const w = this.canvas.width, h = this.canvas.height, pixels = this.image.data;
    for (let i = 0; i < w * h; ++i) {
      pixels[4 * i] = BACKGROUND[0];
      pixels[4 * i + 1] = BACKGROUND[1];
      pixels[4 * i + 2] = BACKGROUND[2];
      pixels[4 * i + 3] = 255;
    }
    this.zbuffer.fill(Infinity);
    const v = this.points, n = this.count, size = 15;
    let drawn = 0;
    if (n > 0) {
      // Turn about the cloud's centre, far enough to see all of it.
      let lo = [Infinity, Infinity, Infinity], hi = [-Infinity, -Infinity, -Infinity];
      for (let k = 0; k < n; ++k) {
        for (let a = 0; a < 3; ++a) {
          const c = v.getFloat32(k * size + 4 * a, true);
          lo[a] = Math.min(lo[a], c);
          hi[a] = Math.max(hi[a], c);
        }
      }
      const centre = [0, 1, 2].map((a) => (lo[a] + hi[a]) / 2);
      const radius = Math.max(1e-3, Math.hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]) / 2);
      const distance = 2.5 * radius * this.zoom;
      const cp = Math.cos(this.pitch), sp = Math.sin(this.pitch), cy = Math.cos(this.yaw), sy = Math.sin(this.yaw);
      const forward = [cp * cy, cp * sy, -sp];
      const right = [sy, -cy, 0];
      const up = [right[1] * forward[2] - right[2] * forward[1], right[2] * forward[0] - right[0] * forward[2],
                  right[0] * forward[1] - right[1] * forward[0]];
      const eye = [0, 1, 2].map((a) => centre[a] - distance * forward[a]);
      const focal = 0.9 * h;
      for (let k = 0; k < n; ++k) {
        const o = k * size;
        const d = [v.getFloat32(o, true) - eye[0], v.getFloat32(o + 4, true) - eye[1], v.getFloat32(o + 8, true) - eye[2]];
        const z = d[0] * forward[0] + d[1] * forward[1] + d[2] * forward[2];
        if (z <= 1e-3) continue;
        const x = Math.round(w / 2 + focal * (d[0] * right[0] + d[1] * right[1] + d[2] * right[2]) / z);
        const y = Math.round(h / 2 - focal * (d[0] * up[0] + d[1] * up[1] + d[2] * up[2]) / z);
        let any = false;
        for (let dy = 0; dy < 2; ++dy) {
          for (let dx = 0; dx < 2; ++dx) {
            const px = x + dx, py = y + dy;
            if (px < 0 || py < 0 || px >= w || py >= h) continue;
            const i = py * w + px;
            if (z >= this.zbuffer[i]) continue;
            this.zbuffer[i] = z;
            pixels[4 * i] = v.getUint8(o + 12);
            pixels[4 * i + 1] = v.getUint8(o + 13);
            pixels[4 * i + 2] = v.getUint8(o + 14);
            any = true;
          }
        }
        if (any) ++drawn;
      }
    }
    this.canvas.getContext('2d').putImageData(this.image, 0, 0);
    this.canvas.dataset.drawn = String(drawn);
    if (this.t !== undefined) this.caption.textContent = 't = ' + this.t.toFixed(2) + ' s, ' + n + ' points';
  }
}

// Bearings in the scanner's plane: 0 straight ahead (up in the plot), positive to the left.
class ScanPanel extends Panel {
  constructor(info) {
    super(info, 300, 300);
    this.scan = null;
  }
  frame(m) {
    this.scan = m;
    this.dirty = true;
    scheduleDraw();
  }
  draw() {
    const m = this.scan, c = this.canvas.getContext('2d'), w = this.canvas.width, h = this.canvas.height;
    c.fillStyle = 'rgb(' + BACKGROUND.join(',') + ')';
    c.fillRect(0, 0, w, h);
    // Scaled to the farthest reading, so that a long-range scanner in a small room still shows it.
    let reach = 0.5;
    for (const r of m.ranges) reach = Math.max(reach, r);
    if (m.maxRange > 0) reach = Math.min(reach, m.maxRange);
    reach *= 1.05;
    const scale = (Math.min(w, h) / 2 - 10) / reach;
    const cx = w / 2, cy = h / 2;
    c.strokeStyle = '#3a3a4a';
    c.fillStyle = '#888';
    c.font = '10px sans-serif';
    const step = [0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50, 100].find((s) => reach / s <= 6) || 100;
    for (let r = step; r <= reach; r += step) {
      c.beginPath();
      c.arc(cx, cy, r * scale, 0, 2 * Math.PI);
      c.stroke();
      c.fillText(+r.toFixed(1) + ' m', cx + 2, cy - r * scale - 2);
    }
    for (let a = 0; a < 12; ++a) {
      c.beginPath();
      c.moveTo(cx, cy);
      c.lineTo(cx + Math.cos(a * Math.PI / 6) * reach * scale, cy + Math.sin(a * Math.PI / 6) * reach * scale);
      c.stroke();
    }
    c.fillStyle = '#7fdc7f';
    for (let i = 0; i < m.ranges.length; ++i) {
      const x = cx - Math.sin(m.angles[i]) * m.ranges[i] * scale;
      const y = cy - Math.cos(m.angles[i]) * m.ranges[i] * scale;
      c.fillRect(x - 1, y - 1, 3, 3);
    }
    this.canvas.dataset.points = String(m.ranges.length);
    this.caption.textContent = 't = ' + m.t.toFixed(2) + ' s, ' + m.ranges.length + ' readings';
  }
}

class SeriesPanel extends Panel {
  constructor(info) {
    super(info, 480, 160);
    this.rows = [];
    this.legend = element('div', {class: 'legend'});
    this.root.insertBefore(this.legend, this.caption);
  }
  add(rows) {
    for (const row of rows) {
      // A new run starts again from 0: its plot starts afresh.
      if (this.rows.length > 0 && row[0] < this.rows[this.rows.length - 1][0]) this.rows = [];
      this.rows.push(row);
    }
    const newest = this.rows.length ? this.rows[this.rows.length - 1][0] : 0;
    let first = 0;
    while (first < this.rows.length && this.rows[first][0] < newest - SERIES_WINDOW) ++first;
    first = Math.max(first, this.rows.length - SERIES_MAX_ROWS);
    if (first > 0) this.rows.splice(0, first);
    this.dirty = true;
    scheduleDraw();
  }
  labels(count) {
    const given = this.info.labels;
    return Array.from({length: count}, (_, i) => (given && given[i]) || String(i + 1));
  }
  draw() {
    const c = this.canvas.getContext('2d'), w = this.canvas.width, h = this.canvas.height, rows = this.rows;
    c.fillStyle = '#fff';
    c.fillRect(0, 0, w, h);
    if (rows.length === 0) return;
    const t1 = rows[rows.length - 1][0], t0 = Math.min(rows[0][0], t1 - 1e-9);
    const count = rows[rows.length - 1].length - 1;
    let lo = Infinity, hi = -Infinity;
    for (const row of rows) {
      for (let j = 1; j < row.length; ++j) {
        if (row[j] === null) continue;
        lo = Math.min(lo, row[j]);
        hi = Math.max(hi, row[j]);
      }
    }
    if (!isFinite(lo)) { lo = -1; hi = 1; }
    if (hi - lo < 1e-9) { lo -= 1; hi += 1; }
    const left = 50, bottom = h - 18, top = 6, right = w - 6;
    const x = (t) => left + (t - t0) / (t1 - t0) * (right - left);
    const y = (v) => bottom - (v - lo) / (hi - lo) * (bottom - top);
    c.strokeStyle = '#ccc';
    c.fillStyle = '#555';
    c.font = '10px sans-serif';
    c.strokeRect(left, top, right - left, bottom - top);
    c.fillText(hi.toPrecision(3), 2, top + 8);
    c.fillText(lo.toPrecision(3), 2, bottom);
    c.fillText(t0.toFixed(2) + ' s', left, h - 4);
    c.fillText(t1.toFixed(2) + ' s', right - 40, h - 4);
    for (let j = 1; j <= count; ++j) {
      c.strokeStyle = COLOURS[(j - 1) % COLOURS.length];
      c.beginPath();
      let pen = false;
      for (const row of rows) {
        if (row[j] === null || row[j] === undefined) { pen = false; continue; }
        pen ? c.lineTo(x(row[0]), y(row[j])) : c.moveTo(x(row[0]), y(row[j]));
        pen = true;
      }
      c.stroke();
    }
    if (this.legend.childElementCount !== count) {
      this.legend.replaceChildren(...this.labels(count).map((label, i) => {
        const e = element('span', {}, label);
        e.style.setProperty('--colour', COLOURS[i % COLOURS.length]);
        return e;
      }));
    }
    this.canvas.dataset.tmin = String(t0);
    this.canvas.dataset.tmax = String(t1);
    this.caption.textContent = 't = ' + t0.toFixed(2) + ' … ' + t1.toFixed(2) + ' s, ' + rows.length + ' samples';
  }
}

const KINDS = {image: ImagePanel, cloud: CloudPanel, scan: ScanPanel, series: SeriesPanel};

function updateStreams(list) {
  const wanted = new Set(list.map((s) => s.id));
  for (const [id, panel] of panels) {
    if (!wanted.has(id)) {
      panel.remove();
      panels.delete(id);
    }
  }
  for (const info of list) {
    if (!panels.has(info.id) && KINDS[info.kind]) panels.set(info.id, new KINDS[info.kind](info));
  }
  for (const kind of Object.keys(KINDS)) {
    const section = document.getElementById(SECTIONS[kind]);
    section.classList.toggle('shown', section.querySelector('.panel') !== null);
  }
  document.getElementById('none').hidden = panels.size > 0;
}

function showSimulation(s) {
  const state = document.getElementById('state');
  state.textContent = s.reachable ? s.state : 'not reachable';
  state.dataset.state = s.reachable ? s.state : 'unknown';
  document.getElementById('time').textContent = s.time === null ? 't = –' : 't = ' + s.time.toFixed(2) + ' s';
  document.getElementById('time').dataset.time = String(s.time);
  if (!s.reachable) say(s.message);
}

function say(text) {
  document.getElementById('message').textContent = text;
}

function control(command) {
  const buttons = document.querySelectorAll('#simulation button');
  buttons.forEach((b) => { b.disabled = true; });
  fetch('/api/' + command, {method: 'POST', headers: {'X-Quillon-Control': '1'}})
    .then((response) => response.json())
    .then((outcome) => say(outcome.ok ? '' : outcome.message))
    .catch((error) => say(command + ' failed: ' + error))
    .finally(() => buttons.forEach((b) => { b.disabled = false; }));
}

function connect() {
  const link = document.getElementById('link');
  const events = new EventSource('/events');
  events.onopen = () => {
    link.textContent = 'live';
    link.dataset.connected = 'true';
  };
  events.onerror = () => {
    link.textContent = 'connection lost, trying again…';
    link.dataset.connected = 'false';
  };
  const on = (name, handle) => events.addEventListener(name, (e) => handle(JSON.parse(e.data)));
  on('streams', (m) => updateStreams(m.streams));
  on('simulation', showSimulation);
  for (const kind of ['image', 'cloud', 'scan']) {
    on(kind, (m) => {
      const panel = panels.get(m.id);
      if (panel) panel.frame(m);
    });
  }
  on('series', (m) => {
    const panel = panels.get(m.id);
    if (panel) panel.add(m.rows);
  });
}

for (const command of ['start', 'pause', 'stop']) {
  document.getElementById(command).addEventListener('click', () => control(command));
}
updateStreams([]);
connect();
