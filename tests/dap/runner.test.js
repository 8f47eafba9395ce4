// The runner's debug adapter (orvrun --dap) driven through a protocol client: a C
// program with a struct, arrays and a recursion (fixtures/walk.c), compiled with -g.
// ORV_BIN names the folder with orvrun and orvcc.
'use strict';

const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const { DebugClient } = require('@vscode/debugadapter-testsupport');

const BIN = process.env.ORV_BIN || path.join(__dirname, '..', '..', 'build', 'bin');
const ORVRUN = path.join(BIN, 'orvrun');
const SOURCE = path.join(__dirname, 'fixtures', 'walk.c');
const SPIN = path.join(__dirname, 'fixtures', 'spin.c');

let folder;
let program;
let spinProgram;

before(() => {
    folder = fs.mkdtempSync(path.join(os.tmpdir(), 'orv-dap-'));
    program = path.join(folder, 'walk.orv');
    spinProgram = path.join(folder, 'spin.orv');
    execFileSync(path.join(BIN, 'orvcc'), ['-g', '-o', program, SOURCE]);
    execFileSync(path.join(BIN, 'orvcc'), ['-g', '-o', spinProgram, SPIN]);
});

after(() => fs.rmSync(folder, { recursive: true, force: true }));

// Initialize, launch, the breakpoints configure() sets, configurationDone.
async function launch(dc, args, configure) {
    const initialized = dc.waitForEvent('initialized');
    const capabilities = await dc.initializeRequest();
    await dc.launchRequest(args);
    await initialized;
    if (configure) await configure();
    await dc.configurationDoneRequest();
    return capabilities;
}

// The stopped event that an action brings.
async function stopAfter(dc, action) {
    const stopped = dc.waitForEvent('stopped');
    await action();
    return (await stopped).body;
}

function lineBreakpoints(dc, breakpoints) {
    return dc.setBreakpointsRequest({ source: { path: SOURCE }, breakpoints });
}

// [function, line] of every frame, innermost first.
async function stack(dc) {
    const response = await dc.stackTraceRequest({ threadId: 1 });
    return response.body.stackFrames.map((f) => [f.name, f.line]);
}

async function evaluate(dc, expression, context = 'watch', frameId = 1) {
    return (await dc.evaluateRequest({ expression, context, frameId })).body.result;
}

// name -> variable of a scope ("Locals", "Arguments", "Globals", "Registers") of a frame.
async function scope(dc, name, frameId = 1) {
    const scopes = (await dc.scopesRequest({ frameId })).body.scopes;
    const found = scopes.find((s) => s.name === name);
    assert.ok(found, `no scope ${name}`);
    return children(dc, found.variablesReference);
}

async function children(dc, variablesReference) {
    const list = (await dc.variablesRequest({ variablesReference })).body.variables;
    return Object.fromEntries(list.map((v) => [v.name, v]));
}

