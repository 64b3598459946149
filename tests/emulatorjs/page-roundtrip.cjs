// The round trip in one browser: EmulatorJS (RetroArch and FCEUmm in WebAssembly) and the web
// edition's page side by side in Debian's Chromium, headless, both served on 127.0.0.1 only.
// EmulatorJS runs our test program and saves a state as its Save State button downloads it; from
// that come the three forms RetroArch's FCEUmm reads (RASTATE, the core's state alone, RZIP
// around RASTATE). The page loads each through its file input, sets the weapons and amounts,
// saves, and recharges Leonardo's and Donatello's health, each time giving the file back as a
// download; EmulatorJS then loads the last download, and the RAM of its next save must be
// exactly the edited RAM, with every other byte of the file as it was (fceumm-state.cjs verify).
// Usage: page-roundtrip.cjs NPM_DIR PAGE GAME WORK_DIR
// Ends with "page round trip: N passed, N failed", one count per form.
"use strict";
const { execFileSync } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const { playerPage, serve } = require("./server.cjs");
const { programRam, roundTripEdits } = require("./fceumm-state.cjs");
const { characters } = require("../web/states.cjs");

const [npmDir, pageFile, game, workDir] = process.argv.slice(2);
if (!workDir || process.argv.length !== 6) {
    console.error("usage: page-roundtrip.cjs NPM_DIR PAGE GAME WORK_DIR");
    process.exit(2);
}
const { chromium } = require(path.resolve(npmDir, "node_modules/playwright-core"));
const modules = path.resolve(npmDir, "node_modules/@emulatorjs");
const stateTool = path.join(__dirname, "fceumm-state.cjs");
const tool = (...args) => execFileSync(process.execPath, [stateTool, ...args], { encoding: "utf8" });

// EmulatorJS compiles its core on every start: on a busy machine that took more than 90 s once.
const startMs = 180000;
const stepMs = 30000;
const framesToRun = 10;
// The edits fceumm-state.cjs simulate makes: weapons, amounts, then Leonardo's and Donatello's
// health restored.
const { weapons, amounts, recharged } = roundTripEdits;

const emulatorPage = playerPage(path.basename(game));

