// The viewer's page: one event stream from the viewer brings the streams'
// list, the latest frame of each camera, cloud and scan, rows of the time
// series and the simulation's time and state. Frames that arrive faster than
// the page draws are coalesced to the latest; each series keeps a bounded
// window, so a page left open keeps a fixed size. Freezing the display holds
// what arrives (only the latest frame of each stream, a bounded backlog of
// rows) and shows it once the display goes on.
'use strict';

const SERIES_WINDOW = 10;      // seconds of simulated time a plot shows
const SERIES_MAX_ROWS = 4000;  // rows a plot keeps at most
const COLOURS = ['#e6194b', '#3cb44b', '#4363d8', '#f58231', '#911eb4', '#42d4f4', '#f032e6', '#9a6324'];
const BACKGROUND = [17, 17, 24];
const SECTIONS = {image: 'images', cloud: 'clouds', scan: 'scans', series: 'series'};
const HIDDEN_KEY = 'quillon-view-hidden';

const panels = new Map();  // stream id -> panel
let drawScheduled = false;
let frozen = false;
let simulation = {reachable: false, state: 'unknown', time: null};
let commandRunning = false;
let linkMessage = false;  // the message shown tells why the simulator is not reachable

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
      if (panel.dirty && !panel.root.hidden) {
        panel.dirty = false;
        panel.draw();
      }
    }
  });
}

function instanceOf(info) {
  return info.id.includes('.') ? info.id.slice(0, info.id.indexOf('.')) : info.component;
}

function title(info) {
  return instanceOf(info) + ':' + info.port;
}

// A step of 1, 2 or 5 times a power of ten that divides span into at most about count parts.
function niceStep(span, count) {
  const raw = Math.max(span, 1e-9) / count;
  const power = Math.pow(10, Math.floor(Math.log10(raw)));
  for (const m of [1, 2, 5, 10]) if (m * power >= raw) return m * power;
  return 10 * power;
}

// A number as a step of the given size shows it.
function tick(value, step) {
  const digits = Math.max(0, -Math.floor(Math.log10(step) + 1e-9));
  return value.toFixed(Math.min(digits, 6));
}

function loadHidden() {
  try {
    return new Set(JSON.parse(localStorage.getItem(HIDDEN_KEY) || '[]'));
  } catch (error) {
    return new Set();
  }
}

function saveHidden() {
  const hidden = [...panels.values()].filter((p) => p.root.hidden).map((p) => p.info.id);
  try {
    localStorage.setItem(HIDDEN_KEY, JSON.stringify(hidden));
  } catch (error) {
    // Storage refused (a private window): the choice holds for this page only.
  }
}

class Panel {
  constructor(info, width, height) {
    this.info = info;
    this.dirty = false;
    this.held = null;
    this.root = element('div', {class: 'panel', 'data-kind': info.kind, 'data-stream': info.id});
    this.root.append(element('h3', {}, title(info)));
    this.tools = element('div', {class: 'tools'});
    this.canvas = element('canvas', {width: width, height: height, 'data-stream': info.id});
    this.view = element('div', {class: 'view'});
    this.view.append(this.canvas);
    this.caption = element('div', {class: 'caption'}, 'no sample yet');
    this.root.append(this.tools, this.view, this.caption);
    document.querySelector('#' + SECTIONS[info.kind] + ' .panels').append(this.root);
  }
  remove() { this.root.remove(); }
  redraw() {
    this.dirty = true;
    scheduleDraw();
  }
  // A frame that arrived: drawn, or held while the display is frozen.
  receive(m) {
    if (frozen) {
      this.held = m;
    } else {
      this.frame(m);
    }
  }
  thaw() {
    if (this.held) this.frame(this.held);
    this.held = null;
  }
  show(shown) {
    this.root.hidden = !shown;
    if (shown) this.redraw();
  }
  // The pointer's place in the canvas's own pixels.
  canvasPoint(e) {
    const r = this.canvas.getBoundingClientRect();
    return [(e.clientX - r.left) * this.canvas.width / r.width, (e.clientY - r.top) * this.canvas.height / r.height];
  }
  button(label, action, attributes) {
    const b = element('button', {type: 'button', ...(attributes || {})}, label);
    b.addEventListener('click', action);
    this.tools.append(b);
    return b;
  }
}

