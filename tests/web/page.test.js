// The plain page, served over HTTP from the web build's folder: a program opened with
// the file picker runs, a file that is not a program is refused with the message box,
// and a pack opened with the pack picker installs its files into the root, from which
// the download button makes a pack that orvpack reads.
'use strict';

const assert = require('node:assert/strict');
const { describe, it, before, after } = require('node:test');
const fs = require('node:fs');
const path = require('node:path');
const web = require('./support.js');

const snake = path.join(web.bin, 'examples', 'snake.orv');

describe('page served from the web build', () => {
  let folder;
  let server;
  let browser;

  before(async () => {
    folder = web.tempFolder();
    server = await web.serve(path.join(web.bin, 'web'));
    browser = await web.launch();
  });

  after(async () => {
    await browser?.close();
    server?.close();
    fs.rmSync(folder, { recursive: true, force: true });
  });

  it('runs a program opened with the file picker and refuses one that is not', { timeout: 60000 }, async () => {
    const page = await web.openPage(browser, `${server.url}/index.html`);
    const before = await page.evaluate(() => window.orvPage.state());
    assert.equal(before.running, false);

    await (await page.$('#open-file')).uploadFile(snake);
    await page.waitForFunction(() => {
      const state = window.orvPage.state();
      return state.programName === 'snake.orv' && state.steps > 0;
    }, { timeout: 20000 });
    // The game's title screen, drawn by the program.
    await page.waitForFunction(() => window.orvPage.state().waitingForKey, { timeout: 20000 });
    const title = await web.screenOfCanvas(page);
    assert.ok(title.filter(Boolean).length > 200, 'the title screen shows');

    const bad = path.join(folder, 'notes.orv');
    fs.writeFileSync(bad, 'Only some text, not a program at all.\n');
    await (await page.$('#open-file')).uploadFile(bad);
    await page.waitForFunction(() => window.orvPage.message() !== null, { timeout: 10000 });
    assert.equal(await page.evaluate(() => window.orvPage.message()), '不是有效的ORV文件!');
    assert.ok(await page.$eval('#message', (box) => box.offsetParent !== null || getComputedStyle(box).display !== 'none'));
    assert.equal((await page.evaluate(() => window.orvPage.state())).programName, 'snake.orv');
    assert.deepEqual(await web.screenOfCanvas(page), title, 'the refusal leaves the screen alone');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  it('installs a pack into the root and downloads the root as a pack', { timeout: 60000 }, async () => {
    const page = await web.openPage(browser, `${server.url}/index.html?clock=virtual&seed=7`);
    await (await page.$('#open-pack')).uploadFile(web.snakePack(folder, 5));

    // The root as a pack, once the pack's file is in it; orvpack reads it back.
    const downloaded = path.join(folder, 'root.pac');
    const extracted = path.join(folder, 'root');
    let best = null;
    for (let attempt = 0; attempt < 50 && best === null; attempt++) {
      const bytes = await page.evaluate(async () => Array.from(await window.orvPage.downloadPack()));
      fs.writeFileSync(downloaded, Buffer.from(bytes));
      const listing = web.tool('orvpack', ['list', downloaded]);
      assert.match(listing, /complete/);
      if (/best\.dat/.test(listing)) {
        fs.rmSync(extracted, { recursive: true, force: true });
        web.tool('orvpack', ['extract', downloaded, '-C', extracted]);
        best = fs.readFileSync(path.join(extracted, 'snake', 'best.dat'));
      } else {
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
    }
    assert.deepEqual(best, Buffer.from([5, 0, 0, 0]));

    // The game finds the installed score: its title is orvrun's with best.dat holding 5.
    await (await page.$('#open-file')).uploadFile(snake);
    await page.waitForFunction(() => window.orvPage.state().programName === 'snake.orv', { timeout: 20000 });
    const [title] = await web.playAndCapture(page, '', [300]);
    const [expected] = web.orvrunScreens(snake, '', [300], web.snakeRoot(folder, 5));
    web.assertSameScreen(title, expected, 'the title with the installed score');
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});
