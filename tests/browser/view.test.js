// quillon-view in a real browser against the example scene: what the page
// shows is checked in the page's own pixels and elements, the controls
// through the simulator service, and a page opened and closed many times
// must cost the simulator nothing.
'use strict';

const {test, before, after} = require('node:test');
const assert = require('node:assert/strict');
const {ViewerSession, residentKiB, sleep, until} = require('./harness.js');

const session = new ViewerSession();

before(async () => { await session.start(); }, {timeout: 180000});
after(async () => { await session.stop(); });

// The RGBA pixels of the canvas of a stream, with its size.
function canvasPixels(page, stream) {
  return page.evaluate((id) => {
    const canvas = document.querySelector('canvas[data-stream="' + id + '"]');
    if (!canvas) return null;
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    return {width: canvas.width, height: canvas.height, data: Array.from(data)};
  }, stream);
}

function pixel(image, x, y) {
  const i = 4 * (y * image.width + x);
  return image.data.slice(i, i + 3);
}

const red = ([r, g, b]) => r > 200 && g < 60 && b < 60;
const near = (p, q) => p.every((v, i) => Math.abs(v - q[i]) <= 2);

test('the camera view shows the red box where the host renders it', async () => {
  // The camera (64 x 48, pi/3 across) looks straight at the red box's face,
  // 1.35 m ahead and 0.3 m wide: about 6 pixels each way from the centre.
  // The green sphere is left of it, the blue box right, the sky background.
  const image = await until('a drawn camera image', async () => {
    const p = await canvasPixels(session.page, 'CameraRTC0.image');
    return p && p.width === 64 && p.height === 48 && red(pixel(p, 32, 24)) && p;
  });
  for (let y = 20; y <= 28; ++y) {
    for (let x = 28; x <= 36; ++x) assert.ok(red(pixel(image, x, y)), 'red at ' + x + ',' + y + ': ' + pixel(image, x, y));
  }
  const background = [26, 26, 38];  // (0.1, 0.1, 0.15)
  for (const [x, y] of [[22, 24], [41, 24], [32, 2]]) {
    assert.ok(near(pixel(image, x, y), background), 'background at ' + x + ',' + y + ': ' + pixel(image, x, y));
  }
  const [gr, gg, gb] = pixel(image, 13, 24);
  assert.ok(gg > 200 && gr < 60 && gb < 60, 'green sphere on the left: ' + [gr, gg, gb]);
  const [br, bg, bb] = pixel(image, 51, 24);
  assert.ok(bb > 200 && br < 60 && bg < 60, 'blue box on the right: ' + [br, bg, bb]);
});

test('the joint plot\'s time axis advances with simulated time', async () => {
  const plotEnd = () => session.page.evaluate(() => {
    const canvas = document.querySelector('canvas[data-stream="RobotRTC0.currentPosition"]');
    return canvas && canvas.dataset.tmax !== undefined ? Number(canvas.dataset.tmax) : null;
  });
  await until('a joint plot', plotEnd);
  for (let round = 0; round < 3; ++round) {
    const before = session.simulationTime();
    await sleep(700);
    const shown = await plotEnd();
    const after = session.simulationTime();
    // Samples newer than the first reading have arrived, none from the future.
    assert.ok(shown > before, 'plot ends at ' + shown + ' s, simulation was at ' + before + ' s');
    assert.ok(shown <= after + session.timeStep, 'plot ends at ' + shown + ' s, simulation is at ' + after + ' s');
  }
  const caption = await session.page.$eval('.panel[data-stream="RobotRTC0.currentPosition"] .caption', (e) => e.textContent);
  assert.match(caption, /^t = \d+\.\d\d … \d+\.\d\d s, \d+ samples$/);
});

test('the point cloud view draws the cloud\'s points in their colours', async () => {
  const counted = await until('a drawn cloud', async () => {
    const p = await canvasPixels(session.page, 'DepthRTC0.pointCloud');
    if (!p) return null;
    let lit = 0, reds = 0;
    for (let i = 0; i < p.width * p.height; ++i) {
      const q = p.data.slice(4 * i, 4 * i + 3);
      if (!near(q, [17, 17, 24])) ++lit;
      if (red(q)) ++reds;
    }
    return lit > 300 && {lit, reds};
  });
  // The depth sensor sees the red box too: its points are drawn red.
  assert.ok(counted.reds > 20, counted.reds + ' red pixels of ' + counted.lit);
  const caption = await session.page.$eval('.panel[data-stream="DepthRTC0.pointCloud"] .caption', (e) => e.textContent);
  assert.match(caption, /, 768 points, grid [0-9.]+ units$/);
});

