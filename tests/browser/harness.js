// Starts what a user runs for the viewer: omniNames on a free loopback port,
// the headless host with the plug-in and the example scene (stepping freely
// while the simulation runs), components for the scene's sensors, the
// running simulation, quillon-view, and Debian's chromium through
// puppeteer-core. Everything is stopped by its pid.
'use strict';

const {spawn, execFileSync} = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');

const bin = process.env.QUILLON_BIN;
const source = process.env.QUILLON_SOURCE;
if (!bin || !source) throw new Error('QUILLON_BIN and QUILLON_SOURCE must name the build\'s bin folder and the source tree');

// Below the kernel's ephemeral range (32768 and up), where the sockets of
// other tests get their ports, as the C++ tests' freePort().
function bindable(port) {
  return new Promise((resolve) => {
    const server = net.createServer();
    server.once('error', () => resolve(false));
    server.listen(port, '127.0.0.1', () => server.close(() => resolve(true)));
  });
}

async function freePort() {
  for (let attempt = 0; attempt < 1000; ++attempt) {
    const port = 10000 + Math.floor(Math.random() * (32767 - 10000 + 1));
    if (await bindable(port)) return port;
  }
  throw new Error('cannot find a free port');
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Waits until check() gives a truthy value (which it returns), or fails.
async function until(what, check, seconds = 30) {
  const end = Date.now() + seconds * 1000;
  let last;
  for (;;) {
    try {
      last = await check();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() > end) throw new Error('timed out waiting for ' + what + ' (last: ' + last + ')');
    await sleep(100);
  }
}

// A child process with its output collected.
class Child {
  constructor(file, args, env) {
    this.out = '';
    this.err = '';
    this.process = spawn(file, args, {env: {...process.env, ...env}, stdio: ['pipe', 'pipe', 'pipe']});
    this.process.stdout.on('data', (d) => { this.out += d; });
    this.process.stderr.on('data', (d) => { this.err += d; });
    this.exited = new Promise((resolve) => this.process.on('exit', (code, signal) => resolve({code, signal})));
  }
  get pid() { return this.process.pid; }
  write(line) {
    if (this.process.stdin.writable) this.process.stdin.write(line + '\n');
  }
  async stop(signal = 'SIGTERM', seconds = 20) {
    if (this.process.exitCode === null && this.process.signalCode === null) this.process.kill(signal);
    const timer = sleep(seconds * 1000).then(() => {
      this.process.kill('SIGKILL');
      return {code: null, signal: 'SIGKILL'};
    });
    return Promise.race([this.exited, timer]);
  }
}

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    for (const dir of (process.env.PATH || '').split(':')) {
      const file = path.join(dir, name);
      try {
        fs.accessSync(file, fs.constants.X_OK);
        return file;
      } catch (error) {
        // not here
      }
    }
  }
  throw new Error('no chromium on PATH; install Debian\'s chromium (scripts/setup.sh does) or set CHROMIUM');
}

function residentKiB(pid) {
  const status = fs.readFileSync('/proc/' + pid + '/status', 'utf8');
  return Number(/VmRSS:\s+(\d+)/.exec(status)[1]);
}

class ViewerSession {
  // realtime: the host steps at the pace of simulated time, not as fast as it can.
  constructor({realtime = false} = {}) {
    this.realtime = realtime;
  }

