// Runs our test program in EmulatorJS (RetroArch and FCEUmm in WebAssembly) in headless Chromium,
// and saves or loads states through the calls behind its Save State and Load State buttons.
// Usage: emulatorjs.cjs NPM_DIR GAME, then one command a line on stdin, fields split by tabs:
//   save OUT      runs the program a few frames and saves the state that Save State downloads;
//   load IN OUT   restarts the program, loads IN, runs a few frames and saves OUT. Our program
//                 never writes RAM after its start, so OUT holds the RAM that the load gave.
// It says "ready" once the program runs, and ends each command's answer with "ok" or
// "failed: why" (a refused load is "Failed to load state" in EmulatorJS's console). One browser
// serves every command, so that EmulatorJS starts once. Each step is bounded: the start, each
// command and the wait for the next one; past a deadline it says why and exits 1.
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const readline = require("readline");
const { playerPage, serve } = require("./server.cjs");

const [npmDir, game] = process.argv.slice(2);
if (!npmDir || !game || process.argv.length !== 4) {
    console.error("usage: emulatorjs.cjs NPM_DIR GAME, then commands on stdin: save OUT | load IN OUT");
    process.exit(2);
}
const { chromium } = require(path.resolve(npmDir, "node_modules/playwright-core"));
const modules = path.resolve(npmDir, "node_modules/@emulatorjs");

const startSeconds = 90;
const commandSeconds = 30;
const idleSeconds = 600;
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

const page = playerPage(path.basename(game));

const since = (start) => ((Date.now() - start) / 1000).toFixed(1);
const log = [];
// A failure's answer: EmulatorJS's last words first, then the one line that ends the answer.
function failed(why, withConsole) {
    if (withConsole && log.length)
        console.log("  EmulatorJS's console, its last lines:\n    " + log.slice(-30).join("\n    "));
    console.log(`failed: ${why}`);
}

let browser, server, profile;
async function shutDown() {
    if (browser)
        await browser.close().catch(() => {});
    if (server)
        server.close();
    if (profile)
        fs.rmSync(profile, { recursive: true, force: true });
}

// One deadline at a time: for the start, for a command, for the wait for the next one.
let watchdog;
function deadline(seconds, what) {
    clearTimeout(watchdog);
    watchdog = setTimeout(() => {
        failed(`${what} took longer than ${seconds} s`, true);
        shutDown().finally(() => process.exit(1));
    }, seconds * 1000);
}

async function start() {
    const executablePath = findOnPath("chromium");
    if (!executablePath)
        throw new Error("chromium is not on PATH: run scripts/deps.sh");
    const served = await serve({
        "/data/cores/": path.join(modules, "core-fceumm"),
        "/data/": path.join(modules, "emulatorjs/data"),
        "/game/": path.dirname(path.resolve(game)),
    }, page);
    server = served.server;
    const origin = served.origin;
    profile = fs.mkdtempSync(path.join(os.tmpdir(), "shellforge-chromium-"));
    const begun = Date.now();
    // Playwright adds --no-sandbox itself when the sandbox is off; it has to be as root.
    browser = await chromium.launchPersistentContext(profile, {
        executablePath,
        headless: true,
        chromiumSandbox: process.getuid() !== 0,
        timeout: startSeconds * 1000,
        args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
               "--disable-component-update", "--disable-sync",
               "--use-angle=swiftshader", "--enable-unsafe-swiftshader"],
    });
    // Nothing leaves the machine: EmulatorJS would ask its CDN for updates.
    await browser.route("**/*", (route) =>
        route.request().url().startsWith(origin + "/") ? route.continue() : route.abort());
    const tab = browser.pages()[0] || (await browser.newPage());
    tab.on("console", (message) => log.push(message.text()));
    tab.on("pageerror", (error) => log.push("page error: " + error.message));
    console.log(`  Chromium started in ${since(begun)} s`);
    const loading = Date.now();
    await tab.goto(origin + "/");
    await tab.waitForFunction(() => window.gameStarted === true, null, { timeout: startSeconds * 1000 })
        .catch(() => { throw new Error("EmulatorJS did not start our program"); });
    console.log(`  EmulatorJS started our program in ${since(loading)} s`);
    return tab;
}

async function main() {
    deadline(startSeconds, "starting EmulatorJS");
    const tab = await start();
    const runFrames = () => tab.evaluate(async (frames) => {
        const game = window.EJS_emulator.gameManager;
        const start = game.getFrameNum();
        while (game.getFrameNum() < start + frames)
            await new Promise((resolve) => setTimeout(resolve, 10));
    }, framesToRun);
    const saveState = async (file) =>
        fs.writeFileSync(file, Buffer.from(await tab.evaluate(() => Array.from(window.EJS_emulator.gameManager.getState()))));

    const commands = {
        async save(output) {
            await runFrames();
            await saveState(output);
            return `saved ${path.basename(output)} at frame ${await tab.evaluate(() => window.EJS_emulator.gameManager.getFrameNum())}`;
        },
        async load(input, output) {
            // From power-on again, so that a load that does nothing leaves the program's own RAM.
            await tab.evaluate(() => window.EJS_emulator.gameManager.restart());
            await runFrames();
            const before = log.length;
            await tab.evaluate((bytes) => window.EJS_emulator.gameManager.loadState(new Uint8Array(bytes)),
                               Array.from(fs.readFileSync(input)));
            await runFrames();
            const said = log.slice(before);
            if (said.some((line) => line.includes("Failed to load state")))
                throw new Error(`EmulatorJS refused ${path.basename(input)}: ` +
                                said.filter((line) => /fail|error/i.test(line)).join(" | "));
            await saveState(output);
            return `loaded ${path.basename(input)} and saved ${path.basename(output)}`;
        },
    };
    console.log("ready");
    deadline(idleSeconds, "waiting for a command");
    for await (const line of readline.createInterface({ input: process.stdin })) {
        const [name, ...args] = line.split("\t");
        const command = commands[name];
        if (!command || command.length !== args.length) {
            failed(`not a command: ${line}`);
            continue;
        }
        deadline(commandSeconds, name);
        const begun = Date.now();
        try {
            console.log(`  ${await command(...args)} in ${since(begun)} s`);
            console.log("ok");
        } catch (error) {
            failed(error.message, !error.message.startsWith("EmulatorJS refused"));
        }
        deadline(idleSeconds, "waiting for a command");
    }
    clearTimeout(watchdog);
    await shutDown();
}

main().catch((error) => {
    failed(error.message || error, true);
    clearTimeout(watchdog);
    shutDown().finally(() => process.exit(1));
});
