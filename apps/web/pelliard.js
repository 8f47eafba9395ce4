// The page's own code: starts the machine module (machine.js), keeps the program's
// files in the browser's storage, turns keys, clicks and touches into host keys, draws
// the LCD and paces the host loop on animation frames. window.orvPage is its interface
// for scripts (tests and benchmarks).
"use strict";

(function () {
    const FONT_FILE = "mrvsim.dat";
    const FONT_SIZE = 429968;
    const STORAGE = "/orv";
    const NOT_A_PROGRAM = "不是有效的ORV文件!";
    // Browser time one animation frame may spend running the machine.
    const SLICE_MS = 10;

    const params = new URLSearchParams(location.search);
    const virtualClock = params.get("clock") === "virtual";
    const ips = Math.max(1, parseInt(params.get("ips") || "1000000", 10) || 1000000);
    const seed = params.has("seed") ? Number(params.get("seed")) >>> 0 : -1;
    const bundleElement = document.getElementById("orv-bundle");
    const bundle = bundleElement ? JSON.parse(bundleElement.textContent) : null;

    const lcd = document.getElementById("lcd");
    const lcdArea = document.getElementById("lcd-area");
    const context = lcd.getContext("2d");
    const image = context.createImageData(320, 160);
    const startPicture = document.getElementById("start-picture");
    const keyPicture = document.getElementById("key-picture");
    const device = document.getElementById("device");
    const interlace = document.getElementById("interlace");
    const blackWhite = document.getElementById("black-white");

    let M = null; // the machine module
    let root = STORAGE + "/files/";
    let programName = null;
    let lastMessage = null;
    let frameScheduled = false;
    let framesDrawn = -1;

    // ---- bytes in and out of the module --------------------------------------------

    function withBytes(bytes, action) {
        const pointer = M._malloc(Math.max(bytes.length, 1));
        M.HEAPU8.set(bytes, pointer);
        try {
            return action(pointer, bytes.length);
        } finally {
            M._free(pointer);
        }
    }

    function withText(text, action) {
        const length = M.lengthBytesUTF8(text) + 1;
        const pointer = M._malloc(length);
        M.stringToUTF8(text, pointer, length);
        try {
            return action(pointer);
        } finally {
            M._free(pointer);
        }
    }

    function fromBase64(text) {
        const raw = atob(text);
        const bytes = new Uint8Array(raw.length);
        for (let i = 0; i < raw.length; ++i) bytes[i] = raw.charCodeAt(i);
        return bytes;
    }

    // ---- storage ----------------------------------------------------------------------

    // The program files live below STORAGE, kept in IndexedDB by the module's IDBFS.
    let syncChain = Promise.resolve();
    function sync(fromStorage) {
        syncChain = syncChain.then(
            () =>
                new Promise((resolve) => {
                    M.FS.syncfs(!!fromStorage, (error) => {
                        if (error) console.warn("storage:", error);
                        resolve();
                    });
                })
        );
        return syncChain;
    }

    function makeFolders(path) {
        let at = "";
        for (const part of path.split("/").filter((p) => p)) {
            at += "/" + part;
            try {
                M.FS.mkdir(at);
            } catch (error) {
                // there already
            }
        }
    }

    // A small cache of its own for the font file, so that it is fetched only once.
    function cacheDatabase() {
        return new Promise((resolve, reject) => {
            const request = indexedDB.open("orv-page-cache", 1);
            request.onupgradeneeded = () => request.result.createObjectStore("files");
            request.onsuccess = () => resolve(request.result);
            request.onerror = () => reject(request.error);
        });
    }

    async function cacheGet(key) {
        try {
            const db = await cacheDatabase();
            return await new Promise((resolve) => {
                const request = db.transaction("files", "readonly").objectStore("files").get(key);
                request.onsuccess = () => resolve(request.result);
                request.onerror = () => resolve(undefined);
            });
        } catch (error) {
            return undefined;
        }
    }

    async function cachePut(key, value) {
        try {
            const db = await cacheDatabase();
            await new Promise((resolve) => {
                const transaction = db.transaction("files", "readwrite");
                transaction.objectStore("files").put(value, key);
                transaction.oncomplete = resolve;
                transaction.onerror = resolve;
            });
        } catch (error) {
            // the font is fetched again next time
        }
    }

    async function loadFont() {
        if (bundle) return fromBase64(bundle.font);
        const cached = await cacheGet(FONT_FILE);
        if (cached && cached.byteLength === FONT_SIZE) return new Uint8Array(cached);
        const response = await fetch(FONT_FILE);
        if (!response.ok) throw new Error(FONT_FILE + ": " + response.status);
        const bytes = new Uint8Array(await response.arrayBuffer());
        if (bytes.length === FONT_SIZE) await cachePut(FONT_FILE, bytes);
        return bytes;
    }

    // The root folder of an exported program: its own, named by the program's bytes.
    function contentHash(bytes) {
        let a = 0x811c9dc5;
        let b = 0x01000193 ^ bytes.length;
        for (let i = 0; i < bytes.length; ++i) {
            a = Math.imul(a ^ bytes[i], 0x01000193) >>> 0;
            b = Math.imul(b ^ bytes[i], 0x5bd1e995) >>> 0;
            b ^= b >>> 15;
        }
        return a.toString(16).padStart(8, "0") + (b >>> 0).toString(16).padStart(8, "0");
    }

    // ---- message box ------------------------------------------------------------------

    function showMessage(text) {
        lastMessage = text;
        document.getElementById("message-text").textContent = text;
        document.getElementById("message").hidden = false;
        document.getElementById("message-ok").focus();
    }

    document.getElementById("message-ok").addEventListener("click", () => {
        document.getElementById("message").hidden = true;
    });

    // ---- the LCD ----------------------------------------------------------------------

    function colours() {
        const unlit = blackWhite.checked ? [255, 255, 255] : [0, 192, 0];
        return { unlit, lit: [0, 0, 0] };
    }

    // Draws the 160 x 80 pixels at twice their size; interlaced, the even rows keep
    // the lit colour.
    function drawScreen() {
        if (!M) return;
        const pixels = M.HEAPU8.subarray(M._orv_pixels(), M._orv_pixels() + 160 * 80);
        const { unlit, lit } = colours();
        const data = image.data;
        const interlaced = interlace.checked;
        for (let y = 0; y < 80; ++y) {
            for (let x = 0; x < 160; ++x) {
                const colour = pixels[y * 160 + x] ? lit : unlit;
                for (let row = 0; row < 2; ++row) {
                    const shown = interlaced && row === 0 ? lit : colour;
                    const at = ((2 * y + row) * 320 + 2 * x) * 4;
                    for (let dx = 0; dx < 8; dx += 4) {
                        data[at + dx] = shown[0];
                        data[at + dx + 1] = shown[1];
                        data[at + dx + 2] = shown[2];
                        data[at + dx + 3] = 255;
                    }
                }
            }
        }
        context.putImageData(image, 0, 0);
    }

    function applyOptions() {
        lcdArea.classList.toggle("interlaced", interlace.checked);
        lcdArea.classList.toggle("black-white", blackWhite.checked);
        drawScreen();
    }
    interlace.addEventListener("change", applyOptions);
    blackWhite.addEventListener("change", applyOptions);

    function showStartPicture(shown) {
        startPicture.hidden = !shown;
    }

    // ---- the host loop on animation frames --------------------------------------------

    function schedule() {
        if (virtualClock || frameScheduled || !M) return;
        frameScheduled = true;
        requestAnimationFrame(animationFrame);
    }

    function afterRun() {
        if (M._orv_take_files_changed()) sync(false);
    }

    function animationFrame() {
        frameScheduled = false;
        const result = M._orv_run_slice(SLICE_MS);
        const frames = M._orv_frames();
        if (frames !== framesDrawn) {
            framesDrawn = frames;
            drawScreen();
        }
        if (M._orv_take_ended()) showStartPicture(true);
        afterRun();
        // 0: nothing runs; 1: it waits for a key and a key event schedules the next.
        if (result === 2) schedule();
    }

    // ---- keys -------------------------------------------------------------------------

    // PC keys by their place on the keyboard (so shifted digits stay digits) to the
    // virtual-key codes the machine's key tables use.
    const NAMED_KEYS = {
        Backspace: 0x08, Tab: 0x09, Enter: 0x0d, NumpadEnter: 0x0d,
        ShiftLeft: 0x10, ShiftRight: 0x10, ControlLeft: 0x11, ControlRight: 0x11,
        AltLeft: 0x12, AltRight: 0x12, Pause: 0x13, CapsLock: 0x14, Escape: 0x1b,
        Space: 0x20, PageUp: 0x21, PageDown: 0x22, End: 0x23, Home: 0x24,
        ArrowLeft: 0x25, ArrowUp: 0x26, ArrowRight: 0x27, ArrowDown: 0x28,
        Insert: 0x2d, Delete: 0x2e, Period: 0xbe, NumpadDecimal: 0xbe,
    };
    // Keys the page leaves to the browser (focus moves, shortcuts).
    const BROWSER_KEYS = new Set([0x09, 0x11, 0x12, 0x14]);

    function virtualKey(code) {
        let match;
        if ((match = /^Key([A-Z])$/.exec(code))) return match[1].charCodeAt(0);
        if ((match = /^(?:Digit|Numpad)([0-9])$/.exec(code))) return 0x30 + Number(match[1]);
        if ((match = /^F([0-9]+)$/.exec(code))) {
            const n = Number(match[1]);
            return n >= 1 && n <= 24 ? 0x6f + n : 0;
        }
        return NAMED_KEYS[code] || 0;
    }

    function hostKey(key, down) {
        if (!M || !key) return;
        M._orv_key(key, down ? 1 : 0);
        schedule();
    }

    function keyEvent(event, down) {
        if (!document.getElementById("message").hidden) return;
        if (event.ctrlKey || event.metaKey || event.altKey) return;
        const key = virtualKey(event.code);
        if (!key) return;
        if (!BROWSER_KEYS.has(key)) event.preventDefault();
        if (down && event.repeat) return;
        hostKey(key, down);
    }
    window.addEventListener("keydown", (event) => keyEvent(event, true));
    window.addEventListener("keyup", (event) => keyEvent(event, false));
    window.addEventListener("blur", () => {
        if (M && !virtualClock) M._orv_release_all_keys();
        schedule();
    });

    // Clicks and touches on the pictured keys: held from the press to the release.
    let heldKey = null;
    function pointerAt(event) {
        const box = device.getBoundingClientRect();
        return [
            Math.floor(((event.clientX - box.left) * 435) / box.width),
            Math.floor(((event.clientY - box.top) * 585) / box.height),
        ];
    }

    device.addEventListener("pointerdown", (event) => {
        if (!M || event.button !== 0 || heldKey) return;
        const [x, y] = pointerAt(event);
        const area = M._malloc(5 * 4);
        const hit = M._orv_hit_key(x, y, area);
        const [left, top, width, height, key] = M.HEAP32.subarray(area / 4, area / 4 + 5);
        M._free(area);
        if (!hit) return;
        event.preventDefault();
        device.setPointerCapture(event.pointerId);
        heldKey = { pointer: event.pointerId, key };
        const pressed = document.getElementById("pressed-picture").src;
        Object.assign(keyPicture.style, {
            left: left + "px",
            top: top + "px",
            width: width + "px",
            height: height + "px",
            backgroundImage: "url(" + JSON.stringify(pressed) + ")",
            backgroundPosition: -left + "px " + -top + "px",
        });
        keyPicture.hidden = false;
        hostKey(key, true);
    });

    function pointerUp(event) {
        if (!heldKey || event.pointerId !== heldKey.pointer) return;
        keyPicture.hidden = true;
        hostKey(heldKey.key, false);
        heldKey = null;
    }
    device.addEventListener("pointerup", pointerUp);
    device.addEventListener("pointercancel", pointerUp);

    // ---- programs and packs -----------------------------------------------------------

    function openProgram(bytes, name) {
        if (!M) throw new Error("the page is not ready");
        const result = withBytes(bytes, (pointer, length) => M._orv_open(pointer, length, seed));
        if (result !== 0) {
            showMessage(NOT_A_PROGRAM);
            return false;
        }
        programName = name;
        framesDrawn = -1;
        showStartPicture(false);
        drawScreen();
        schedule();
        return true;
    }

    function installPack(bytes, keepExisting) {
        const path = "/tmp/install.pac";
        M.FS.writeFile(path, bytes);
        const error = withText(path, (pack) =>
            withText(root, (folder) => M.UTF8ToString(M._orv_install_pack(pack, folder, keepExisting ? 1 : 0)))
        );
        M.FS.unlink(path);
        sync(false);
        if (error) showMessage("无法安装文件包：" + error);
        return !error;
    }

    function offerDownload(bytes, name) {
        const link = document.createElement("a");
        link.href = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
        link.download = name;
        document.body.appendChild(link);
        link.click();
        link.remove();
        setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    }

    function downloadPack() {
        if (!M) throw new Error("the page is not ready");
        const path = "/tmp/download.pac";
        const error = withText(root, (folder) =>
            withText(path, (target) => M.UTF8ToString(M._orv_write_root_pack(folder, target)))
        );
        if (error) {
            showMessage("无法打包文件：" + error);
            return null;
        }
        const bytes = M.FS.readFile(path);
        M.FS.unlink(path);
        const base = bundle ? bundle.name.replace(/\.[^.]*$/, "") : "files";
        offerDownload(bytes, base + ".pac");
        return bytes;
    }

    async function readFile(file) {
        return new Uint8Array(await file.arrayBuffer());
    }

    async function openChosen(file) {
        if (!file) return;
        const bytes = await readFile(file);
        if (/\.pac$/i.test(file.name)) installPack(bytes, false);
        else openProgram(bytes, file.name);
    }

    document.getElementById("open-file").addEventListener("change", async (event) => {
        await ready;
        await openChosen(event.target.files[0]);
        event.target.value = "";
    });
    document.getElementById("open-pack").addEventListener("change", async (event) => {
        await ready;
        const file = event.target.files[0];
        if (file) installPack(await readFile(file), false);
        event.target.value = "";
    });
    document.getElementById("download-pack").addEventListener("click", async () => {
        await ready;
        downloadPack();
    });
    window.addEventListener("dragover", (event) => event.preventDefault());
    window.addEventListener("drop", async (event) => {
        event.preventDefault();
        if (bundle) return;
        await ready;
        await openChosen(event.dataTransfer.files[0]);
    });

    // What the program wrote reaches storage when the page goes away.
    document.addEventListener("visibilitychange", () => {
        if (M && document.visibilityState === "hidden") sync(false);
    });
    window.addEventListener("pagehide", () => {
        if (M) sync(false);
    });

    // ---- start-up ---------------------------------------------------------------------

    async function start() {
        M = await createMachine();
        makeFolders(STORAGE);
        M.FS.mount(M.FS.filesystems.IDBFS, {}, STORAGE);
        await sync(true);
        const font = await loadFont();
        withBytes(font, (pointer, length) => M._orv_set_font(pointer, length));
        let program = null;
        if (bundle) {
            program = fromBase64(bundle.program);
            root = STORAGE + "/program-" + contentHash(program) + "/";
            document.body.classList.add("bundled");
        }
        makeFolders(root);
        makeFolders("/tmp/headless");
        withText(root, (folder) => M._orv_set_root(folder));
        if (virtualClock) M._orv_use_virtual_clock(ips);
        applyOptions();
        if (bundle) {
            if (bundle.pack) installPack(fromBase64(bundle.pack), true);
            openProgram(program, bundle.name);
        }
    }

    const ready = start().catch((error) => {
        showMessage("无法启动：" + (error && error.message ? error.message : error));
        throw error;
    });

    window.orvPage = {
        ready,
        openProgram,
        message: () => lastMessage,
        state: () => ({
            programName,
            running: !!(M && M._orv_running()),
            waitingForKey: !!(M && M._orv_waiting_for_key()),
            steps: M ? M._orv_steps() : 0,
        }),
        // Virtual clock: runs until virtual time ms and shows the screen of that time.
        runUntil: async (ms) => {
            await ready;
            if (!virtualClock) throw new Error("runUntil needs ?clock=virtual");
            const wasRunning = M._orv_running();
            M._orv_run_until(ms);
            afterRun();
            drawScreen();
            if (wasRunning && !M._orv_running()) showStartPicture(true);
        },
        runHeadless: (bytes, maxSteps) => {
            if (!M) throw new Error("the page is not ready");
            const started = performance.now();
            const steps = withBytes(bytes, (pointer, length) =>
                M._orv_run_headless(pointer, length, maxSteps || 0)
            );
            const milliseconds = performance.now() - started;
            if (steps < 0) throw new Error(NOT_A_PROGRAM);
            const memory = M.HEAPU8.slice(M._orv_headless_memory(), M._orv_headless_memory() + 65536);
            return { steps, milliseconds, memory };
        },
        downloadPack,
    };
})();