  async start() {
    this.dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quillon-view-test-'));
    const namingPort = await freePort();
    this.naming = '127.0.0.1:' + namingPort;
    this.names = new Child('omniNames', ['-start', String(namingPort), '-logdir', this.dir,
                                        '-ORBendPoint', 'giop:tcp:127.0.0.1:' + namingPort], {});
    await until('the naming service', () => {
      execFileSync('nameclt', ['-ior', 'corbaloc::' + this.naming + '/NameService', 'list'], {stdio: 'ignore'});
      return true;
    });
    this.conf = path.join(this.dir, 'rtc.conf');
    fs.writeFileSync(this.conf, ['corba.endpoints: 127.0.0.1:', 'corba.nameservers: ' + this.naming,
                                 'logger.enable: NO', 'manager.shutdown_on_nortcs: NO', 'manager.shutdown_auto: NO',
                                 ''].join('\n'));
    const env = {RTC_MANAGER_CONFIG: this.conf};
    this.host = new Child(path.join(bin, 'quillon-host'),
                          ['--scene', path.join(source, 'examples', 'arm.json'),
                           '--plugin', path.join(bin, 'libv_repExtQuillon.so'),
                           ...(this.realtime ? ['--realtime'] : [])], env);
    // "wait" lets the host step, as fast as it can, while the simulation runs.
    this.feeder = setInterval(() => this.host.write('wait 0.2'), 200);
    // The depth sensor with the angle between its pixels (its view angle, pi/3,
    // across its 32 columns), the scanner with its sensor's range (5 m) as its maximum.
    for (const spawn of [['robot', 'Arm'], ['camera', 'ArmCamera'],
                         ['depth', 'ArmDepth', 'conf.default.angularResolution=' + Math.PI / 3 / 32],
                         ['range', 'Hokuyo', 'conf.default.maxRange=5'], ['accel', 'Accelerometer'], ['gyro', 'Gyro']]) {
      this.quillon('spawn', ...spawn);
    }
    this.quillon('start');
    this.timeStep = Number(/([0-9.]+)/.exec(this.quillon('timestep'))[1]);

    this.viewer = new Child(path.join(bin, 'quillon-view'), ['-n', this.naming, '--port', '0'], env);
    this.url = await until('the viewer\'s address', () => {
      const m = /serving (http:\/\/127\.0\.0\.1:\d+\/)/.exec(this.viewer.out);
      return m && m[1];
    });

    const puppeteer = require('puppeteer-core');
    const args = ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync',
                  '--no-first-run', '--user-data-dir=' + path.join(this.dir, 'chromium')];
    // chromium's sandbox refuses to run as root.
    if (process.getuid() === 0) args.push('--no-sandbox');
    this.browser = await puppeteer.launch({executablePath: findChromium(), headless: true, args});
    this.problems = [];
    this.page = await this.open();
  }

  // A page of the viewer, its console errors and failures recorded.
  async open(viewport = {width: 1300, height: 1400}) {
    const page = await this.browser.newPage();
    page.on('console', (m) => { if (m.type() === 'error') this.problems.push('console: ' + m.text()); });
    page.on('pageerror', (e) => this.problems.push('page error: ' + e.message));
    page.on('requestfailed', (r) => {
      // A closed page ends its event stream; that is no failure of the page.
      if (!page.isClosed() && !r.url().endsWith('/events')) this.problems.push('request failed: ' + r.url());
    });
    await page.setViewport(viewport);
    await page.goto(this.url);
    return page;
  }

  // Runs the quillon client; its standard output.
  quillon(...args) {
    return execFileSync(path.join(bin, 'quillon'), ['-n', this.naming, '--wait', '20', ...args],
                        {encoding: 'utf8', timeout: 40000});
  }

  simulationTime() {
    return Number(/Simulation time: ([0-9.eE+-]+)/.exec(this.quillon('time'))[1]);
  }

  // Steps per second over the given wall-clock time, from the service's simulation time.
  async stepsPerSecond(seconds) {
    const t0 = this.simulationTime(), w0 = Date.now();
    await sleep(seconds * 1000);
    const t1 = this.simulationTime(), w1 = Date.now();
    return (t1 - t0) / this.timeStep / ((w1 - w0) / 1000);
  }

  async status() {
    const response = await fetch(this.url + 'api/status');
    return response.json();
  }

  async stop() {
    if (this.browser) await this.browser.close();
    const viewer = this.viewer ? await this.viewer.stop('SIGTERM') : null;
    clearInterval(this.feeder);
    if (this.host) {
      this.host.write('quit');
      this.host.process.stdin.end();
      await Promise.race([this.host.exited, sleep(20000)]);
      await this.host.stop('SIGTERM');
    }
    if (this.names) await this.names.stop('SIGTERM');
    fs.rmSync(this.dir, {recursive: true, force: true});
    return viewer;
  }
}

module.exports = {ViewerSession, residentKiB, sleep, until};
