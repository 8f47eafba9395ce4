// The simulator as a debug adapter: `pelliard --dap` in a window on the X display (the
// runner script starts Xvfb when there is none; offscreen without X at all), driven
// by a protocol client. It opens a C program built with -g from the launch request,
// stops at a line breakpoint with the call stack and its variables, runs on to the end
// with the exit status, stops at the entry when asked, and ends at a disconnect.
'use strict';

const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const { DebugClient } = require('@vscode/debugadapter-testsupport');

const BIN = process.env.ORV_BIN;

// The tests name its lines: keep them where they are.
const SOURCE = `int total;

int square(int n) {
    int result = n * n;
    return result;
}

int sum_squares(int count) {
    int i;
    for (i = 1; i <= count; i++)
        total += square(i);
    return total;
}

int main(void) {
    int answer = sum_squares(3);
    PrintFormatted("%d", answer);
    return 0;
}
`;
const LINE_OF_RESULT = 4; // int result = n * n;

describe('pelliard --dap', function () {
    this.timeout(30000);
    let dir;
    let source;
    let program;
    let dc;

    before(function () {
        assert.ok(BIN, 'ORV_BIN names the folder of the built programs');
        // A build without the Qt programs has no simulator to test.
        if (!fs.existsSync(path.join(BIN, 'pelliard'))) this.skip();
        dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pelliard-dap-'));
        source = path.join(dir, 'squares.c');
        program = path.join(dir, 'squares.orv');
        fs.writeFileSync(source, SOURCE);
        execFileSync(path.join(BIN, 'orvcc'), ['-g', '-o', program, source]);
        assert.ok(fs.existsSync(path.join(dir, 'squares.dbg')), 'orvcc -g writes squares.dbg');
    });

    after(function () {
        if (dir) fs.rmSync(dir, { recursive: true, force: true });
    });

    beforeEach(async function () {
        // On the X display the runner script gives it (Xvfb), else offscreen.
        const env = Object.assign({}, process.env);
        if (env.DISPLAY) delete env.QT_QPA_PLATFORM;
        else env.QT_QPA_PLATFORM = 'offscreen';
        dc = new DebugClient(path.join(BIN, 'pelliard'), '--dap', 'morvane', { env, cwd: dir });
        dc.defaultTimeout = 15000;
        await dc.start();
    });

    afterEach(async function () {
        // A simulator that has ended answers no disconnect.
        if (dc._adapterProcess && dc._adapterProcess.exitCode === null) await dc.stop();
        else dc.stopAdapter();
    });

    // Resolves with the adapter process's exit code once it has ended.
    function adapterExit() {
        const child = dc._adapterProcess;
        return new Promise((resolve) => {
            if (child.exitCode !== null) resolve(child.exitCode);
            else child.on('exit', (code) => resolve(code));
        });
    }

    it('stops at a breakpoint with the stack and variables, then runs to the end', async function () {
        await dc.initializeRequest();
        await Promise.all([dc.waitForEvent('initialized'), dc.launchRequest({ program })]);
        const set = await dc.setBreakpointsRequest({
            source: { path: source },
            breakpoints: [{ line: LINE_OF_RESULT, condition: 'n == 2' }],
        });
        assert.strictEqual(set.body.breakpoints.length, 1);
        assert.ok(set.body.breakpoints[0].verified, 'the breakpoint has code to stop at');
        const [, stack] = await Promise.all([
            dc.configurationDoneRequest(),
            dc.assertStoppedLocation('breakpoint', { path: source, line: LINE_OF_RESULT }),
        ]);
        const names = stack.body.stackFrames.map((f) => f.name);
        assert.deepStrictEqual(names.slice(0, 3), ['square', 'sum_squares', 'main']);
        assert.strictEqual(stack.body.stackFrames[1].line, 11);

        const scopes = await dc.scopesRequest({ frameId: stack.body.stackFrames[0].id });
        const all = [];
        for (const scope of scopes.body.scopes) {
            const vars = await dc.variablesRequest({ variablesReference: scope.variablesReference });
            all.push(...vars.body.variables);
        }
        const n = all.find((v) => v.name === 'n');
        assert.ok(n, 'square has its parameter n: ' + all.map((v) => v.name).join(', '));
        assert.strictEqual(n.value, '2');
        // The caller's loop variable, through an expression in its frame.
        const i = await dc.evaluateRequest({ expression: 'i', frameId: stack.body.stackFrames[1].id });
        assert.strictEqual(i.body.result, '2');
        const total = await dc.evaluateRequest({ expression: 'total', frameId: stack.body.stackFrames[0].id });
        assert.strictEqual(total.body.result, '1');

        // The breakpoint holds no more (its condition is false from here on): the
        // program ends, and the simulator says so with its status.
        const exited = dc.waitForEvent('exited');
        const terminated = dc.waitForEvent('terminated');
        await dc.continueRequest({ threadId: 1 });
        assert.strictEqual((await exited).body.exitCode, 0);
        await terminated;

        const ended = adapterExit();
        await dc.disconnectRequest({});
        assert.strictEqual(await ended, 0, 'a disconnect ends the simulator');
    });

    it('stops at the entry when asked and steps into the source', async function () {
        await dc.initializeRequest();
        await Promise.all([
            dc.waitForEvent('initialized'),
            dc.launchRequest({ program, stopOnEntry: true }),
        ]);
        const [, entry] = await Promise.all([dc.configurationDoneRequest(), dc.waitForEvent('stopped')]);
        assert.strictEqual(entry.body.reason, 'entry');

        // From the entry into main's first statement, then into the callee.
        await Promise.all([
            dc.stepInRequest({ threadId: 1 }),
            dc.assertStoppedLocation('step', { path: source, line: 16 }),
        ]);
        const [, stack] = await Promise.all([
            dc.stepInRequest({ threadId: 1 }),
            dc.assertStoppedLocation('step', { path: source }),
        ]);
        assert.deepStrictEqual(
            stack.body.stackFrames.slice(0, 2).map((f) => f.name),
            ['sum_squares', 'main']
        );
    });

    it('reports a program it cannot open and keeps serving', async function () {
        await dc.initializeRequest();
        await assert.rejects(dc.launchRequest({ program: path.join(dir, 'missing.orv') }),
                             /missing\.orv: cannot open the file/);
        const threads = await dc.threadsRequest();
        assert.strictEqual(threads.body.threads.length, 1);
    });

    it('ends when the client terminates while the program is held', async function () {
        await dc.initializeRequest();
        await Promise.all([dc.waitForEvent('initialized'), dc.launchRequest({ program })]);
        await dc.setFunctionBreakpointsRequest({ breakpoints: [{ name: 'square' }] });
        const [, stopped] = await Promise.all([
            dc.configurationDoneRequest(),
            dc.waitForEvent('stopped'),
        ]);
        assert.strictEqual(stopped.body.reason, 'function breakpoint');
        const stack = await dc.stackTraceRequest({ threadId: 1 });
        assert.strictEqual(stack.body.stackFrames[0].name, 'square');
        const ended = adapterExit();
        await dc.terminateRequest({});
        assert.strictEqual(await ended, 0);
    });
});
