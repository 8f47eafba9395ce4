// Shared pieces of the browser tests: the built programs, headless Chromium, screens
// read from orvrun's pictures and from the page's canvas, key scripts played on a
// page with the virtual clock, and a small static file server.
'use strict';

const assert = require('node:assert/strict');
const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');
const { PNG } = require('pngjs');

const bin = process.env.ORV_BIN;
const source = process.env.ORV_SOURCE;
assert.ok(bin && source, 'ORV_BIN and ORV_SOURCE name the bin folder and the source tree');

const WIDTH = 160;
const HEIGHT = 80;

function tool(name, args, options = {}) {
  return execFileSync(path.join(bin, name), args, { encoding: 'utf8', ...options });
}

function tempFolder() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'orv-web-'));
}

async function launch() {
  return puppeteer.launch({
    executablePath: process.env.ORV_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    // Root in a container has no sandbox to drop into.
    args: ['--no-sandbox', '--disable-gpu'],
  });
}

// What a group of browser tests starts with: a temporary folder, the web build's folder
// served over HTTP (unless serveWeb is false) and headless Chromium. When one of them
// cannot be had, the others are closed again before the error goes on.
async function startBrowserTests({ serveWeb = true } = {}) {
  const folder = tempFolder();
  let server;
  try {
    if (serveWeb) server = await serve(path.join(bin, 'web'));
    return { folder, server, browser: await launch() };
  } catch (error) {
    server?.close();
    fs.rmSync(folder, { recursive: true, force: true });
    throw error;
  }
}

// Closes what startBrowserTests gave (any of it may be missing) and removes the folder.
async function endBrowserTests({ folder, server, browser }) {
  await browser?.close();
  server?.close();
  if (folder) fs.rmSync(folder, { recursive: true, force: true });
}

// A page whose failures (uncaught errors) are collected, to show with a failed check.
async function openPage(browser, url) {
  const page = await browser.newPage();
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(String(error)));
  await page.goto(url, { waitUntil: 'load' });
  await page.evaluate(() => window.orvPage.ready);
  return page;
}

// The bytes of a file of the page's root as the browser's storage holds it (the
// page's files live in IndexedDB, in the database named by their folder, /orv, with
// a record per path), or null while no path there ends with suffix.
async function storedFile(page, suffix) {
  return page.evaluate((suffix) => new Promise((resolve, reject) => {
    const request = indexedDB.open('/orv');
    request.onerror = () => reject(request.error);
    request.onsuccess = () => {
      const db = request.result;
      if (!db.objectStoreNames.contains('FILE_DATA')) {
        db.close();
        resolve(null);
        return;
      }
      const store = db.transaction('FILE_DATA', 'readonly').objectStore('FILE_DATA');
      const keys = store.getAllKeys();
      keys.onsuccess = () => {
        const key = keys.result.find((name) => String(name).endsWith(suffix));
        if (key === undefined) {
          db.close();
          resolve(null);
          return;
        }
        const record = store.get(key);
        record.onsuccess = () => {
          db.close();
          resolve(record.result.contents ? Array.from(record.result.contents) : null);
        };
      };
    };
  }), suffix);
}

