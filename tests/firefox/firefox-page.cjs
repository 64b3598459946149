// The page in a second engine: Debian's Firefox ESR, headless, driven through WebDriver BiDi by
// puppeteer-core, opens the page from file:// and runs Load, Save and Recharge Health on every
// example as a user would: the file through the input, the edits in the fields, the edited file
// taken from Firefox's own download folder. A refused file must show the core's message and
// download nothing, and the page may ask for nothing beyond itself.
// Usage: firefox-page.cjs NPM_DIR PAGE EXAMPLES_DIR WORK_DIR
// Ends with "firefox: N passed, N failed", one count per example and one for the refusal.
"use strict";
const fs = require("fs");
const path = require("path");

const [npmDir, page, examplesDir, workDir] = process.argv.slice(2);
if (!workDir || process.argv.length !== 6) {
    console.error("usage: firefox-page.cjs NPM_DIR PAGE EXAMPLES_DIR WORK_DIR");
    process.exit(2);
}
const puppeteer = require(path.resolve(npmDir, "node_modules/puppeteer-core"));
const { characters, statesIn } = require("../web/states.cjs");

// Every example, with what examples/README.md says it holds: weapon codes and amounts, Leo to Don.
const examples = Object.fromEntries(statesIn(examplesDir).examples.map(({ file, expected }) => {
    if (!expected)
        throw new Error(`${path.basename(file)} is not listed in tests/web/states.cjs`);
    return [path.basename(file), { codes: expected.map((v) => v.code), amounts: expected.map((v) => v.amount) }];
}));
const edits = { codes: [4, 3, 1, 0], amounts: ["1", "99", "0", "64"] };
const stepMs = 20000;

const downloads = path.join(workDir, "downloads");
fs.mkdirSync(downloads, { recursive: true });

function same(a, b) {
    return a.length === b.length && a.every((value, i) => value === b[i]);
}

