// The browser speed benchmark's runs and table (see run.sh, which starts it).
'use strict';

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');

// The suite's compute programs; its drawing load is left out (its work is in the
// system functions, not the interpreter).
const COMPUTE = ['fib', 'sieve', 'sum', 'copy'];
const RESULT_ADDRESS = 0x2000;
const GOAL = 2; // browser time at most twice the native time

function options(argv) {
  const named = {};
  const programs = [];
  for (let i = 0; i < argv.length; i++) {
    if (argv[i].startsWith('--')) named[argv[i].slice(2)] = argv[++i];
    else programs.push(argv[i]);
  }
  return { ...named, runs: Number(named.runs || 3), programs };
}

// orvrun's run time (its --stats clock around the run, which leaves out the process's
// start, as the page's clock does) and its result dword.
function runNative(orvrun, program) {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'orv-web-bench-'));
  const dump = path.join(scratch, 'memory.bin');
  const run = spawnSync(orvrun, ['--quiet', '--stats', '--dump-memory', dump, program], { cwd: scratch, encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`orvrun ${program}: status ${run.status}: ${run.stderr}`);
  const seconds = Number(/^time: ([\d.]+) s$/m.exec(run.stderr)[1]);
  const result = fs.readFileSync(dump).readUInt32LE(RESULT_ADDRESS);
  fs.rmSync(scratch, { recursive: true, force: true });
  return { seconds, result };
}

function serve(folder) {
  const server = http.createServer((request, response) => {
    const name = new URL(request.url, 'http://localhost').pathname;
    const file = path.join(folder, path.normalize(name === '/' ? '/index.html' : name));
    if (!file.startsWith(folder) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404);
      response.end();
      return;
    }
    const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function main() {
  const args = options(process.argv.slice(2));
  const names = args.programs.length ? args.programs : COMPUTE;
  const server = await serve(path.resolve(args.web));
  const browser = await puppeteer.launch({
    executablePath: process.env.ORV_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu'],
  });
  let failed = false;
  const rows = [];
  try {
    const page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${server.address().port}/index.html`, { waitUntil: 'load' });
    await page.evaluate(() => window.orvPage.ready);
    for (const name of names) {
      const program = path.join(args.suite, `${name}.orv`);
      const bytes = Array.from(fs.readFileSync(program));
      let native = Infinity;
      let browser = Infinity;
      let nativeResult;
      let browserResult;
      for (let run = 0; run < args.runs; run++) {
        const ours = runNative(args.orvrun, program);
        native = Math.min(native, ours.seconds);
        nativeResult = ours.result;
        const there = await page.evaluate((list) => {
          const run = window.orvPage.runHeadless(new Uint8Array(list));
          const view = new DataView(run.memory.buffer, run.memory.byteOffset);
          return { milliseconds: run.milliseconds, result: view.getUint32(0x2000, true) };
        }, bytes);
        browser = Math.min(browser, there.milliseconds / 1000);
        browserResult = there.result;
      }
      if (nativeResult !== browserResult) {
        console.error(`${name}: the results differ: orvrun ${nativeResult}, browser ${browserResult}`);
        failed = true;
      }
      rows.push([name, native, browser, browser / native]);
    }
  } finally {
    await browser.close();
    server.close();
  }

  console.log('program      native s   browser s   browser/native');
  for (const [name, native, there, ratio] of rows) {
    console.log(`${name.padEnd(10)} ${native.toFixed(4).padStart(10)} ${there.toFixed(4).padStart(11)} ${ratio.toFixed(2).padStart(16)}`);
  }
  const worst = Math.max(...rows.map((row) => row[3]));
  console.log(`goal: browser/native <= ${GOAL}: ${worst <= GOAL ? 'met' : 'not met'} (worst ${worst.toFixed(2)})`);
  if (failed) process.exit(1);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
