// Files dropped on the page and the pictured keys pressed with the mouse and by touch,
// through Chromium's own input (drag and touch events as the browser makes them, not
// events built by a script): a dropped pack installs and a dropped program runs, a
// dropped file that is not a program is refused; a key held on the picture is held in
// the machine until the finger or button leaves it, wherever that happens.
'use strict';

const assert = require('node:assert/strict');
const { describe, it, before, after } = require('node:test');
const fs = require('node:fs');
const path = require('node:path');
const web = require('./support.js');

const snake = path.join(web.bin, 'examples', 'snake.orv');
// The keyboard check: shows the last key, the number of presses and the keys held.
const keys = path.join(web.bin, 'examples', 'keys.orv');
// A key the title screen ignores, so that orvrun's clock passes the picture's time.
const TITLE_KEYS = '5000:A';

// Where some keys are on the device picture (its own pixels, 435 x 585).
const KEY_PLACES = {
  Enter: { left: 394, top: 476, width: 32, height: 26 },
  Q: { left: 16, top: 441, width: 32, height: 26 },
  Up: { left: 352, top: 511, width: 32, height: 26 },
  Space: { left: 268, top: 546, width: 32, height: 26 },
  F1: { left: 181, top: 261, width: 29, height: 17 },
};
// Places on the picture that are no key: the screen, and the gap between Q and W.
const NOT_KEYS = [{ x: 210, y: 120 }, { x: 53, y: 454 }];

// Drops the file on the page's screen as the browser does when a file is dragged there
// from outside: the drop only happens when the page accepts the drag.
async function dropFile(page, file) {
  const box = await (await page.$('#lcd')).boundingBox();
  const at = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  const data = { items: [], files: [file], dragOperationsMask: 1 };
  await page.mouse.dragEnter(at, data);
  await page.mouse.dragOver(at, data);
  await page.mouse.drop(at, data);
}

// The page position of a point of the device picture.
async function pagePoint(page, x, y) {
  const box = await (await page.$('#device')).boundingBox();
  return { x: box.x + (x * box.width) / 435, y: box.y + (y * box.height) / 585 };
}

// The page position of the key's middle, the page scrolled first when the key is not
// in the window (Puppeteer's is 800 x 600: the lowest keys are below it).
async function keyCentre(page, name) {
  const place = KEY_PLACES[name];
  assert.ok(place, `key ${name} on the picture`);
  const centre = () => pagePoint(page, place.left + place.width / 2, place.top + place.height / 2);
  const at = await centre();
  const height = await page.evaluate(() => window.innerHeight);
  if (at.y > 20 && at.y < height - 20) return at;
  await page.evaluate((by) => window.scrollBy(0, by), at.y - height / 2);
  return centre();
}

// Presses with the mouse or a finger at the keys' places on the picture (the input of
// playAndCapture). Each press checks that the pressed key's picture covers the key and
// each release that it is gone; the keys in slideOff are let go after moving off the
// device, to the page's background left of it.
function pictureInput(page, pointer, slideOff) {
  let touch = null;
  return {
    async down(name) {
      const at = await keyCentre(page, name);
      if (pointer === 'touch') {
        touch = await page.touchscreen.touchStart(at.x, at.y);
      } else {
        await page.mouse.move(at.x, at.y);
        await page.mouse.down();
      }
      const shown = await page.$eval('#key-picture', (picture) => ({
        hidden: picture.hidden, left: picture.offsetLeft, top: picture.offsetTop,
        width: picture.offsetWidth, height: picture.offsetHeight,
      }));
      const place = KEY_PLACES[name];
      assert.deepEqual(shown, {
        hidden: false, left: place.left - 3, top: place.top - 3, width: place.width + 3, height: place.height + 3,
      }, `the pressed picture of ${name}`);
    },
    async up(name) {
      const away = slideOff.has(name) ? await pagePoint(page, -30, 300) : null;
      if (pointer === 'touch') {
        if (away) await touch.move(away.x, away.y);
        await touch.end();
        touch = null;
      } else {
        if (away) await page.mouse.move(away.x, away.y);
        await page.mouse.up();
      }
      assert.equal(await page.$eval('#key-picture', (picture) => picture.hidden), true, `${name} let go`);
    },
  };
}

// Clicks or taps at a page point.
async function tapAt(page, pointer, at) {
  if (pointer === 'touch') await page.touchscreen.tap(at.x, at.y);
  else await page.mouse.click(at.x, at.y);
}