class ImagePanel extends Panel {
  constructor(info) {
    super(info, 64, 48);
    this.pending = null;
    this.decoding = false;
    this.zoom = 4;
    this.zoomChoice = element('select', {'data-role': 'zoom', 'aria-label': 'zoom'});
    for (const z of [1, 2, 4, 8, 16]) this.zoomChoice.append(element('option', {value: String(z)}, z + '×'));
    this.zoomChoice.value = String(this.zoom);
    this.zoomChoice.addEventListener('change', () => this.setZoom(Number(this.zoomChoice.value)));
    const label = element('label', {}, 'zoom ');
    label.append(this.zoomChoice);
    this.tools.append(label);
    this.button('Save PNG', () => this.save(), {'data-role': 'save'});
    this.readout = element('div', {class: 'readout'}, '');
    this.root.insertBefore(this.readout, this.caption);
    this.canvas.addEventListener('wheel', (e) => {
      e.preventDefault();
      const steps = [1, 2, 4, 8, 16];
      const i = steps.indexOf(this.zoom) + (e.deltaY < 0 ? 1 : -1);
      this.setZoom(steps[Math.max(0, Math.min(steps.length - 1, i))]);
    }, {passive: false});
    this.canvas.addEventListener('pointermove', (e) => this.read(e));
    this.canvas.addEventListener('pointerleave', () => { this.readout.textContent = ''; });
    this.setZoom(this.zoom);
  }
  setZoom(zoom) {
    this.zoom = zoom;
    this.zoomChoice.value = String(zoom);
    this.canvas.style.width = this.canvas.width * zoom + 'px';
    this.canvas.dataset.zoom = String(zoom);
  }
  // The picture's column and row under the pointer (row 0 at the top) and its colour.
  read(e) {
    if (!this.bitmap) return;
    const [x, y] = this.canvasPoint(e).map(Math.floor);
    if (x < 0 || y < 0 || x >= this.canvas.width || y >= this.canvas.height) return;
    const [r, g, b] = this.canvas.getContext('2d').getImageData(x, y, 1, 1).data;
    this.readout.textContent = 'x ' + x + ', y ' + y + ': R ' + r + ' G ' + g + ' B ' + b;
  }
  save() {
    if (!this.shown) return;
    const name = instanceOf(this.info) + '-' + this.info.port + '-' + this.shown.t.toFixed(3) + '.png';
    this.canvas.toBlob((blob) => {
      const link = element('a', {download: name, href: URL.createObjectURL(blob)});
      document.body.append(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    }, 'image/png');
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
      this.redraw();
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
      this.setZoom(this.zoom);
    }
    this.canvas.getContext('2d').drawImage(this.bitmap, 0, 0);
    this.caption.textContent = 't = ' + this.shown.t.toFixed(2) + ' s, ' + this.shown.width + ' × ' + this.shown.height;
  }
}

