// A page written by orvweb, opened from disk: the snake game played by a key script on
// the virtual clock shows the screens orvrun shows for the same script and seed, and
// the high score it saves is still there after a reload.
'use strict';

const assert = require('node:assert/strict');
const { describe, it, before, after } = require('node:test');
const fs = require('node:fs');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const web = require('./support.js');

const snake = path.join(web.bin, 'examples', 'snake.orv');
const script = fs.readFileSync(path.join(web.source, 'scripts', 'snake-demo.keys'), 'utf8');
// During the game, on its end screen after the wall, and on the title with the record.
const moments = [3000, 6500, 7200];
// A key the title screen ignores, so that orvrun's clock passes the picture's time.
const TITLE_KEYS = '5000:A';

describe('page exported by orvweb', () => {
  let folder;
  let browser;
  let url;

  before(async () => {
    ({ folder, browser } = await web.startBrowserTests({ serveWeb: false }));
    const page = path.join(folder, 'snake.html');
    // The pack makes the folder \snake, so that the game saves its high score.
    web.tool('orvweb', [snake, '-o', page, '--pack', web.snakePack(folder, 0), '--title', 'Snake']);
    url = `${pathToFileURL(page)}?clock=virtual&seed=7`;
  });

  after(() => web.endBrowserTests({ folder, browser }));

  it('shows the screens of orvrun for the same keys and seed', { timeout: 120000 }, async () => {
    const page = await web.openPage(browser, url);
    assert.equal(await page.title(), 'Snake');
    const state = await page.evaluate(() => window.orvPage.state());
    assert.equal(state.programName, 'snake.orv');
    const shown = await web.playAndCapture(page, script, moments);
    const expected = web.orvrunScreens(snake, script, moments, web.snakeRoot(folder, 0));
    moments.forEach((time, i) => web.assertSameScreen(shown[i], expected[i], `at ${time} ms`));
    // The score the game saved reaches the browser's storage, as the runner's root gets it.
    assert.ok(await web.waitForStoredFile(page, '/snake/best.dat', [1, 0, 0, 0]),
      `the stored high score: ${await web.storedFile(page, '/snake/best.dat')}`);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  it('keeps the saved high score over a reload', { timeout: 120000 }, async () => {
    // The game above scored 1 and saved it; the pack's best.dat (0) does not replace it.
    const page = await web.openPage(browser, url);
    const [title] = await web.playAndCapture(page, TITLE_KEYS, [300]);
    const [withRecord] = web.orvrunScreens(snake, TITLE_KEYS, [300], web.snakeRoot(folder, 1));
    const [withoutRecord] = web.orvrunScreens(snake, TITLE_KEYS, [300], web.snakeRoot(folder, 0));
    assert.notDeepEqual(withRecord, withoutRecord);
    web.assertSameScreen(title, withRecord, 'the title after the reload');
    await page.close();
  });
});