async function main() {
    const served = await serve({
        "/data/cores/": path.join(modules, "core-fceumm"),
        "/data/": path.join(modules, "emulatorjs/data"),
        "/game/": path.dirname(path.resolve(game)),
        "/shellforge/": path.dirname(path.resolve(pageFile)),
    }, emulatorPage);
    const origin = served.origin;
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), "shellforge-chromium-"));
    const browser = await chromium.launchPersistentContext(profile, {
        executablePath: "/usr/bin/chromium",
        headless: true,
        chromiumSandbox: process.getuid() !== 0,
        acceptDownloads: true,
        timeout: startMs,
        args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
               "--disable-component-update", "--disable-sync",
               "--use-angle=swiftshader", "--enable-unsafe-swiftshader"],
    });
    let passed = 0, failed = 0;
    try {
        // Nothing leaves the machine.
        await browser.route("**/*", (route) =>
            route.request().url().startsWith(origin + "/") ? route.continue() : route.abort());
        const emulator = browser.pages()[0] || (await browser.newPage());
        const log = [];
        emulator.on("console", (message) => log.push(message.text()));
        emulator.setDefaultTimeout(stepMs);
        await emulator.goto(origin + "/");
        await emulator.waitForFunction(() => window.gameStarted === true, null, { timeout: startMs });
        const runFrames = () => emulator.evaluate(async (frames) => {
            const manager = window.EJS_emulator.gameManager;
            const start = manager.getFrameNum();
            while (manager.getFrameNum() < start + frames)
                await new Promise((resolve) => setTimeout(resolve, 10));
        }, framesToRun);
        const saveState = async (file) => fs.writeFileSync(file, Buffer.from(
            await emulator.evaluate(() => Array.from(window.EJS_emulator.gameManager.getState()))));
        console.log("  EmulatorJS started our program");

        const states = path.join(workDir, "states");
        const saved = path.join(workDir, "saved");
        fs.mkdirSync(states, { recursive: true });
        fs.mkdirSync(saved, { recursive: true });
        await runFrames();
        await saveState(path.join(saved, "emulatorjs.state"));
        tool("forms", ...["emulatorjs.state", "core.state1", "packed.state.auto"].map((name) => path.join(saved, name)));
        const names = ["emulatorjs.state", "core.state1", "packed.state.auto"];
        const ram = programRam();
        for (const name of names) {
            console.log(`  ${name}: ${tool("info", path.join(saved, name), path.join(workDir, name + ".ram")).trim()}`);
            if (!fs.readFileSync(path.join(workDir, name + ".ram")).equals(ram))
                throw new Error(`${name} holds other RAM than our program leaves: did EmulatorJS run it?`);
        }

        const editor = await browser.newPage();
        const errors = [];
        editor.on("pageerror", (error) => errors.push(error.message));
        editor.setDefaultTimeout(stepMs);
        await editor.goto(`${origin}/shellforge/${path.basename(pageFile)}`);
        await editor.waitForFunction(() => document.documentElement.dataset.ready === "1");
        const download = async (button, file) => {
            const [got] = await Promise.all([editor.waitForEvent("download"), editor.click(button)]);
            if (got.suggestedFilename() !== path.basename(file))
                throw new Error(`the page downloaded ${got.suggestedFilename()}, not ${path.basename(file)}`);
            await got.saveAs(file);
        };
        const dismiss = async () => {
            const box = editor.locator("[role=alertdialog]");
            await box.waitFor({ state: "visible" });
            const text = await editor.locator("#message").textContent();
            await editor.click("#ok");
            await box.waitFor({ state: "hidden" });
            return text;
        };

        for (const name of names) {
            const fail = (why) => { console.log(`FAILED: ${name}: ${why}`); ++failed; };
            try {
                // What the edits must give, made apart from the page.
                const simulated = path.join(workDir, "simulated-" + name);
                fs.copyFileSync(path.join(saved, name), simulated);
                tool("simulate", simulated, path.join(states, name + ".expected"));

                await editor.selectOption("#type", "0");
                await editor.setInputFiles("#file", path.join(saved, name));
                await editor.waitForFunction(() => !document.getElementById("save").disabled &&
                                             document.getElementById("amount-don").value === "200");
                for (let i = 0; i < 4; ++i) {
                    await editor.selectOption(`#weapon-${characters[i]}`, { index: weapons[i] });
                    await editor.fill(`#amount-${characters[i]}`, String(amounts[i]));
                }
                const edited = path.join(states, name);
                await download("#save", edited);
                for (const character of recharged) {
                    await download(`#recharge-${characters[character]}`, edited);
                    const notice = await dismiss();
                    if (!notice.endsWith("s health has been restored!"))
                        throw new Error(`Recharge Health said "${notice}"`);
                }

                // EmulatorJS from power-on again, then the page's file.
                await emulator.evaluate(() => window.EJS_emulator.gameManager.restart());
                await runFrames();
                const before = log.length;
                await emulator.evaluate((bytes) => window.EJS_emulator.gameManager.loadState(new Uint8Array(bytes)),
                                        Array.from(fs.readFileSync(edited)));
                await runFrames();
                if (log.slice(before).some((line) => line.includes("Failed to load state")))
                    throw new Error("EmulatorJS refused the page's file");
                const reloaded = path.join(workDir, "reloaded-" + name);
                await saveState(reloaded);
                try {
                    console.log(tool("verify", path.join(saved, name), edited, path.join(states, name + ".expected"),
                                     reloaded).trimEnd());
                    ++passed;
                } catch (error) {
                    console.log((error.stdout || "").trimEnd());
                    fail("the check failed");
                }
            } catch (error) {
                fail(error.message);
            }
        }
        if (errors.length) {
            console.log(`FAILED: the page threw: ${errors.join(" | ")}`);
            ++failed;
        }
    } finally {
        await browser.close().catch(() => {});
        served.server.close();
        fs.rmSync(profile, { recursive: true, force: true });
    }
    console.log(`page round trip: ${passed} passed, ${failed} failed`);
    return failed === 0 ? 0 : 1;
}

main().then((status) => { process.exitCode = status; }, (error) => {
    console.log(`FAILED: ${error.message}`);
    console.log("page round trip: 0 passed, 1 failed");
    process.exitCode = 1;
});
