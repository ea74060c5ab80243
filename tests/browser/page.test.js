// Each control of quillon-view's page in a real browser against the example
// scene: the cloud's frame, axes, grid and point size; the stream picker;
// freezing the display; the plots' legends, grid, readout, zoom and pan; the
// camera's zoom, pixel readout and saved PNG; scan readings without a return;
// buttons that follow the state; a simulator that is out of reach for a
// while; the page at phone width. It ends with the screenshot the README shows.
'use strict';

const {test, before, after} = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {ViewerSession, sleep, until} = require('./harness.js');

// At the pace of simulated time, so that a plot's 10 s hold many samples.
const session = new ViewerSession({realtime: true});
let page;

before(async () => {
  await session.start();
  page = session.page;
}, {timeout: 180000});
after(async () => { await session.stop(); });

const panel = (id) => '.panel[data-stream="' + id + '"]';
const CLOUD = 'DepthRTC0.pointCloud', CAMERA = 'CameraRTC0.image', JOINTS = 'RobotRTC0.currentPosition';

function canvasPixels(stream) {
  return page.evaluate((id) => {
    const canvas = document.querySelector('canvas[data-stream="' + id + '"]');
    if (!canvas) return null;
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    return {width: canvas.width, height: canvas.height, data: Array.from(data)};
  }, stream);
}

// The mean column of the pixels that pass each test, and how many there are.
function columns(image, tests) {
  const out = {};
  for (const [name, pass] of Object.entries(tests)) {
    let sum = 0, count = 0;
    for (let i = 0; i < image.width * image.height; ++i) {
      if (pass(image.data.slice(4 * i, 4 * i + 3))) {
        sum += i % image.width;
        ++count;
      }
    }
    out[name] = {x: count ? sum / count : NaN, count};
  }
  return out;
}

const red = ([r, g, b]) => r > 200 && g < 60 && b < 60;
const green = ([r, g, b]) => g > 200 && r < 60 && b < 60;
const blue = ([r, g, b]) => b > 200 && r < 60 && g < 60;

const dataset = (id, key) => page.$eval('canvas[data-stream="' + id + '"]', (e, k) => e.dataset[k], key);
const text = (selector) => page.$eval(selector, (e) => e.textContent);
const centreOf = (selector) => page.$eval(selector, (e) => {
  const r = e.getBoundingClientRect();
  return [r.left + r.width / 2, r.top + r.height / 2];
});