// Waits until the canvas's screen passes done; the last screen seen when it never does.
async function waitForCanvas(page, done, timeout = 10000) {
  let screen;
  for (const end = Date.now() + timeout; Date.now() < end;) {
    screen = await web.screenOfCanvas(page);
    if (done(screen)) break;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return screen;
}

const same = (a, b) => a.every((lit, i) => lit === b[i]);

describe('files dropped on the page and keys pressed on its picture', () => {
  let folder;
  let server;
  let browser;

  before(async () => {
    ({ folder, server, browser } = await web.startBrowserTests());
  });

  // A root folder of its own for a run of orvrun.
  const emptyRoot = () => fs.mkdtempSync(path.join(folder, 'root-'));

  after(() => web.endBrowserTests({ folder, server, browser }));

  it('installs a dropped pack, runs a dropped program and refuses a dropped file that is not one', { timeout: 60000 }, async () => {
    const page = await web.openPage(browser, `${server.url}/index.html?clock=virtual&seed=7`);
    await dropFile(page, web.snakePack(folder, 5));
    assert.ok(await web.waitForStoredFile(page, 'snake/best.dat', [5, 0, 0, 0]), 'the pack\'s score is stored');
    assert.equal(await page.evaluate(() => window.orvPage.message()), null);

    // The game finds the installed score: its title is orvrun's with best.dat holding 5.
    await dropFile(page, snake);
    await page.waitForFunction(() => window.orvPage.state().programName === 'snake.orv', { timeout: 20000 });
    const [title] = await web.playAndCapture(page, TITLE_KEYS, [300]);
    const [expected] = web.orvrunScreens(snake, TITLE_KEYS, [300], web.snakeRoot(folder, 5));
    web.assertSameScreen(title, expected, 'the title of the dropped game');

    const bad = path.join(folder, 'notes.orv');
    fs.writeFileSync(bad, 'Only some text, not a program at all.\n');
    await dropFile(page, bad);
    await page.waitForFunction(() => window.orvPage.message() !== null, { timeout: 10000 });
    assert.equal(await page.evaluate(() => window.orvPage.message()), '不是有效的ORV文件!');
    assert.equal(await page.$eval('#message', (box) => box.hidden), false);
    const state = await page.evaluate(() => window.orvPage.state());
    assert.equal(state.programName, 'snake.orv');
    assert.equal(state.running, true, 'the game still runs');
    assert.deepEqual(await web.screenOfCanvas(page), title, 'the refusal leaves the screen alone');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  // The keys held for 300 ms each; the screens while each is held and after its release.
  const script = '400:Enter+300 1200:Q+300 2000:Up+300 2800:F1+300 3600:Space+300';
  const moments = [550, 900, 1350, 1700, 2150, 2500, 2950, 3300, 3750, 4100];
  for (const pointer of ['mouse', 'touch']) {
    it(`holds a key pressed on the picture with the ${pointer} until it is let go`, { timeout: 60000 }, async () => {
      const page = await web.openPage(browser, `${server.url}/index.html?clock=virtual&seed=7`);
      await (await page.$('#open-file')).uploadFile(keys);
      await page.waitForFunction(() => window.orvPage.state().programName === 'keys.orv', { timeout: 20000 });
      const input = pictureInput(page, pointer, new Set(['Q', 'F1']));
      const screens = await web.playAndCapture(page, script, moments, input);
      const expected = web.orvrunScreens(keys, script, moments, emptyRoot());
      moments.forEach((time, i) => web.assertSameScreen(screens[i], expected[i], `at ${time} ms`));

      // Presses beside the keys reach no key: the count of presses stays.
      for (const place of NOT_KEYS) await tapAt(page, pointer, await pagePoint(page, place.x, place.y));
      await page.evaluate(() => window.orvPage.runUntil(4500));
      web.assertSameScreen(await web.screenOfCanvas(page), expected.at(-1), 'after presses beside the keys');
      assert.deepEqual(page.errors, []);
      await page.close();
    });
  }

  it('takes a quick tap and a quick click on the real clock', { timeout: 60000 }, async () => {
    const page = await web.openPage(browser, `${server.url}/index.html`);
    // A program asleep until a key comes: the tap has to wake the page's loop.
    await (await page.$('#open-file')).uploadFile(snake);
    await page.waitForFunction(() => window.orvPage.state().waitingForKey, { timeout: 20000 });
    const title = await web.screenOfCanvas(page);
    const { x, y } = await keyCentre(page, 'Enter');
    await page.touchscreen.tap(x, y);
    const game = await waitForCanvas(page, (screen) => !same(screen, title));
    assert.ok(!same(game, title), 'the game leaves its title');
    assert.equal((await page.evaluate(() => window.orvPage.state())).waitingForKey, false);

    // Press and release come in one go, before the machine runs again.
    await (await page.$('#open-file')).uploadFile(keys);
    await page.waitForFunction(() => window.orvPage.state().programName === 'keys.orv'
      && window.orvPage.state().steps > 0, { timeout: 20000 });
    const [afterEnter, afterQ] = web.orvrunScreens(keys, '500:Enter 1000:Q', [800, 1300], emptyRoot());
    await page.touchscreen.tap(x, y);
    web.assertSameScreen(await waitForCanvas(page, (screen) => same(screen, afterEnter)), afterEnter, 'after the tap on Enter');
    const q = await keyCentre(page, 'Q');
    await page.mouse.click(q.x, q.y);
    web.assertSameScreen(await waitForCanvas(page, (screen) => same(screen, afterQ)), afterQ, 'after the click on Q');
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});