// Waits until the stored file (see storedFile) holds bytes; false after the timeout.
async function waitForStoredFile(page, suffix, bytes, timeout = 10000) {
  for (const end = Date.now() + timeout; Date.now() < end;) {
    const stored = await storedFile(page, suffix);
    if (stored && stored.length === bytes.length && stored.every((b, i) => b === bytes[i])) return true;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  return false;
}

// A screen: one boolean a machine pixel, true where it is lit.
function screenOfPng(file) {
  const png = PNG.sync.read(fs.readFileSync(file));
  const scale = png.width / WIDTH;
  assert.equal(png.height, HEIGHT * scale);
  const lit = [];
  for (let y = 0; y < HEIGHT; y++) {
    for (let x = 0; x < WIDTH; x++) {
      const at = (y * scale * png.width + x * scale) * 4;
      lit.push(png.data[at] + png.data[at + 1] + png.data[at + 2] < 192); // lit is black
    }
  }
  return lit;
}

// The #lcd canvas reduced to machine pixels: the colour most pixels have is the unlit
// background; a machine pixel is lit when its square is clearly darker.
async function screenOfCanvas(page) {
  const { width, height, data } = await page.evaluate(() => {
    const lcd = document.querySelector('#lcd');
    const copy = document.createElement('canvas');
    copy.width = lcd.width;
    copy.height = lcd.height;
    const context = copy.getContext('2d');
    context.drawImage(lcd, 0, 0);
    const image = context.getImageData(0, 0, copy.width, copy.height);
    return { width: copy.width, height: copy.height, data: Array.from(image.data) };
  });
  assert.equal(width * HEIGHT, height * WIDTH, `the canvas is ${width}x${height}`);
  const scale = width / WIDTH;
  const brightness = (x, y) => {
    const at = (y * width + x) * 4;
    return data[at] * 0.3 + data[at + 1] * 0.59 + data[at + 2] * 0.11;
  };
  const counts = new Map();
  for (let i = 0; i < data.length; i += 4) {
    const key = `${data[i]},${data[i + 1]},${data[i + 2]}`;
    counts.set(key, (counts.get(key) || 0) + 1);
  }
  const background = [...counts.entries()].sort((a, b) => b[1] - a[1])[0][0].split(',').map(Number);
  const unlit = background[0] * 0.3 + background[1] * 0.59 + background[2] * 0.11;
  const lit = [];
  for (let y = 0; y < HEIGHT; y++) {
    for (let x = 0; x < WIDTH; x++) {
      // The middle of the machine pixel's square.
      const value = brightness(Math.floor(x * scale + scale / 2), Math.floor(y * scale + scale / 2));
      lit.push(value < unlit - 40);
    }
  }
  return lit;
}

// The two screens side by side as text (# lit), where they differ.
function showDifference(expected, actual) {
  const rows = [];
  for (let y = 0; y < HEIGHT; y++) {
    let a = '';
    let b = '';
    for (let x = 0; x < WIDTH; x++) {
      a += expected[y * WIDTH + x] ? '#' : '.';
      b += actual[y * WIDTH + x] ? '#' : '.';
    }
    if (a !== b) rows.push(`${String(y).padStart(2)} orvrun ${a}\n   page   ${b}`);
  }
  return rows.join('\n');
}

function assertSameScreen(actual, expected, what) {
  const differing = actual.filter((lit, i) => lit !== expected[i]).length;
  assert.equal(differing, 0, `${what}: ${differing} pixels differ\n${showDifference(expected, actual)}`);
}

// The PC key the page takes for each of orvrun's key names used here.
const PAGE_KEYS = {
  enter: 'Enter', esc: 'Escape', up: 'ArrowUp', down: 'ArrowDown', left: 'ArrowLeft',
  right: 'ArrowRight', space: 'Space', a: 'KeyA',
};

// orvrun's key script as presses and releases by virtual time.
function keyEvents(script) {
  const events = [];
  for (const item of script.split(/[\s,]+/).filter(Boolean)) {
    const match = /^(\d+):(\w+?)(?:\+(\d+))?$/.exec(item);
    assert.ok(match, `key script item ${item}`);
    const time = Number(match[1]);
    const key = match[2];
    events.push({ time, type: 'down', key });
    events.push({ time: time + Number(match[3] || 50), type: 'up', key });
  }
  return events;
}

// Presses and releases orvrun's key names on the page's PC keyboard.
function keyboardOf(page) {
  const code = (name) => {
    const key = PAGE_KEYS[name.toLowerCase()];
    assert.ok(key, `key ${name}`);
    return key;
  };
  return {
    down: (name) => page.keyboard.down(code(name)),
    up: (name) => page.keyboard.up(code(name)),
  };
}

// Plays the script on a page with the virtual clock and returns the screens at the
// moments (ms), in their order. The keys go in through input (down and up of orvrun's
// key names), the PC keyboard unless given.
async function playAndCapture(page, script, moments, input = keyboardOf(page)) {
  const steps = [
    ...keyEvents(script),
    ...moments.map((time) => ({ time, type: 'capture' })),
  ].sort((a, b) => a.time - b.time || (a.type === 'capture' ? -1 : 1));
  const screens = new Map();
  for (const step of steps) {
    await page.evaluate((ms) => window.orvPage.runUntil(ms), step.time);
    if (step.type === 'capture') screens.set(step.time, await screenOfCanvas(page));
    else if (step.type === 'down') await input.down(step.key);
    else await input.up(step.key);
  }
  return moments.map((time) => screens.get(time));
}

// orvrun's screens of the same run, one PNG each, in a root made by makeRoot.
function orvrunScreens(program, script, moments, root, seed = 7) {
  const pictures = tempFolder();
  const args = ['--root', root, '--seed', String(seed), '--time', '20'];
  if (script) args.push('--keys', script);
  for (const time of moments) args.push('--screenshot-at', `${time}:${path.join(pictures, `${time}.png`)}`);
  args.push(program);
  // The run may end waiting for a key (status 4) once the script is over, or still run
  // at the time limit (status 3); the screens are all taken before.
  const run = spawnSync(path.join(bin, 'orvrun'), args, { encoding: 'utf8' });
  assert.ok([0, 3, 4].includes(run.status), `orvrun ${args.join(' ')}: status ${run.status}\n${run.stderr}`);
  const screens = moments.map((time) => screenOfPng(path.join(pictures, `${time}.png`)));
  fs.rmSync(pictures, { recursive: true, force: true });
  return screens;
}

// A root folder for the snake game below parent, with its high score file holding best.
function snakeRoot(parent, best) {
  const root = fs.mkdtempSync(path.join(parent, 'root-'));
  fs.mkdirSync(path.join(root, 'snake'));
  fs.writeFileSync(path.join(root, 'snake', 'best.dat'), scoreBytes(best));
  return root;
}

function scoreBytes(best) {
  const bytes = Buffer.alloc(4);
  bytes.writeInt32LE(best);
  return bytes;
}

// A pack with snake\best.dat holding best, made by orvpack.
function snakePack(folder, best) {
  const file = path.join(folder, 'best.dat');
  fs.writeFileSync(file, scoreBytes(best));
  const pack = path.join(folder, `snake-${best}.pac`);
  tool('orvpack', ['create', '-o', pack, `${file}:snake`]);
  return pack;
}

const TYPES = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png',
  '.svg': 'image/svg+xml', '.wasm': 'application/wasm', '.json': 'application/json',
};

// Serves the files of folder on a free port of the loopback; resolves to the server,
// whose url is its address.
// A static file server for folder; server.requests counts the requests per path.
function serve(folder) {
  const requests = new Map();
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    requests.set(name, (requests.get(name) || 0) + 1);
    const file = path.join(folder, path.normalize(name === '/' ? '/index.html' : name));
    if (!file.startsWith(folder) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, {
      'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
    });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      server.url = `http://127.0.0.1:${server.address().port}`;
      server.requests = requests;
      resolve(server);
    });
  });
}

module.exports = {
  bin, source, tool, tempFolder, launch, startBrowserTests, endBrowserTests, openPage, screenOfPng, screenOfCanvas,
  assertSameScreen, playAndCapture, storedFile, waitForStoredFile, orvrunScreens, snakeRoot, snakePack, serve,
};