describe('orvrun --dap', function () {
    this.timeout(20000);
    let dc;

    beforeEach(async () => {
        dc = new DebugClient(ORVRUN, '--dap', 'morvane');
        dc.defaultTimeout = 10000;
        await dc.start();
    });

    afterEach(() => dc.stop());

    it('answers initialize with what it supports and refuses requests it does not know', async () => {
        const capabilities = (await dc.initializeRequest()).body;
        for (const name of ['supportsConfigurationDoneRequest', 'supportsConditionalBreakpoints',
            'supportsHitConditionalBreakpoints', 'supportsLogPoints', 'supportsDataBreakpoints',
            'supportsReadMemoryRequest', 'supportsDisassembleRequest', 'supportsSetVariable',
            'supportsFunctionBreakpoints', 'supportsInstructionBreakpoints'])
            assert.strictEqual(capabilities[name], true, name);
        await assert.rejects(dc.customRequest('stepBack', { threadId: 1 }), /unknown request 'stepBack'/);
        await assert.rejects(dc.stackTraceRequest({ threadId: 1 }), /no program has been launched/);
    });

    it('refuses to launch a missing program, a bad key script, root or seed, and stays to be asked again', async () => {
        await dc.initializeRequest();
        await assert.rejects(dc.launchRequest({ program: path.join(folder, 'none.orv') }),
            /none\.orv: cannot open the file/);
        await assert.rejects(dc.launchRequest({ program, keys: '100:NoSuchKey' }), /keys: /);
        // The same words as the simulator's adapter.
        await assert.rejects(dc.launchRequest({ program, root: path.join(folder, 'nowhere') }),
            /root: not a folder: .*nowhere/);
        await assert.rejects(dc.launchRequest({ program, seed: 4294967296 }),
            /seed: not a number from 0 to 4294967295: 4294967296/);
        await assert.rejects(dc.launchRequest({}), /no 'program'/);
        const initialized = dc.waitForEvent('initialized');
        await dc.launchRequest({ program });
        await initialized;
    });

    it('stops at the entry when asked, steps to main, then runs to the end: exited with status 0 and terminated', async () => {
        const entry = dc.waitForEvent('stopped');
        await launch(dc, { program, stopOnEntry: true });
        const stop = (await entry).body;
        assert.strictEqual(stop.reason, 'entry');
        assert.strictEqual(stop.threadId, 1);
        const threads = (await dc.threadsRequest()).body.threads;
        assert.deepStrictEqual(threads.map((t) => t.id), [1]);
        // From the start-up code a step goes to main's first line.
        const step = await stopAfter(dc, () => dc.nextRequest({ threadId: 1 }));
        assert.strictEqual(step.reason, 'step');
        assert.deepStrictEqual(await stack(dc), [['main', 32]]);
        const exited = dc.waitForEvent('exited');
        const terminated = dc.waitForEvent('terminated');
        await dc.continueRequest({ threadId: 1 });
        assert.strictEqual((await exited).body.exitCode, 0);
        await terminated;
    });

    it('stops at a conditional breakpoint inside the recursion with its frames and variables', async () => {
        let verified;
        const stop = await stopAfter(dc, () => launch(dc, { program }, async () => {
            verified = (await lineBreakpoints(dc, [{ line: 16, condition: 'n == 1' }])).body.breakpoints;
        }));
        assert.strictEqual(verified[0].verified, true);
        assert.strictEqual(verified[0].line, 16);
        assert.strictEqual(stop.reason, 'breakpoint');
        assert.deepStrictEqual(stop.hitBreakpointIds, [verified[0].id]);

        assert.deepStrictEqual(await stack(dc),
            [['depth', 16], ['depth', 23], ['depth', 23], ['main', 32]]);
        const frames = (await dc.stackTraceRequest({ threadId: 1 })).body.stackFrames;
        assert.strictEqual(frames[0].source.path, SOURCE);
        assert.match(frames[0].instructionPointerReference, /^0x[0-9a-f]{6}$/);

        const args = await scope(dc, 'Arguments');
        assert.strictEqual(args.n.value, '1');
        assert.strictEqual(args.p.type, 'struct point *');
        // The pointer leads to the struct, and the struct to its members.
        const target = await children(dc, args.p.variablesReference);
        const point = await children(dc, target['*'].variablesReference);
        assert.strictEqual(point.x.value, '7');
        assert.strictEqual(point.y.value, '-2');
        assert.strictEqual(point.x.evaluateName, '(*p).x');
        assert.strictEqual(await evaluate(dc, point.x.evaluateName), '7');

        // The outer frames have their own n.
        assert.strictEqual((await scope(dc, 'Arguments', 2)).n.value, '2');
        assert.strictEqual((await scope(dc, 'Arguments', 3)).n.value, '3');
        assert.strictEqual(await evaluate(dc, 'n * 100', 'watch', 3), '300');
        // A local of an outer frame is watched by its address.
        const outerTwice = (await scope(dc, 'Locals', 2)).twice;
        assert.strictEqual(outerTwice.value, '4');
        const outer = (await dc.dataBreakpointInfoRequest({ name: 'twice', frameId: 2 })).body;
        assert.strictEqual(outer.dataId, `*(int *)${outerTwice.memoryReference}`);

        const globals = await scope(dc, 'Globals');
        assert.strictEqual(globals.name.value, '"walker"');
        assert.strictEqual(globals.calls.value, '2'); // depth's static: this call's ++ is still to come
        assert.strictEqual(globals.total.value, String(7 + 5));
        const a = await children(dc, globals.a.variablesReference);
        assert.deepStrictEqual(Object.keys(a), ['[0]', '[1]', '[2]', '[3]']);
        const registers = await scope(dc, 'Registers');
        assert.match(registers.pc.value, /^0x[0-9a-f]{6}$/);
    });

    it('takes a hit count and moves a breakpoint on a line without code to the next one', async () => {
        let answer;
        const stop = await stopAfter(dc, () => launch(dc, { program }, async () => {
            answer = (await lineBreakpoints(dc, [{ line: 17, hitCondition: '3' }, { line: 25 },
                { line: 200 }])).body.breakpoints;
        }));
        assert.strictEqual(answer[1].verified, true);
        assert.strictEqual(answer[1].line, 27);
        assert.match(answer[1].message, /moved to line 27/);
        assert.strictEqual(answer[2].verified, false);
        assert.match(answer[2].message, /no code/);

        assert.deepStrictEqual(stop.hitBreakpointIds, [answer[0].id]);
        assert.strictEqual(await evaluate(dc, 'n'), '1'); // the third call
        const next = await stopAfter(dc, () => dc.continueRequest({ threadId: 1 }));
        assert.deepStrictEqual(next.hitBreakpointIds, [answer[1].id]);
        assert.deepStrictEqual(await stack(dc), [['fill', 27], ['main', 33]]);
    });

    it('prints log points without stopping, then reports the end', async () => {
        const lines = [];
        dc.on('output', (e) => {
            if (e.body.category === 'console' && e.body.output.startsWith('depth')) lines.push(e.body.output);
        });
        const exited = dc.waitForEvent('exited');
        await launch(dc, { program }, () =>
            lineBreakpoints(dc, [{ line: 17, logMessage: 'depth {n} total {total}' }]));
        assert.strictEqual((await exited).body.exitCode, 0);
        assert.deepStrictEqual(lines,
            ['depth 3 total 0\n', 'depth 2 total 7\n', 'depth 1 total 12\n', 'depth 0 total 15\n']);
    });

    it('steps into, over and out of the recursion', async () => {
        await stopAfter(dc, () => launch(dc, { program }, () => lineBreakpoints(dc, [{ line: 23 }])));
        assert.deepStrictEqual(await stack(dc), [['depth', 23], ['main', 32]]);
        await lineBreakpoints(dc, []);

        let stop = await stopAfter(dc, () => dc.stepInRequest({ threadId: 1 }));
        assert.strictEqual(stop.reason, 'step');
        assert.deepStrictEqual(await stack(dc), [['depth', 16], ['depth', 23], ['main', 32]]);
        assert.strictEqual(await evaluate(dc, 'n'), '2');

        await stopAfter(dc, () => dc.nextRequest({ threadId: 1 }));
        assert.deepStrictEqual(await stack(dc), [['depth', 17], ['depth', 23], ['main', 32]]);

        stop = await stopAfter(dc, () => dc.stepOutRequest({ threadId: 1 }));
        assert.strictEqual(stop.reason, 'step');
        assert.deepStrictEqual(await stack(dc), [['depth', 23], ['main', 32]]);
        assert.strictEqual(await evaluate(dc, 'n'), '3');

        // Over the rest of line 23 and out of depth(3) into main's line.
        await stopAfter(dc, () => dc.nextRequest({ threadId: 1 }));
        const where = await stack(dc);
        assert.strictEqual(where[0][0], 'main');
        assert.strictEqual(await evaluate(dc, 'total'), '22');
    });

    it('sets variables, evaluates and assigns only in the console', async () => {
        await stopAfter(dc, () => launch(dc, { program }, () => lineBreakpoints(dc, [{ line: 22 }])));
        const globals = await scope(dc, 'Globals');
        const set = await dc.setVariableRequest({
            variablesReference: (await dc.scopesRequest({ frameId: 1 })).body.scopes
                .find((s) => s.name === 'Globals').variablesReference,
            name: 'total', value: '100',
        });
        assert.strictEqual(set.body.value, '100');
        const origin = await children(dc, globals.origin.variablesReference);
        assert.strictEqual(origin.x.value, '7');
        await dc.setVariableRequest({
            variablesReference: globals.origin.variablesReference, name: 'y', value: 'n + 1' });
        assert.strictEqual(await evaluate(dc, 'origin.y'), '4');

        await assert.rejects(dc.evaluateRequest({ expression: 'total = 1', context: 'watch', frameId: 1 }));
        assert.strictEqual(await evaluate(dc, 'total'), '100');
        assert.strictEqual(await evaluate(dc, 'total = total + 1', 'repl'), '101');
        await assert.rejects(dc.evaluateRequest({ expression: 'nosuch + 1', context: 'hover', frameId: 1 }),
            /nosuch/);
        await assert.rejects(dc.evaluateRequest({ expression: '1 +', context: 'repl', frameId: 1 }));
        await assert.rejects(dc.setVariableRequest({
            variablesReference: globals.origin.variablesReference, name: 'z', value: '1' }), /no variable 'z'/);

        // The run goes on from the values set: total ends 101 + 7 + 5 + 3 + 7.
        await lineBreakpoints(dc, [{ line: 34 }]);
        await stopAfter(dc, () => dc.continueRequest({ threadId: 1 }));
        assert.strictEqual(await evaluate(dc, 'total'), '123');
        assert.strictEqual(await evaluate(dc, 'r'), '3');
    });

    it('catches the write one past the end of an array at the writing line', async () => {
        await stopAfter(dc, () => launch(dc, { program }, () => lineBreakpoints(dc, [{ line: 27 }])));
        await lineBreakpoints(dc, []);
        const info = (await dc.dataBreakpointInfoRequest({ name: 'a[4]', frameId: 1 })).body;
        assert.strictEqual(info.dataId, 'a[4]');
        assert.deepStrictEqual(info.accessTypes, ['write']);
        const set = (await dc.setDataBreakpointsRequest({ breakpoints: [{ dataId: info.dataId }] })).body;
        assert.strictEqual(set.breakpoints[0].verified, true);

        const stop = await stopAfter(dc, () => dc.continueRequest({ threadId: 1 }));
        assert.strictEqual(stop.reason, 'data breakpoint');
        assert.deepStrictEqual(stop.hitBreakpointIds, [set.breakpoints[0].id]);
        assert.match(stop.text, /-> 40$/);
        assert.deepStrictEqual((await stack(dc))[0], ['fill', 28]);
        assert.strictEqual(await evaluate(dc, 'i'), '4');

        const bad = (await dc.dataBreakpointInfoRequest({ name: 'limit + 1', frameId: 1 })).body;
        assert.strictEqual(bad.dataId, null);
        assert.match(bad.description, /not an object in memory/);
    });

    it('reads and writes memory by the address of a variable', async () => {
        await stopAfter(dc, () => launch(dc, { program }, () => lineBreakpoints(dc, [{ line: 32 }])));
        const origin = (await dc.evaluateRequest({ expression: 'origin', context: 'watch' })).body;
        assert.match(origin.memoryReference, /^0x[0-9a-f]{4}$/);
        const read = (await dc.customRequest('readMemory',
            { memoryReference: origin.memoryReference, count: 6 })).body;
        assert.strictEqual(read.address, origin.memoryReference);
        assert.deepStrictEqual([...Buffer.from(read.data, 'base64')], [7, 0, 0, 0, 0xfe, 0xff]);

        await dc.customRequest('writeMemory', {
            memoryReference: origin.memoryReference, offset: 4, data: Buffer.from([9, 0]).toString('base64') });
        assert.strictEqual(await evaluate(dc, 'origin.y'), '9');
        await assert.rejects(dc.customRequest('readMemory', { memoryReference: 'here', count: 1 }),
            /not a hexadecimal address/);
    });

    it('disassembles around the stopped instruction with its source lines', async () => {
        await stopAfter(dc, () => launch(dc, { program }, () => lineBreakpoints(dc, [{ line: 28 }])));
        const frame = (await dc.stackTraceRequest({ threadId: 1 })).body.stackFrames[0];
        const ip = frame.instructionPointerReference;
        const code = (await dc.disassembleRequest({
            memoryReference: ip, instructionOffset: -3, instructionCount: 8 })).body.instructions;
        assert.strictEqual(code.length, 8);
        const here = code.findIndex((i) => i.address === ip);
        assert.strictEqual(here, 3);
        assert.strictEqual(code[here].line, 28);
        assert.ok(code[here].instruction.length > 0);
        assert.match(code[here].instructionBytes, /^[0-9a-f ]+$/i);
        const located = code.find((i) => i.location);
        assert.strictEqual(located.location.path, SOURCE);
        for (let k = 1; k < code.length; ++k)
            assert.ok(parseInt(code[k].address, 16) > parseInt(code[k - 1].address, 16));
    });

    it('stops at function and instruction breakpoints with their own reasons', async () => {
        let fn;
        const stop = await stopAfter(dc, () => launch(dc, { program }, async () => {
            fn = (await dc.setFunctionBreakpointsRequest({ breakpoints: [{ name: 'fill' }, { name: 'nosuch' }] }))
                .body.breakpoints;
        }));
        assert.strictEqual(fn[0].verified, true);
        assert.strictEqual(fn[1].verified, false);
        assert.match(fn[1].message, /no function 'nosuch'/);
        assert.strictEqual(stop.reason, 'function breakpoint');
        assert.deepStrictEqual(await stack(dc), [['fill', 27], ['main', 33]]);

        // An instruction breakpoint at the code of line 34, taken from a line breakpoint's answer.
        const line = (await lineBreakpoints(dc, [{ line: 34 }])).body.breakpoints[0];
        await lineBreakpoints(dc, []);
        const at = (await dc.customRequest('setInstructionBreakpoints',
            { breakpoints: [{ instructionReference: line.instructionReference }] })).body.breakpoints;
        assert.strictEqual(at[0].verified, true);
        const next = await stopAfter(dc, () => dc.continueRequest({ threadId: 1 }));
        assert.strictEqual(next.reason, 'instruction breakpoint');
        assert.deepStrictEqual((await stack(dc))[0], ['main', 34]);
    });

    it('pauses a running program and ends it on terminate', async () => {
        // Pauses after the program has had time to run (the run loop takes requests
        // between its batches).
        const pauseSoon = () => new Promise((resolve) => setTimeout(resolve, 100))
            .then(() => dc.pauseRequest({ threadId: 1 }));
        await launch(dc, { program: spinProgram });
        const stop = await stopAfter(dc, pauseSoon);
        assert.strictEqual(stop.reason, 'pause');
        assert.strictEqual((await stack(dc))[0][0], 'main');
        const before = Number(await evaluate(dc, 'count'));
        assert.ok(before > 0);
        await dc.continueRequest({ threadId: 1 });
        await stopAfter(dc, pauseSoon);
        assert.ok(Number(await evaluate(dc, 'count')) > before);
        const terminated = dc.waitForEvent('terminated');
        await dc.terminateRequest();
        await terminated;
    });

    it('takes the time limit, keys and seed of the launch and says how the run ended', async () => {
        const console = [];
        dc.on('output', (e) => { if (e.body.category === 'console') console.push(e.body.output); });
        const exited = dc.waitForEvent('exited');
        await launch(dc, { program: spinProgram, time: 0.05, keys: '10:Enter+20, 30:Up', seed: 7 });
        assert.strictEqual((await exited).body.exitCode, 3);
        assert.ok(console.some((text) => /time limit reached: 50 ms/.test(text)), console.join('|'));
    });

    it('shows the text screen when asked and lists its sources', async () => {
        const screen = [];
        dc.on('output', (e) => { if (e.body.category === 'stdout') screen.push(e.body.output); });
        await stopAfter(dc, () => launch(dc, { program, showScreen: true }, () => lineBreakpoints(dc, [{ line: 35 }])));
        const sources = (await dc.customRequest('loadedSources')).body.sources;
        assert.deepStrictEqual(sources.map((s) => s.path), [SOURCE]);
        assert.ok(screen.some((text) => text.includes('3 22 walker')), screen.join('|'));
    });
});