// A cloud drawn in its own frame by the page's own projection into an image
// with a depth buffer. The depth component's frame has x along the sensor's
// view, y to the picture's right and z up in the picture (a left-handed
// frame); the page turns it into a right-handed one for the projection by
// mirroring y, so that what is right in the picture is drawn right.
class CloudPanel extends Panel {
  constructor(info) {
    super(info, 400, 300);
    this.points = null;
    this.count = 0;
    this.pointSize = 2;
    this.reset();
    this.zbuffer = new Float32Array(this.canvas.width * this.canvas.height);
    this.image = this.canvas.getContext('2d').createImageData(this.canvas.width, this.canvas.height);
    this.button('Camera view', () => {
      this.camera = true;
      this.redraw();
    }, {'data-role': 'camera-view'});
    this.button('Turn view', () => {
      this.reset();
      this.redraw();
    }, {'data-role': 'orbit-view'});
    this.sizeChoice = element('input', {type: 'range', min: '1', max: '6', value: String(this.pointSize),
                                        'data-role': 'point-size', 'aria-label': 'point size'});
    this.sizeChoice.addEventListener('input', () => {
      this.pointSize = Number(this.sizeChoice.value);
      this.redraw();
    });
    const label = element('label', {}, 'point size ');
    label.append(this.sizeChoice);
    this.tools.append(label);
    this.frameNote = element('div', {class: 'frame'},
                             'Frame of the cloud: x along the sensor\'s view, y to the right and z up in its picture ' +
                             '(red, green, blue axes). Depth component: distances in depth-buffer units, 0 at the ' +
                             'near and 1 at the far clipping plane along the view, not metres.');
    this.root.append(this.frameNote);
    let last = null;
    this.canvas.addEventListener('pointerdown', (e) => {
      last = [e.clientX, e.clientY];
      this.canvas.setPointerCapture(e.pointerId);
    });
    this.canvas.addEventListener('pointermove', (e) => {
      if (!last) return;
      this.camera = false;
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
    this.camera = false;
    this.yaw = -0.6;
    this.pitch = 0.35;
    this.zoom = 1;
  }
  frame(m) {
    const bytes = bytesOf(m.data);
    this.points = new DataView(bytes.buffer);
    this.count = m.points;
    this.t = m.t;
    this.redraw();
  }
  // The point k in the drawing's right-handed frame.
  point(k) {
    const o = k * 15, v = this.points;
    return [v.getFloat32(o, true), -v.getFloat32(o + 4, true), v.getFloat32(o + 8, true)];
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
    const n = this.count, size = this.pointSize;
    // The extent of the cloud and the frame's origin, which the view turns about.
    let lo = [0, 0, 0], hi = [0, 0, 0];
    for (let k = 0; k < n; ++k) {
      const p = this.point(k);
      for (let a = 0; a < 3; ++a) {
        lo[a] = Math.min(lo[a], p[a]);
        hi[a] = Math.max(hi[a], p[a]);
      }
    }
    const centre = [0, 1, 2].map((a) => (lo[a] + hi[a]) / 2);
    const radius = Math.max(1e-3, Math.hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]) / 2);
    let forward, right, up, eye;
    if (this.camera) {
      // From the sensor's origin along its view, its picture's up up.
      forward = [1, 0, 0];
      right = [0, -1, 0];
      up = [0, 0, 1];
      eye = [-0.02 * radius * this.zoom, 0, 0];
    } else {
      const cp = Math.cos(this.pitch), sp = Math.sin(this.pitch), cy = Math.cos(this.yaw), sy = Math.sin(this.yaw);
      forward = [cp * cy, cp * sy, -sp];
      right = [sy, -cy, 0];
      up = [right[1] * forward[2] - right[2] * forward[1], right[2] * forward[0] - right[0] * forward[2],
            right[0] * forward[1] - right[1] * forward[0]];
      const distance = 1.9 * radius * this.zoom;
      eye = [0, 1, 2].map((a) => centre[a] - distance * forward[a]);
    }
    const focal = 0.9 * h;
    const project = (p) => {
      const d = [p[0] - eye[0], p[1] - eye[1], p[2] - eye[2]];
      const z = d[0] * forward[0] + d[1] * forward[1] + d[2] * forward[2];
      if (z <= 1e-6) return null;
      return [w / 2 + focal * (d[0] * right[0] + d[1] * right[1] + d[2] * right[2]) / z,
              h / 2 - focal * (d[0] * up[0] + d[1] * up[1] + d[2] * up[2]) / z, z];
    };
    let drawn = 0;
    const v = this.points;
    for (let k = 0; k < n; ++k) {
      const q = project(this.point(k));
      if (!q) continue;
      const x = Math.round(q[0] - size / 2), y = Math.round(q[1] - size / 2), z = q[2], o = k * 15;
      let any = false;
      for (let dy = 0; dy < size; ++dy) {
        for (let dx = 0; dx < size; ++dx) {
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
    const c = this.canvas.getContext('2d');
    c.putImageData(this.image, 0, 0);
    // The grid in the frame's x-y plane, over the cloud's extent and the origin.
    const step = niceStep(Math.max(hi[0] - lo[0], hi[1] - lo[1], 1e-3), 6);
    const x0 = Math.floor(lo[0] / step) * step, x1 = Math.ceil(hi[0] / step) * step;
    const y0 = Math.floor(lo[1] / step) * step, y1 = Math.ceil(hi[1] / step) * step;
    const line = (a, b, colour, width) => {
      const p = project(a), q = project(b);
      if (!p || !q) return;
      c.strokeStyle = colour;
      c.lineWidth = width;
      c.beginPath();
      c.moveTo(p[0], p[1]);
      c.lineTo(q[0], q[1]);
      c.stroke();
    };
    for (let x = x0; x <= x1 + step / 2; x += step) line([x, y0, 0], [x, y1, 0], 'rgba(150,150,170,0.35)', 1);
    for (let y = y0; y <= y1 + step / 2; y += step) line([x0, y, 0], [x1, y, 0], 'rgba(150,150,170,0.35)', 1);
    // The axes, one grid step long; y drawn where the cloud's +y lies.
    const axes = [['x', [step, 0, 0], '#ff4040'], ['y', [0, -step, 0], '#40ff40'], ['z', [0, 0, step], '#4080ff']];
    c.font = '12px sans-serif';
    for (const [name, end, colour] of axes) {
      line([0, 0, 0], end, colour, 2);
      const p = project(end);
      if (p) {
        c.fillStyle = colour;
        c.fillText(name, p[0] + 3, p[1] - 3);
      }
    }
    const scale = 'grid ' + tick(step, step) + ' units';
    c.fillStyle = '#ccc';
    c.fillText(scale, 6, h - 8);
    this.canvas.dataset.drawn = String(drawn);
    this.canvas.dataset.view = this.camera ? 'camera' : 'orbit';
    this.canvas.dataset.grid = String(step);
    if (this.t !== undefined) {
      this.caption.textContent = 't = ' + this.t.toFixed(2) + ' s, ' + n + ' points, ' + scale;
    }
  }
}

// Bearings in the scanner's plane: 0 straight ahead (up in the plot), positive
// to the left. A reading at the scan's maximum range (the range component caps
// what it does not see there) is no return: drawn apart, as a grey tick at the rim.
class ScanPanel extends Panel {
  constructor(info) {
    super(info, 300, 300);
    this.scan = null;
  }
  frame(m) {
    this.scan = m;
    this.redraw();
  }
  draw() {
    const m = this.scan, c = this.canvas.getContext('2d'), w = this.canvas.width, h = this.canvas.height;
    if (!m) return;
    c.fillStyle = 'rgb(' + BACKGROUND.join(',') + ')';
    c.fillRect(0, 0, w, h);
    const limit = m.maxRange > 0 ? m.maxRange * (1 - 1e-5) : Infinity;
    const noReturn = (r) => r >= limit;
    // Scaled to the farthest return, so that a long-range scanner in a small room still shows it.
    let reach = 0.5;
    for (const r of m.ranges) if (!noReturn(r)) reach = Math.max(reach, r);
    reach *= 1.1;
    const scale = (Math.min(w, h) / 2 - 14) / reach;
    const cx = w / 2, cy = h / 2;
    c.strokeStyle = '#3a3a4a';
    c.fillStyle = '#888';
    c.font = '10px sans-serif';
    const step = niceStep(reach, 5);
    for (let r = step; r <= reach; r += step) {
      c.beginPath();
      c.arc(cx, cy, r * scale, 0, 2 * Math.PI);
      c.stroke();
      c.fillText(tick(r, step) + ' m', cx + 2, cy - r * scale - 2);
    }
    for (let a = 0; a < 12; ++a) {
      c.beginPath();
      c.moveTo(cx, cy);
      c.lineTo(cx + Math.cos(a * Math.PI / 6) * reach * scale, cy + Math.sin(a * Math.PI / 6) * reach * scale);
      c.stroke();
    }
    c.fillText('ahead', cx + 3, 10);
    c.fillText('left', 2, cy - 3);
    let missing = 0;
    for (let i = 0; i < m.ranges.length; ++i) {
      const sx = -Math.sin(m.angles[i]), sy = -Math.cos(m.angles[i]);
      if (noReturn(m.ranges[i])) {
        ++missing;
        c.strokeStyle = '#777';
        c.beginPath();
        c.moveTo(cx + sx * (reach - 0.06 * reach) * scale, cy + sy * (reach - 0.06 * reach) * scale);
        c.lineTo(cx + sx * reach * scale, cy + sy * reach * scale);
        c.stroke();
      } else {
        c.fillStyle = '#7fdc7f';
        c.fillRect(cx + sx * m.ranges[i] * scale - 1, cy + sy * m.ranges[i] * scale - 1, 3, 3);
      }
    }
    this.canvas.dataset.points = String(m.ranges.length);
    this.canvas.dataset.noReturn = String(missing);
    this.caption.textContent = 't = ' + m.t.toFixed(2) + ' s, ' + m.ranges.length + ' readings' +
        (missing ? ', ' + missing + ' without a return within ' + +m.maxRange.toFixed(3) + ' m (grey at the rim)' : '');
  }
}

// A time plot: follows the newest samples, or shows a window of its own once
// zoomed or panned; the pointer reads the values of the sample under it.
class SeriesPanel extends Panel {
  constructor(info) {
    super(info, 480, 180);
    this.rows = [];
    this.heldRows = [];
    this.window = null;  // [t0, t1] while not following
    this.legend = element('div', {class: 'legend'});
    this.readout = element('div', {class: 'readout'}, '');
    this.root.insertBefore(this.legend, this.caption);
    this.root.insertBefore(this.readout, this.caption);
    this.liveButton = this.button('Follow newest', () => {
      this.window = null;
      this.redraw();
    }, {'data-role': 'live'});
    this.liveButton.hidden = true;
    this.pointer = null;
    let drag = null;
    this.canvas.addEventListener('wheel', (e) => {
      e.preventDefault();
      const [t0, t1] = this.shownWindow();
      const [px] = this.canvasPoint(e);
      const at = this.timeAt(px, t0, t1);
      const factor = Math.exp(e.deltaY * 0.002);
      this.window = [at - (at - t0) * factor, at + (t1 - at) * factor];
      this.redraw();
    }, {passive: false});
    this.canvas.addEventListener('pointerdown', (e) => {
      drag = {x: this.canvasPoint(e)[0], window: this.shownWindow()};
      this.canvas.setPointerCapture(e.pointerId);
    });
    this.canvas.addEventListener('pointermove', (e) => {
      this.pointer = this.canvasPoint(e);
      if (drag) {
        const [t0, t1] = drag.window;
        const dt = (this.pointer[0] - drag.x) / (this.plot().right - this.plot().left) * (t1 - t0);
        if (dt !== 0) this.window = [t0 - dt, t1 - dt];
      }
      this.redraw();
    });
    this.canvas.addEventListener('pointerup', () => { drag = null; });
    this.canvas.addEventListener('pointerleave', () => {
      this.pointer = null;
      this.redraw();
    });
    this.canvas.addEventListener('dblclick', () => {
      this.window = null;
      this.redraw();
    });
  }
  receive(rows) {
    if (frozen) {
      for (const row of rows) this.heldRows.push(row);
      if (this.heldRows.length > SERIES_MAX_ROWS) this.heldRows.splice(0, this.heldRows.length - SERIES_MAX_ROWS);
    } else {
      this.add(rows);
    }
  }
  thaw() {
    const rows = this.heldRows;
    this.heldRows = [];
    if (rows.length) this.add(rows);
  }
  add(rows) {
    for (const row of rows) {
      // A new run starts again from 0: its plot starts afresh.
      if (this.rows.length > 0 && row[0] < this.rows[this.rows.length - 1][0]) {
        this.rows = [];
        this.window = null;
      }
      this.rows.push(row);
    }
    const newest = this.rows.length ? this.rows[this.rows.length - 1][0] : 0;
    let first = 0;
    while (first < this.rows.length && this.rows[first][0] < newest - SERIES_WINDOW) ++first;
    first = Math.max(first, this.rows.length - SERIES_MAX_ROWS);
    if (first > 0) this.rows.splice(0, first);
    this.redraw();
  }
  labels(count) {
    const given = this.info.labels;
    return Array.from({length: count}, (_, i) => (given && given[i]) || String(i + 1));
  }
  plot() {
    return {left: 56, right: this.canvas.width - 8, top: 8, bottom: this.canvas.height - 20};
  }
  shownWindow() {
    if (this.window) return this.window;
    const rows = this.rows;
    if (!rows.length) return [0, 1];
    const t1 = rows[rows.length - 1][0];
    return [Math.min(rows[0][0], t1 - 1e-9), t1];
  }
  timeAt(px, t0, t1) {
    const p = this.plot();
    return t0 + (px - p.left) / (p.right - p.left) * (t1 - t0);
  }
  draw() {
    const c = this.canvas.getContext('2d'), w = this.canvas.width, h = this.canvas.height, rows = this.rows;
    c.fillStyle = '#fff';
    c.fillRect(0, 0, w, h);
    this.liveButton.hidden = this.window === null;
    this.canvas.dataset.following = String(this.window === null);
    if (rows.length === 0) return;
    const [t0, t1] = this.shownWindow();
    const count = rows[rows.length - 1].length - 1;
    let lo = Infinity, hi = -Infinity;
    for (const row of rows) {
      if (row[0] < t0 || row[0] > t1) continue;
      for (let j = 1; j < row.length; ++j) {
        if (row[j] === null) continue;
        lo = Math.min(lo, row[j]);
        hi = Math.max(hi, row[j]);
      }
    }
    if (!isFinite(lo)) { lo = -1; hi = 1; }
    if (hi - lo < 1e-9) { lo -= 1; hi += 1; }
    const pad = (hi - lo) * 0.05;
    lo -= pad;
    hi += pad;
    const {left, right, top, bottom} = this.plot();
    const x = (t) => left + (t - t0) / (t1 - t0) * (right - left);
    const y = (v) => bottom - (v - lo) / (hi - lo) * (bottom - top);
    c.font = '10px sans-serif';
    // The grid, with its values and times.
    c.strokeStyle = '#e4e4e8';
    c.fillStyle = '#555';
    c.lineWidth = 1;
    const vStep = niceStep(hi - lo, 5);
    let lines = 0;
    for (let v = Math.ceil(lo / vStep) * vStep; v <= hi; v += vStep) {
      c.beginPath();
      c.moveTo(left, y(v));
      c.lineTo(right, y(v));
      c.stroke();
      c.fillText(tick(v, vStep), 2, y(v) + 3);
      ++lines;
    }
    const tStep = niceStep(t1 - t0, 6);
    for (let t = Math.ceil(t0 / tStep) * tStep; t <= t1; t += tStep) {
      c.beginPath();
      c.moveTo(x(t), top);
      c.lineTo(x(t), bottom);
      c.stroke();
      c.fillText(tick(t, tStep) + ' s', x(t) - 10, h - 6);
      ++lines;
    }
    c.strokeStyle = '#bbb';
    c.strokeRect(left, top, right - left, bottom - top);
    c.save();
    c.beginPath();
    c.rect(left, top, right - left, bottom - top);
    c.clip();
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
    c.restore();
    const labels = this.labels(count);
    const units = this.info.units || '';
    if (this.legend.childElementCount !== count + (units ? 1 : 0)) {
      const entries = labels.map((label, i) => {
        const e = element('span', {}, label);
        e.style.setProperty('--colour', COLOURS[i % COLOURS.length]);
        return e;
      });
      if (units) entries.push(element('em', {class: 'units'}, 'in ' + units));
      this.legend.replaceChildren(...entries);
    }
    // The sample nearest the pointer, its values read out.
    let reading = '';
    if (this.pointer && this.pointer[0] >= left && this.pointer[0] <= right) {
      const at = this.timeAt(this.pointer[0], t0, t1);
      let best = null;
      for (const row of rows) if (!best || Math.abs(row[0] - at) < Math.abs(best[0] - at)) best = row;
      if (best) {
        c.strokeStyle = '#888';
        c.beginPath();
        c.moveTo(x(best[0]), top);
        c.lineTo(x(best[0]), bottom);
        c.stroke();
        reading = 't = ' + best[0].toFixed(3) + ' s: ' +
                  labels.map((label, i) => label + ' ' + (best[i + 1] === null ? '–' : best[i + 1].toPrecision(4)))
                      .join(', ');
      }
    }
    this.readout.textContent = reading;
    this.canvas.dataset.tmin = String(t0);
    this.canvas.dataset.tmax = String(t1);
    this.canvas.dataset.gridLines = String(lines);
    this.caption.textContent = 't = ' + t0.toFixed(2) + ' … ' + t1.toFixed(2) + ' s, ' + rows.length + ' samples';
  }
}

const KINDS = {image: ImagePanel, cloud: CloudPanel, scan: ScanPanel, series: SeriesPanel};

// The picker: one box per stream, in the order of the page's sections.
function updatePicker() {
  const choices = document.querySelector('#picker .choices');
  const boxes = [];
  for (const kind of Object.keys(KINDS)) {
    for (const panel of panels.values()) {
      if (panel.info.kind !== kind) continue;
      const box = element('input', {type: 'checkbox', 'data-stream': panel.info.id});
      box.checked = !panel.root.hidden;
      box.addEventListener('change', () => {
        panel.show(box.checked);
        saveHidden();
      });
      const label = element('label', {}, ' ' + title(panel.info));
      label.prepend(box);
      boxes.push(label);
    }
  }
  choices.replaceChildren(...boxes);
  document.getElementById('picker').hidden = boxes.length === 0;
}

function updateStreams(list) {
  const wanted = new Set(list.map((s) => s.id));
  for (const [id, panel] of panels) {
    if (!wanted.has(id)) {
      panel.remove();
      panels.delete(id);
    }
  }
  const hidden = loadHidden();
  for (const info of list) {
    if (!panels.has(info.id) && KINDS[info.kind]) {
      const panel = new KINDS[info.kind](info);
      panel.root.hidden = hidden.has(info.id);
      panels.set(info.id, panel);
    }
  }
  for (const kind of Object.keys(KINDS)) {
    const section = document.getElementById(SECTIONS[kind]);
    section.classList.toggle('shown', section.querySelector('.panel') !== null);
  }
  document.getElementById('none').hidden = panels.size > 0;
  updatePicker();
}

// The buttons do what they can in the state shown: Start while stopped or
// paused, Pause while running, Stop while running or paused.
function updateButtons() {
  const s = simulation.reachable && !commandRunning ? simulation.state : 'unknown';
  document.getElementById('start').disabled = !(s === 'stopped' || s === 'paused');
  document.getElementById('pause').disabled = s !== 'running';
  document.getElementById('stop').disabled = !(s === 'running' || s === 'paused');
}

function showSimulation(s) {
  simulation = s;
  const state = document.getElementById('state');
  state.textContent = s.reachable ? s.state : 'not reachable';
  state.dataset.state = s.reachable ? s.state : 'unknown';
  const time = document.getElementById('time');
  time.textContent = s.time === null ? 't = –' : 't = ' + s.time.toFixed(2) + ' s';
  time.dataset.time = String(s.time);
  if (!s.reachable) {
    say(s.message, 'error');
    linkMessage = true;
  } else if (linkMessage) {
    say('');
    linkMessage = false;
  }
  updateButtons();
}

function say(text, kind) {
  const message = document.getElementById('message');
  message.textContent = text;
  message.dataset.kind = kind || 'error';
  linkMessage = false;
}

function control(command) {
  commandRunning = true;
  updateButtons();
  fetch('/api/' + command, {method: 'POST', headers: {'X-Quillon-Control': '1'}})
    .then((response) => response.json())
    .then((outcome) => {
      if (!outcome.ok) {
        say(outcome.message, 'error');
      } else if (outcome.message.startsWith('the simulation is already')) {
        say(outcome.message, 'info');
      } else {
        say('');
      }
    })
    .catch((error) => say(command + ' failed: ' + error, 'error'))
    .finally(() => {
      commandRunning = false;
      updateButtons();
    });
}

function setFrozen(on) {
  frozen = on;
  const button = document.getElementById('freeze');
  button.setAttribute('aria-pressed', String(on));
  button.textContent = on ? 'Display frozen: go on' : 'Freeze display';
  document.body.dataset.frozen = String(on);
  if (!on) for (const panel of panels.values()) panel.thaw();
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
      if (panel) panel.receive(m);
    });
  }
  on('series', (m) => {
    const panel = panels.get(m.id);
    if (panel) panel.receive(m.rows);
  });
}

for (const command of ['start', 'pause', 'stop']) {
  document.getElementById(command).addEventListener('click', () => control(command));
}
document.getElementById('freeze').addEventListener('click', () => setFrozen(!frozen));
updateStreams([]);
connect();