// The file Firefox downloaded under name, once it is whole. Firefox first makes an empty file of
// that name, then writes NAME.part and moves it over the empty one at the end; until then, on a
// busy machine, the empty file can be there without its .part yet. No state is empty.
async function downloaded(name) {
    const file = path.join(downloads, name);
    for (const begun = Date.now(); Date.now() - begun < stepMs;) {
        if (fs.existsSync(file) && fs.statSync(file).size > 0 && !fs.existsSync(file + ".part"))
            return fs.readFileSync(file);
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
    throw new Error(`Firefox downloaded no ${name} in ${stepMs / 1000} s`);
}

async function main() {
    const begun = Date.now();
    // A download goes straight to the folder, without asking.
    const browser = await puppeteer.launch({
        browser: "firefox",
        executablePath: "/usr/bin/firefox-esr",
        headless: true,
        timeout: 60000,
        extraPrefsFirefox: {
            "browser.download.dir": downloads,
            "browser.download.folderList": 2,
            "browser.download.useDownloadDir": true,
            "browser.download.always_ask_before_handling_new_types": false,
            "browser.helperApps.neverAsk.saveToDisk": "application/octet-stream",
        },
    });
    console.log(`  ${await browser.version()} started in ${((Date.now() - begun) / 1000).toFixed(1)} s`);
    let passed = 0, failed = 0;
    try {
        const tab = await browser.newPage();
        const errors = [];
        tab.on("pageerror", (error) => errors.push(error.message));
        // Every request the page makes: none may go beyond the page itself (data: is inline).
        const requests = [];
        tab.on("request", (request) => requests.push(request.url()));
        tab.setDefaultTimeout(stepMs);
        const opened = Date.now();
        await tab.goto("file://" + path.resolve(page));
        await tab.waitForFunction(() => document.documentElement.dataset.ready === "1");
        console.log(`  the page was ready in ${Date.now() - opened} ms`);

        const shown = () => tab.evaluate((characters) => ({
            codes: characters.map((c) => document.getElementById(`weapon-${c}`).selectedIndex),
            amounts: characters.map((c) => document.getElementById(`amount-${c}`).value),
        }), characters);
        const message = async () => {
            await tab.waitForFunction(() => {
                const box = document.querySelector("[role=alertdialog]");
                return box && box.checkVisibility() && document.getElementById("message").textContent;
            });
            const text = await tab.$eval("#message", (element) => element.textContent);
            await tab.click("#ok");
            await tab.waitForFunction(() => !document.querySelector("[role=alertdialog]").checkVisibility());
            return text;
        };
        // Loads a file through the input, as the Load button's picker gives it.
        const load = async (file, type = "0") => {
            await tab.select("#type", type);
            const input = await tab.$("#file");
            await input.uploadFile(file);
        };
        const loadedAs = async (expected) => {
            await tab.waitForFunction((amounts, characters) =>
                characters.every((c, i) => document.getElementById(`amount-${c}`).value === amounts[i]),
                {}, expected.amounts.map(String), characters);
            return shown();
        };

        for (const [name, expected] of Object.entries(examples)) {
            const fail = (why) => { console.log(`FAILED: ${name}: ${why}`); return false; };
            const check = async () => {
                const original = fs.readFileSync(path.join(examplesDir, name));
                await load(path.join(examplesDir, name));
                const values = await loadedAs(expected);
                if (!same(values.codes, expected.codes))
                    return fail(`loaded weapons ${values.codes}, not ${expected.codes}`);

                // Save: the edits, then the file as downloaded, which must be the core's answer
                // for the same edits, and show them once loaded again.
                for (let i = 0; i < 4; ++i) {
                    await tab.select(`#weapon-${characters[i]}`, await tab.$eval(`#weapon-${characters[i]}`,
                        (list, index) => list.options[index].value, edits.codes[i]));
                    await tab.$eval(`#amount-${characters[i]}`, (field) => { field.value = ""; });
                    await tab.type(`#amount-${characters[i]}`, edits.amounts[i]);
                }
                await tab.click("#save");
                const saved = await downloaded(name);
                const answer = await tab.evaluate(async (name, bytes, codes, amounts) => {
                    const core = await createShellforgeCore();
                    const result = core.save(0 + core.load(0, name, new Uint8Array(bytes)).type, name,
                        new Uint8Array(bytes), codes.map((code, i) => ({ code, amountText: amounts[i] })));
                    return result.ok ? Array.from(result.bytes) : result.message;
                }, name, Array.from(original), edits.codes, edits.amounts);
                if (typeof answer === "string")
                    return fail(`the core refused the edits: ${answer}`);
                if (!same(Array.from(saved), answer))
                    return fail(`the download (${saved.length} bytes) is not the core's edited file (${answer.length})`);
                if (same(Array.from(saved), Array.from(original)))
                    return fail("the download is the file as it was");
                fs.renameSync(path.join(downloads, name), path.join(workDir, "saved-" + name));
                fs.copyFileSync(path.join(workDir, "saved-" + name), path.join(workDir, name));
                await load(path.join(workDir, name));
                const again = await loadedAs({ amounts: edits.amounts });
                if (!same(again.codes, edits.codes))
                    return fail(`the saved file loads with weapons ${again.codes}, not ${edits.codes}`);

                // Recharge Health: the notice, and the state as last saved downloaded once more.
                await tab.click("#recharge-raph");
                const notice = await message();
                if (notice !== "Raphaels health has been restored!")
                    return fail(`Recharge Health said "${notice}"`);
                const recharged = await downloaded(name);
                fs.rmSync(path.join(downloads, name));
                if (recharged.length === 0 || same(Array.from(recharged), Array.from(saved)))
                    return fail("Recharge Health downloaded the file unchanged");
                console.log(`  ${name}: loaded, saved (${saved.length} bytes) and recharged in Firefox`);
                return true;
            };
            try {
                (await check()) ? ++passed : ++failed;
            } catch (error) {
                fail(error.message);
                ++failed;
            }
        }

        // A refusal: the core's words, and no download.
        try {
            const bad = path.join(workDir, "short.fc0");
            fs.writeFileSync(bad, Buffer.alloc(10));
            await load(bad, "3"); // FCEUX Save State
            const text = await message();
            const expected = "The file short.fc0 is not a usable FCEUX save state: it does not begin with FCSX.";
            await new Promise((resolve) => setTimeout(resolve, 500));
            if (text !== expected) {
                console.log(`FAILED: the refusal said "${text}", not "${expected}"`);
                ++failed;
            } else if (fs.readdirSync(downloads).length) {
                console.log(`FAILED: a refused file downloaded ${fs.readdirSync(downloads)}`);
                ++failed;
            } else {
                console.log(`  short.fc0: refused with the core's words, nothing downloaded`);
                ++passed;
            }
        } catch (error) {
            console.log(`FAILED: the refusal: ${error.message}`);
            ++failed;
        }
        const pageUrl = "file://" + path.resolve(page);
        const beyond = requests.filter((url) => url !== pageUrl && !url.startsWith("data:"));
        if (beyond.length) {
            console.log(`FAILED: the page asked for ${beyond.length} more: ${beyond.slice(0, 5).join(" ")}`);
            ++failed;
        } else {
            console.log(`  ${requests.length} requests seen, none beyond the page itself (data: is inline)`);
        }
        if (errors.length) {
            console.log(`FAILED: the page threw: ${errors.join(" | ")}`);
            ++failed;
        }
    } finally {
        await browser.close();
    }
    console.log(`firefox: ${passed} passed, ${failed} failed`);
    return failed === 0 ? 0 : 1;
}

main().then((status) => { process.exitCode = status; }, (error) => {
    console.log(`FAILED: ${error.message}`);
    console.log("firefox: 0 passed, 1 failed");
    process.exitCode = 1;
});
