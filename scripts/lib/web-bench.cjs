// The web edition's benchmark, in Debian's Chromium, headless: figures only, nothing asserted.
//   the page's size, and gzipped;
//   the time from navigation (file://) to ready, beside an empty page's, and the core's own start;
//   Load, Save and Recharge Health of the largest example and of two 1 MiB states, called on the
//     core as the page calls it, after one warm-up call each;
//   the memory after ready: the JavaScript heap (the DevTools protocol's Runtime.getHeapUsage,
//     after a garbage collection) and the core's WebAssembly memory.
// The 1 MiB states are EmulatorJS's example with a replay block ("RPLY", as RetroArch adds while
// it records input) that fills it to 1 MiB: once as RASTATE, edited in place, and once packed
// as RZIP around a RASTATE of random replay bytes, so that the file stays about 1 MiB and every
// save packs it all again.
// The hosted site, when the web preset made it beside PAGE (its folder site/), from a static host
// on 127.0.0.1, in a new browser profile each time: the first visit to ready and to its service
// worker in control, and the reload offline (the host down too) to ready.
// Usage: web-bench.cjs NPM_DIR PAGE EXAMPLES_DIR WORK_DIR (the 1 MiB states are left there)
"use strict";
const crypto = require("crypto");
const fs = require("fs");
const path = require("path");
const zlib = require("zlib");
const { packRzip } = require("../../tests/emulatorjs/fceumm-state.cjs");

const [npmDir, page, examplesDir, workDir] = process.argv.slice(2);
if (!workDir || process.argv.length !== 6) {
    console.error("usage: web-bench.cjs NPM_DIR PAGE EXAMPLES_DIR WORK_DIR");
    process.exit(2);
}
const { chromium } = require(path.resolve(npmDir, "node_modules/playwright-core"));
const siteDir = path.join(path.dirname(page), "site");
const tabs = 7;
const runs = 20;
const mib = 1 << 20;

// RASTATE's blocks with a replay block put before END, its size chosen so that the whole (or the
// RZIP around it) is about size bytes.
function withReplay(rastate, replaySize, fill) {
    let end = 8;
    while (rastate.toString("latin1", end, end + 4) !== "END ")
        end += 8 + Math.ceil(rastate.readUInt32LE(end + 4) / 8) * 8;
    const header = Buffer.alloc(8);
    header.write("RPLY", 0, "latin1");
    header.writeUInt32LE(replaySize, 4);
    const replay = fill(Math.ceil(replaySize / 8) * 8);
    return Buffer.concat([rastate.subarray(0, end), header, replay, rastate.subarray(end)]);
}

function states() {
    const examples = fs.readdirSync(examplesDir).filter((name) => !name.endsWith(".md"))
        .map((name) => ({ name, bytes: fs.readFileSync(path.join(examplesDir, name)) }));
    const largest = examples.reduce((a, b) => (b.bytes.length > a.bytes.length ? b : a));
    const rastate = fs.readFileSync(path.join(examplesDir, "ramfill-emulatorjs-fceumm.state"));
    const plain = withReplay(rastate, mib - rastate.length - 8, (size) => Buffer.alloc(size));
    // Random replay bytes do not pack: the RZIP file is about its 1 MiB too.
    const noise = (size) => {
        const out = Buffer.alloc(size);
        for (let at = 0, i = 0; at < size; at += 32, ++i)
            crypto.createHash("sha256").update(`shellforge ${i}`).digest().copy(out, at);
        return out;
    };
    const packed = packRzip(withReplay(rastate, mib - rastate.length - 8 - 200, noise));
    fs.writeFileSync(path.join(workDir, "large.state"), plain);
    fs.writeFileSync(path.join(workDir, "large.state.auto"), packed);
    return [
        { label: `largest example, ${largest.name}`, name: largest.name, bytes: largest.bytes },
        { label: "1 MiB RASTATE (edited in place)", name: "large.state", bytes: plain },
        { label: "1 MiB RZIP (packed again on save)", name: "large.state.auto", bytes: packed },
    ];
}

const ms = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    const median = sorted[Math.floor(sorted.length / 2)];
    return `median ${median.toFixed(2)} ms, min ${sorted[0].toFixed(2)}, max ${sorted[sorted.length - 1].toFixed(2)}`;
};

// The page's ready and its worker's control, in the page's own clock.
function markSite() {
    new MutationObserver((_, observer) => {
        if (document.documentElement.dataset.ready === "1") {
            window.shellforgeReadyAt = performance.now();
            observer.disconnect();
        }
    }).observe(document, { subtree: true, attributes: true, attributeFilter: ["data-ready"] });
    if (navigator.serviceWorker && !navigator.serviceWorker.controller)
        navigator.serviceWorker.addEventListener("controllerchange", () => {
            window.shellforgeControlledAt = performance.now();
        }, { once: true });
}

async function siteFigures(browser) {
    const { serveSite } = require("../../tests/web/site-server.cjs");
    const first = [];
    const controlled = [];
    const offline = [];
    for (let i = 0; i < tabs; ++i) {
        const host = await serveSite(siteDir);
        const context = await browser.newContext();
        try {
            await context.addInitScript(markSite);
            const tab = await context.newPage();
            await tab.goto(host.origin + "/");
            await tab.waitForFunction(() => window.shellforgeReadyAt !== undefined &&
                                            window.shellforgeControlledAt !== undefined, null, { timeout: 60000 });
            first.push(await tab.evaluate(() => window.shellforgeReadyAt));
            controlled.push(await tab.evaluate(() => window.shellforgeControlledAt));
            host.down = true;
            await context.setOffline(true);
            await tab.reload();
            await tab.waitForFunction(() => window.shellforgeReadyAt !== undefined, null, { timeout: 60000 });
            offline.push(await tab.evaluate(() => window.shellforgeReadyAt));
        } finally {
            await context.close();
            await host.close();
        }
    }
    const files = fs.readdirSync(siteDir);
    const bytes = files.reduce((sum, file) => sum + fs.statSync(path.join(siteDir, file)).size, 0);
    console.log(`site on 127.0.0.1 (${files.length} files, ${bytes} bytes), a new profile each time, ${tabs} times:`);
    console.log(`  first visit, navigation to ready: ${ms(first)}`);
    console.log(`  first visit, navigation to the worker in control (site cached): ${ms(controlled)}`);
    console.log(`  reload offline, navigation to ready: ${ms(offline)}`);
}