test('the cloud drawn along the camera\'s view has the camera picture\'s layout', async () => {
  await until('a drawn cloud', async () => Number(await dataset(CLOUD, 'drawn')) > 300);
  const picture = await until('a camera picture', async () => {
    const layout = columns(await canvasPixels(CAMERA), {red, green, blue});
    return layout.red.count > 3 && layout;
  });
  await page.click(panel(CLOUD) + ' [data-role="camera-view"]');
  await until('the camera view', async () => (await dataset(CLOUD, 'view')) === 'camera');
  const cloud = columns(await canvasPixels(CLOUD), {red, green, blue});
  for (const layout of [picture, cloud]) {
    for (const c of Object.values(layout)) assert.ok(c.count > 3, JSON.stringify(layout));
    // The green sphere left of the red box, the blue box right of it.
    assert.ok(layout.green.x < layout.red.x && layout.red.x < layout.blue.x, JSON.stringify(layout));
  }
  const note = await text(panel(CLOUD) + ' .frame');
  assert.match(note, /x along the sensor's view, y to the right and z up in its picture/);
  assert.match(note, /depth-buffer units, 0 at the near and 1 at the far clipping plane/);
});

test('the cloud\'s view shows its axes, a grid with its scale, and points of the size chosen', async () => {
  await page.click(panel(CLOUD) + ' [data-role="orbit-view"]');
  await until('the turned view', async () => (await dataset(CLOUD, 'view')) === 'orbit');
  const axes = columns(await canvasPixels(CLOUD), {
    x: ([r, g, b]) => r > 240 && g > 50 && g < 80 && b > 50 && b < 80,
    y: ([r, g, b]) => g > 240 && r > 50 && r < 80 && b > 50 && b < 80,
    z: ([r, g, b]) => b > 240 && r > 50 && r < 80 && g > 110 && g < 150,
  });
  for (const [name, axis] of Object.entries(axes)) assert.ok(axis.count > 5, name + ' axis: ' + axis.count);
  const grid = Number(await dataset(CLOUD, 'grid'));
  assert.ok(grid > 0 && grid < 1, 'grid step ' + grid);
  assert.match(await text(panel(CLOUD) + ' .caption'), /points, grid [0-9.]+ units$/);

  const lit = async (size) => {
    await page.$eval(panel(CLOUD) + ' [data-role="point-size"]', (e, v) => {
      e.value = String(v);
      e.dispatchEvent(new Event('input'));
    }, size);
    await sleep(300);
    const p = await canvasPixels(CLOUD);
    let n = 0;
    for (let i = 0; i < p.width * p.height; ++i) if (p.data[4 * i] !== 17 || p.data[4 * i + 2] !== 24) ++n;
    return n;
  };
  const small = await lit(1), large = await lit(5);
  assert.ok(large > 2 * small, 'lit pixels at point size 1: ' + small + ', at 5: ' + large);
  await lit(2);
});

test('the stream picker hides and shows a stream', async () => {
  const box = '#picker input[data-stream="' + CLOUD + '"]';
  const shown = () => page.$eval(panel(CLOUD), (e) => e.offsetParent !== null);
  assert.equal(await page.$$eval('#picker input', (e) => e.length), 8);
  assert.ok(await shown());
  await page.click(box);
  assert.equal(await shown(), false);
  await page.click(box);
  assert.ok(await shown());
});

test('freezing the display holds what it shows while the simulation runs on', async () => {
  await until('a joint plot', async () => (await dataset(JOINTS, 'tmax')) !== undefined);
  await page.click('#freeze');
  assert.equal(await page.$eval('#freeze', (e) => e.getAttribute('aria-pressed')), 'true');
  // What came before the click is drawn at the next animation frame.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  await sleep(100);
  const held = {plot: await dataset(JOINTS, 'tmax'), camera: await text(panel(CAMERA) + ' .caption')};
  const t0 = session.simulationTime();
  await sleep(1500);
  assert.ok(session.simulationTime() > t0 + 0.1, 'the simulation runs on');
  assert.equal(await dataset(JOINTS, 'tmax'), held.plot);
  assert.equal(await text(panel(CAMERA) + ' .caption'), held.camera);
  await page.click('#freeze');
  await until('the display to go on', async () => Number(await dataset(JOINTS, 'tmax')) > Number(held.plot));
  await until('the camera to go on', async () => (await text(panel(CAMERA) + ' .caption')) !== held.camera);
});

test('plots name their lines with units, draw a grid, read values under the pointer, zoom and pan', async () => {
  const legend = await page.$eval(panel(JOINTS) + ' .legend', (e) => [...e.children].map((c) => c.textContent));
  assert.deepEqual(legend, ['Arm_joint1', 'Arm_joint2', 'Arm_joint3', 'in rad (m for a prismatic joint)']);
  const accel = await page.$eval(panel('AccelerometerRTC0.accel') + ' .legend', (e) => e.textContent);
  assert.equal(accel, 'axayazin m/s²');
  assert.ok(Number(await dataset(JOINTS, 'gridLines')) >= 4);

  const canvas = 'canvas[data-stream="' + JOINTS + '"]';
  await page.$eval(canvas, (e) => e.scrollIntoView({block: 'center'}));
  const [cx, cy] = await centreOf(canvas);
  await page.mouse.move(cx, cy);
  await until('a readout', async () => /^t = \d+\.\d{3} s: Arm_joint1 -?[0-9.e+-]+, Arm_joint2 .+, Arm_joint3 .+$/
    .test(await text(panel(JOINTS) + ' .readout')));

  const span = async () => Number(await dataset(JOINTS, 'tmax')) - Number(await dataset(JOINTS, 'tmin'));
  const before = await span();
  await page.mouse.wheel({deltaY: -400});
  await until('the zoom', async () => (await dataset(JOINTS, 'following')) === 'false');
  const zoomed = await span();
  assert.ok(zoomed < 0.7 * before, 'time span ' + before + ' -> ' + zoomed);
  const start = Number(await dataset(JOINTS, 'tmin'));
  await page.mouse.down();
  await page.mouse.move(cx + 100, cy, {steps: 5});
  await page.mouse.up();
  const panned = Number(await dataset(JOINTS, 'tmin'));
  assert.ok(panned < start, 'dragged right, the window moves back in time: ' + start + ' -> ' + panned);
  await sleep(500);
  assert.equal(Number(await dataset(JOINTS, 'tmin')), panned, 'a zoomed plot does not follow');
  await page.click(panel(JOINTS) + ' [data-role="live"]');
  await until('the plot to follow again', async () => (await dataset(JOINTS, 'following')) === 'true');
  await page.mouse.move(0, 0);
});

test('the camera zooms, reads the pixel under the pointer and saves its picture as PNG', async () => {
  await page.select(panel(CAMERA) + ' select[data-role="zoom"]', '8');
  assert.equal(await page.$eval('canvas[data-stream="' + CAMERA + '"]', (e) => e.getBoundingClientRect().width), 512);
  await page.$eval(panel(CAMERA), (e) => e.scrollIntoView());
  const box = await page.$eval('canvas[data-stream="' + CAMERA + '"]', (e) => {
    const r = e.getBoundingClientRect();
    return {left: r.left, top: r.top};
  });
  // Pixel (32, 24), the red box's middle.
  await page.mouse.move(box.left + 32 * 8 + 4, box.top + 24 * 8 + 4);
  await until('the pixel readout', async () =>
    /^x 32, y 24: R 2\d\d G \d{1,2} B \d{1,2}$/.test(await text(panel(CAMERA) + ' .readout')));

  const downloads = fs.mkdtempSync(path.join(session.dir, 'downloads-'));
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
  await page.click(panel(CAMERA) + ' [data-role="save"]');
  const file = await until('the saved picture', () => {
    const names = fs.readdirSync(downloads).filter((n) => n.endsWith('.png'));
    return names.length === 1 && path.join(downloads, names[0]);
  });
  assert.match(path.basename(file), /^CameraRTC0-image-\d+\.\d{3}\.png$/);
  const png = fs.readFileSync(file);
  assert.equal(png.subarray(1, 4).toString(), 'PNG');
  // Read back by the browser: the picture's size, the red box in its middle.
  const read = await page.evaluate(async (data) => {
    const bitmap = await createImageBitmap(await (await fetch('data:image/png;base64,' + data)).blob());
    const c = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
    c.drawImage(bitmap, 0, 0);
    return {width: bitmap.width, height: bitmap.height, centre: Array.from(c.getImageData(32, 24, 1, 1).data)};
  }, png.toString('base64'));
  assert.equal(read.width, 64);
  assert.equal(read.height, 48);
  assert.ok(red(read.centre), String(read.centre));
  await cdp.detach();
  await page.select(panel(CAMERA) + ' select[data-role="zoom"]', '4');
});

test('scan readings without a return are drawn apart', async () => {
  const missing = await until('a drawn scan', async () => Number(await dataset('RangeRTC0.range', 'noReturn')));
  // The wall fills part of the scanner's half circle; the rest sees nothing within 5 m.
  assert.ok(missing > 20 && missing < 161, missing + ' of 181');
  assert.match(await text(panel('RangeRTC0.range') + ' .caption'),
               new RegExp(missing + ' without a return within 5 m'));
});

const buttons = () => page.$$eval('#simulation button', (bs) => Object.fromEntries(bs.map((b) => [b.id, !b.disabled])));

test('the buttons follow the state, and a repeated command says what is already so', async () => {
  await until('running', () => page.$eval('#state', (e) => e.dataset.state === 'running'));
  assert.deepEqual(await buttons(), {start: false, pause: true, stop: true});
  await page.click('#pause');
  await until('paused', () => page.$eval('#state', (e) => e.dataset.state === 'paused'));
  await until('the buttons of a pause', async () => {
    const b = await buttons();
    return b.start && !b.pause && b.stop;
  });
  await page.evaluate(() => control('pause'));
  await until('the answer', async () => (await text('#message')) === 'the simulation is already paused');
  assert.equal(await page.$eval('#message', (e) => e.dataset.kind), 'info');
  await page.click('#start');
  await until('running again', () => page.$eval('#state', (e) => e.dataset.state === 'running'));
  assert.equal(await text('#message'), '');
});

test('a simulator out of reach shows no time, offers no button, and is forgotten once back', async () => {
  process.kill(session.host.pid, 'SIGSTOP');
  try {
    await until('out of reach', () => page.$eval('#state', (e) => e.textContent === 'not reachable'), 30);
    assert.equal(await text('#time'), 't = –');
    assert.deepEqual(await buttons(), {start: false, pause: false, stop: false});
    assert.match(await text('#message'), /did not answer within 3 s/);
  } finally {
    process.kill(session.host.pid, 'SIGCONT');
  }
  await until('back', () => page.$eval('#state', (e) => e.dataset.state === 'running'), 30);
  assert.equal(await text('#message'), '');
  assert.match(await text('#time'), /^t = \d+\.\d\d s$/);
});

test('the page is usable at phone width', async () => {
  const phone = await session.open({width: 390, height: 844, isMobile: true, hasTouch: true});
  await until('the phone page\'s panels', () => phone.$$eval('.panel', (ps) => ps.length === 8));
  await sleep(1000);
  const layout = await phone.evaluate(() => ({
    page: document.documentElement.scrollWidth,
    widest: Math.max(...[...document.querySelectorAll('.panel, header, #picker')].map((e) => e.getBoundingClientRect().right)),
  }));
  assert.ok(layout.page <= 390 && layout.widest <= 390, JSON.stringify(layout));
  await phone.close();
});

test('no page logged an error', () => {
  assert.deepEqual(session.problems, []);
});

test('a screenshot of the page', async () => {
  const file = process.env.QUILLON_SCREENSHOT || path.join(session.dir, 'page.png');
  // The cloud along the camera's view, beside the camera's picture.
  await page.setViewport({width: 1100, height: 800});
  await page.click(panel(CLOUD) + ' [data-role="camera-view"]');
  await page.evaluate(() => window.scrollTo(0, 0));
  await sleep(1500);
  await page.screenshot({path: file, fullPage: true});
  console.log('screenshot ' + file + ', ' + fs.statSync(file).size + ' bytes');
});
