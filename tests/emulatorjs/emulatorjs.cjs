// Runs our test program in EmulatorJS (RetroArch and FCEUmm in WebAssembly) in headless Chromium,
// and saves or loads states through the calls behind its Save State and Load State buttons.
//   emulatorjs.cjs NPM_DIR GAME save OUT
//       runs the program a few frames and saves the state that Save State would download;
//   emulatorjs.cjs NPM_DIR GAME reload IN OUT [IN OUT...]
//       for each IN: restarts the program, loads IN, runs a few frames and saves OUT. Our
//       program never writes RAM after its start, so OUT holds the RAM that the load gave.
// Exits 1 if EmulatorJS does not start, refuses a state ("Failed to load state") or takes too
// long; the whole run is bounded by its own deadline.
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const { serve } = require("./server.cjs");

const [npmDir, game, mode, ...files] = process.argv.slice(2);
if (!npmDir || !game || !["save", "reload"].includes(mode) || (mode === "save" ? files.length !== 1 : files.length === 0 || files.length % 2)) {
    console.error("usage: emulatorjs.cjs NPM_DIR GAME save OUT | reload IN OUT [IN OUT...]");
    process.exit(2);
}
const { chromium } = require(path.resolve(npmDir, "node_modules/playwright-core"));
const modules = path.resolve(npmDir, "node_modules/@emulatorjs");

const deadlineSeconds = 60;
const framesToRun = 10;

function findOnPath(name) {
    for (const dir of (process.env.PATH || "").split(":")) {
        const candidate = path.join(dir || ".", name);
        try {
            fs.accessSync(candidate, fs.constants.X_OK);
            return candidate;
        } catch {}
    }
    return null;
}

const page = `<!doctype html>
<html><head><meta charset="utf-8"><title>Shellforge round trip</title></head>
<body><div style="width:512px;height:480px"><div id="game"></div></div>
<script>
EJS_player = "#game";
EJS_core = "fceumm";
EJS_gameUrl = "/game/${path.basename(game)}";
EJS_pathtodata = "/data/";
EJS_startOnLoaded = true;
// The sources as npm ships them (no minified build), and no caching of the core.
EJS_DEBUG_XX = true;
EJS_language = "en-US";
EJS_disableDatabases = true;
EJS_onGameStart = () => { window.gameStarted = true; };
</script>
<script src="/data/loader.js"></script>
</body></html>
`;

async function main() {
    const executablePath = findOnPath("chromium");
    if (!executablePath)
        throw new Error("chromium is not on PATH: run scripts/deps.sh");
    const { server, origin } = await serve({
        "/data/cores/": path.join(modules, "core-fceumm"),
        "/data/": path.join(modules, "emulatorjs/data"),
        "/game/": path.dirname(path.resolve(game)),
    }, page);
    const begun = Date.now();
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), "shellforge-chromium-"));
    let browser;
    const log = [];
    const lastLines = () => "EmulatorJS's console, its last lines:\n  " + log.slice(-30).join("\n  ");
    const timer = setTimeout(() => {
        console.error(`EmulatorJS took longer than ${deadlineSeconds} s. ${lastLines()}`);
        Promise.resolve(browser && browser.close()).finally(() => process.exit(1));
    }, deadlineSeconds * 1000);
    try {
        // Playwright adds --no-sandbox itself when the sandbox is off; it has to be as root.
        const context = await chromium.launchPersistentContext(profile, {
            executablePath,
            headless: true,
            chromiumSandbox: process.getuid() !== 0,
            timeout: 30000,
            args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                   "--disable-component-update", "--disable-sync",
                   "--use-angle=swiftshader", "--enable-unsafe-swiftshader"],
        });
        browser = context;
        // Nothing leaves the machine: EmulatorJS would ask its CDN for updates.
        await context.route("**/*", (route) =>
            route.request().url().startsWith(origin + "/") ? route.continue() : route.abort());
        const tab = context.pages()[0] || (await context.newPage());
        tab.on("console", (message) => log.push(message.text()));
        tab.on("pageerror", (error) => log.push("page error: " + error.message));
        const since = (start) => ((Date.now() - start) / 1000).toFixed(1);
        console.log(`  Chromium started in ${since(begun)} s`);
        const loading = Date.now();
        await tab.goto(origin + "/");
        try {
            await tab.waitForFunction(() => window.gameStarted === true, null, { timeout: 30000 });
        } catch (error) {
            throw new Error("EmulatorJS did not start our program. " + lastLines());
        }
        console.log(`  EmulatorJS started our program in ${since(loading)} s`);
        const runFrames = () => tab.evaluate(async (frames) => {
            const game = window.EJS_emulator.gameManager;
            const start = game.getFrameNum();
            while (game.getFrameNum() < start + frames)
                await new Promise((resolve) => setTimeout(resolve, 10));
        }, framesToRun);
        const getState = async () => Buffer.from(await tab.evaluate(() =>
            Array.from(window.EJS_emulator.gameManager.getState())));

        if (mode === "save") {
            await runFrames();
            fs.writeFileSync(files[0], await getState());
            console.log(`  saved ${path.basename(files[0])} at frame ${await tab.evaluate(() => window.EJS_emulator.gameManager.getFrameNum())}`);
        } else {
            let refused = 0;
            for (let i = 0; i < files.length; i += 2) {
                const [input, output] = [files[i], files[i + 1]];
                // From power-on again, so that a load that does nothing leaves the program's own RAM.
                await tab.evaluate(() => window.EJS_emulator.gameManager.restart());
                await runFrames();
                const before = log.length;
                await tab.evaluate((bytes) => window.EJS_emulator.gameManager.loadState(new Uint8Array(bytes)),
                                   Array.from(fs.readFileSync(input)));
                await runFrames();
                const said = log.slice(before);
                if (said.some((line) => line.includes("Failed to load state"))) {
                    console.log(`  EmulatorJS refused ${path.basename(input)}: ` +
                                said.filter((line) => /fail|error/i.test(line)).join(" | "));
                    refused++;
                    continue;
                }
                fs.writeFileSync(output, await getState());
                console.log(`  loaded ${path.basename(input)} and saved ${path.basename(output)} (${since(begun)} s)`);
            }
            if (refused)
                process.exitCode = 1;
        }
    } catch (error) {
        if (log.length && !String(error.message).includes(lastLines()))
            error.message += "\n" + lastLines();
        throw error;
    } finally {
        clearTimeout(timer);
        if (browser)
            await browser.close();
        server.close();
        fs.rmSync(profile, { recursive: true, force: true });
    }
}

main().catch((error) => {
    console.error(error.message || error);
    process.exit(1);
});