async function main() {
    const html = fs.readFileSync(page);
    console.log(`page: ${html.length} bytes (${(html.length / 1024).toFixed(1)} KiB), gzip -9 ` +
                `${zlib.gzipSync(html, { level: 9 }).length} bytes`);
    const browser = await chromium.launch({
        executablePath: "/usr/bin/chromium",
        headless: true,
        chromiumSandbox: process.getuid() !== 0,
        args: ["--disable-gpu", "--no-first-run", "--disable-background-networking",
               "--disable-component-update", "--disable-sync"],
    });
    try {
        const context = await browser.newContext();
        // When the page says it is ready, in its own clock: milliseconds since navigation began.
        await context.addInitScript(() => {
            new MutationObserver((_, observer) => {
                if (document.documentElement.dataset.ready === "1") {
                    window.shellforgeReadyAt = performance.now();
                    observer.disconnect();
                }
            }).observe(document, { subtree: true, attributes: true, attributeFilter: ["data-ready"] });
        });
        // The same tab opens the page again and again; an empty page beside it shows what the
        // browser itself takes.
        const url = "file://" + path.resolve(page);
        const empty = path.join(workDir, "empty.html");
        fs.writeFileSync(empty, "<!doctype html><html><head><meta charset=\"utf-8\"><title>empty</title></head>" +
                         "<body><script>document.documentElement.dataset.ready = \"1\";</script></body></html>\n");
        const tab = await context.newPage();
        const opened = async (address) => {
            const times = [];
            for (let i = 0; i < tabs; ++i) {
                await tab.goto(address);
                await tab.waitForFunction(() => window.shellforgeReadyAt !== undefined);
                times.push(await tab.evaluate(() => window.shellforgeReadyAt));
            }
            return times;
        };
        const baseline = await opened("file://" + empty);
        const ready = await opened(url);
        console.log(`navigation to ready, ${tabs} times: ${ms(ready)} (${ready.map((t) => t.toFixed(0)).join(", ")})`);
        console.log(`  an empty page, the browser's own share: ${ms(baseline)}`);
        const starts = await tab.evaluate(async (count) => {
            const times = [];
            for (let i = 0; i < count; ++i) {
                const begun = performance.now();
                await createShellforgeCore();
                times.push(performance.now() - begun);
            }
            return times;
        }, tabs);
        console.log(`  the core's start alone (createShellforgeCore, in the page): ${ms(starts)}`);
        await tab.goto(url);
        await tab.waitForFunction(() => window.shellforgeReadyAt !== undefined);

        const cdp = await context.newCDPSession(tab);
        await cdp.send("HeapProfiler.collectGarbage");
        const heap = await cdp.send("Runtime.getHeapUsage");
        console.log(`JavaScript heap after ready: ${(heap.usedSize / mib).toFixed(2)} MiB used of ` +
                    `${(heap.totalSize / mib).toFixed(2)} MiB`);

        // A core of its own, in the page's tab: the page's instance is its own script's.
        const memory = await tab.evaluate(async () => {
            window.benchCore = await createShellforgeCore();
            return window.benchCore.HEAPU8.length;
        });
        console.log(`WebAssembly memory of a core after ready: ${(memory / mib).toFixed(2)} MiB`);

        for (const state of states()) {
            const figures = await tab.evaluate(async ({ name, bytes, runs }) => {
                const core = window.benchCore;
                const file = new Uint8Array(bytes);
                const edits = [4, 3, 1, 0].map((code, i) => ({ code, amountText: ["1", "99", "0", "64"][i] }));
                const time = (command) => {
                    command(); // warm-up
                    const times = [];
                    for (let i = 0; i < runs; ++i) {
                        const begun = performance.now();
                        const result = command();
                        times.push(performance.now() - begun);
                        if (!result.ok)
                            throw new Error(result.message);
                    }
                    return times;
                };
                const loaded = core.load(0, name, file);
                if (!loaded.ok)
                    throw new Error(loaded.message);
                return {
                    type: loaded.type,
                    load: time(() => core.load(0, name, file)),
                    save: time(() => core.save(loaded.type, name, file, edits)),
                    recharge: time(() => core.recharge(loaded.type, name, file, 0)),
                    memory: core.HEAPU8.length,
                };
            }, { name: state.name, bytes: Array.from(state.bytes), runs });
            console.log(`${state.label}: ${state.bytes.length} bytes, file type ${figures.type}`);
            for (const command of ["load", "save", "recharge"])
                console.log(`  ${command.padEnd(8)} ${ms(figures[command])} (${runs} runs)`);
            console.log(`  WebAssembly memory afterwards: ${(figures.memory / mib).toFixed(2)} MiB`);
        }
        if (fs.existsSync(siteDir))
            await siteFigures(browser);
        else
            console.log(`no site at ${siteDir}: its figures are left out`);
    } finally {
        await browser.close();
    }
}

main().catch((error) => {
    console.error(`web-bench: ${error.message}`);
    process.exitCode = 1;
});