test('the range scan is drawn as a polar plot', async () => {
  const points = await until('a drawn scan', () => session.page.evaluate(() => {
    const canvas = document.querySelector('canvas[data-stream="RangeRTC0.range"]');
    return canvas && Number(canvas.dataset.points);
  }));
  assert.equal(points, 181);
});

test('Pause pauses the simulation and Start resumes it', async () => {
  await session.page.click('#pause');
  await until('the page to show the pause', () => session.page.$eval('#state', (e) => e.dataset.state === 'paused'));
  const t0 = session.simulationTime();
  await sleep(500);
  assert.equal(session.simulationTime(), t0, 'the simulation time stands while paused');
  await session.page.click('#start');
  await until('the simulation to run again', () => session.simulationTime() > t0);
  await until('the page to show it running', () => session.page.$eval('#state', (e) => e.dataset.state === 'running'));
});

async function openAndClose(times) {
  for (let i = 0; i < times; ++i) {
    const page = await session.open();
    await until('the second page live', () => page.$eval('#link', (e) => e.dataset.connected === 'true'));
    await page.close();
  }
  await until('the viewer to let the closed pages go', async () => (await session.status()).clients === 1, 20);
}

test('a page opened and closed fifty times costs the simulator nothing', async () => {
  // The viewer's memory grows while its serving threads first take pages
  // (each thread's own allocation arena), then stays: it is measured after
  // as many pages again.
  await openAndClose(50);
  const before = {sps: await session.stepsPerSecond(3), host: residentKiB(session.host.pid),
                  viewer: residentKiB(session.viewer.pid), joins: (await session.status()).joins};
  await openAndClose(50);
  const status = await session.status();
  const afterwards = {sps: await session.stepsPerSecond(3), host: residentKiB(session.host.pid),
                      viewer: residentKiB(session.viewer.pid)};
  console.log('steps per second ' + before.sps.toFixed(0) + ' -> ' + afterwards.sps.toFixed(0) +
              '; host RSS ' + before.host + ' -> ' + afterwards.host + ' KiB; viewer RSS ' + before.viewer +
              ' -> ' + afterwards.viewer + ' KiB; pages joined ' + status.joins);
  assert.equal(status.joins - before.joins, 50, 'every page joined');
  assert.ok(afterwards.sps > 0.5 * before.sps, 'steps per second ' + before.sps + ' -> ' + afterwards.sps);
  assert.ok(afterwards.host - before.host < 16 * 1024, 'host RSS ' + before.host + ' -> ' + afterwards.host + ' KiB');
  assert.ok(afterwards.viewer - before.viewer < 16 * 1024,
            'viewer RSS ' + before.viewer + ' -> ' + afterwards.viewer + ' KiB');
});

test('a page left open keeps its size', async () => {
  // Its heap after a collection, and its elements, over half a minute of
  // images, clouds, scans and series arriving.
  const cdp = await session.page.createCDPSession();
  const measure = async () => {
    await cdp.send('HeapProfiler.collectGarbage');
    const heap = await cdp.send('Runtime.getHeapUsage');
    const nodes = await session.page.evaluate(() => document.getElementsByTagName('*').length);
    return {heap: heap.usedSize, nodes};
  };
  await sleep(5000);
  const first = await measure();
  await sleep(30000);
  const later = await measure();
  console.log('page heap ' + first.heap + ' -> ' + later.heap + ' bytes, elements ' + first.nodes + ' -> ' + later.nodes);
  assert.equal(later.nodes, first.nodes);
  assert.ok(later.heap - first.heap < 4 * 1024 * 1024, 'heap ' + first.heap + ' -> ' + later.heap);
  await cdp.detach();
});

test('no page logged an error', () => {
  assert.deepEqual(session.problems, []);
});

test('the viewer ends cleanly on SIGTERM', async () => {
  const end = await session.viewer.stop('SIGTERM');
  assert.deepEqual(end, {code: 0, signal: null}, session.viewer.err);
  assert.doesNotMatch(session.viewer.err, /quillon-view: /);
  session.viewer = null;
});
