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
// A key the title screen ignores, so that orvrun's clock passes the picture's time.
const TITLE_KEYS = '5000:A';

describe('page served from the web build', () => {
  let folder;
  let server;
  let browser;

  before(async () => {
    ({ folder, server, browser } = await web.startBrowserTests());
  });

  after(() => web.endBrowserTests({ folder, server, browser }));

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

  it('fetches the font data once and takes it from the browser storage after', { timeout: 60000 }, async () => {
    // hello.orv draws a greeting in both fonts and waits for a key.
    const hello = path.join(web.bin, 'examples', 'hello.orv');
    const greeting = async (page) => {
      await (await page.$('#open-file')).uploadFile(hello);
      await page.waitForFunction(() => {
        const state = window.orvPage.state();
        return state.programName === 'hello.orv' && state.waitingForKey;
      }, { timeout: 20000 });
      // The canvas shows the screen at the next display frame: read it until it stays.
      let screen = await web.screenOfCanvas(page);
      for (const end = Date.now() + 10000; Date.now() < end;) {
        await new Promise((resolve) => setTimeout(resolve, 200));
        const again = await web.screenOfCanvas(page);
        if (again.filter(Boolean).length > 100 && again.every((lit, i) => lit === screen[i])) break;
        screen = again;
      }
      return screen;
    };
    // A context of its own starts with empty storage, whatever other tests cached.
    const context = await browser.createBrowserContext();
    const fetches = () => server.requests.get('/mrvsim.dat') || 0;
    const before = fetches();
    const page = await web.openPage(context, `${server.url}/index.html`);
    const first = await greeting(page);
    assert.equal(fetches(), before + 1, 'the first start fetches the font data');
    assert.ok(first.filter(Boolean).length > 100, 'the greeting shows');

    await page.reload({ waitUntil: 'load' });
    await page.evaluate(() => window.orvPage.ready);
    // The text drawn with the stored font is the text drawn with the fetched one.
    assert.deepEqual(await greeting(page), first);
    assert.equal(fetches(), before + 1, 'a reload takes the font data from storage');
    assert.deepEqual(page.errors, []);
    await context.close();
  });

  it('installs a pack into the root and downloads the root as a pack', { timeout: 60000 }, async () => {
    const page = await web.openPage(browser, `${server.url}/index.html?clock=virtual&seed=7`);
    await (await page.$('#open-pack')).uploadFile(web.snakePack(folder, 5));
    // The picker is emptied once its pack is installed.
    await page.waitForFunction(() => document.querySelector('#open-pack').value === '', { timeout: 10000 });
    assert.equal(await page.evaluate(() => window.orvPage.message()), null);

    // The game finds the installed score: its title is orvrun's with best.dat holding 5.
    await (await page.$('#open-file')).uploadFile(snake);
    await page.waitForFunction(() => window.orvPage.state().programName === 'snake.orv', { timeout: 20000 });
    const [title] = await web.playAndCapture(page, TITLE_KEYS, [300]);
    const [expected] = web.orvrunScreens(snake, TITLE_KEYS, [300], web.snakeRoot(folder, 5));
    web.assertSameScreen(title, expected, 'the title with the installed score');

    // The root as a pack, as the download button gives it; orvpack reads it back.
    const downloaded = path.join(folder, 'root.pac');
    const bytes = await page.evaluate(async () => Array.from(await window.orvPage.downloadPack()));
    fs.writeFileSync(downloaded, Buffer.from(bytes));
    const listing = web.tool('orvpack', ['list', downloaded]);
    assert.match(listing, /best\.dat/);
    assert.match(listing, /complete/);
    const extracted = path.join(folder, 'root');
    web.tool('orvpack', ['extract', downloaded, '-C', extracted]);
    assert.deepEqual(fs.readFileSync(path.join(extracted, 'snake', 'best.dat')), Buffer.from([5, 0, 0, 0]));
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});
