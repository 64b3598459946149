// The page in the third engine: WebKitGTK's MiniBrowser, driven through WebKitWebDriver (classic
// WebDriver over plain HTTP), opens the page from file:// and runs Load, Save and Recharge Health
// on every example as a user would: the file through the input, the edits in the fields. Each
// file given back must be what the Windows editor's commands write (web_reference, run natively).
// WebKitGTK writes a download under its final name as the bytes come, so the test also keeps the
// Blob the page hands to the download (a wrapper around URL.createObjectURL): its bytes are the
// ones compared, and the downloaded file must reach its length and hold the same. A refused file
// must show the core's message and give nothing, and the page may throw nothing nor ask for
// anything beyond itself.
// Usage: webkit-page.cjs PAGE WEB_REFERENCE EXAMPLES_DIR WORK_DIR
// Ends with "webkit: N passed, N failed", one count per example and one for the refusal.
"use strict";
const fs = require("fs");
const path = require("path");
const { startWebKit } = require("./webdriver.cjs");
const { characters, statesIn, typeOfName, edits, edited, rechargedCharacter, notice, referenceIn } =
    require("../web/states.cjs");

const [page, referenceTool, examplesDir, workDir] = process.argv.slice(2);
if (!workDir || process.argv.length !== 6) {
    console.error("usage: webkit-page.cjs PAGE WEB_REFERENCE EXAMPLES_DIR WORK_DIR");
    process.exit(2);
}
const reference = referenceIn(path.resolve(referenceTool));
const examples = statesIn(examplesDir).examples.map(({ file, expected }) => {
    if (!expected)
        throw new Error(`${path.basename(file)} is not listed in tests/web/states.cjs`);
    return { file, name: path.basename(file), expected };
});
const stepMs = 20000;
const downloads = path.join(workDir, "downloads");

const showValues = (values) => values.map((v) => `${v.code}/${v.amount}`).join(" ");

// Before the page's first command: every Blob it makes is kept for the test, and every error it
// throws from then on is counted.
const watch = `
    window.shellforgeBlobs = [];
    window.shellforgeErrors = [];
    const create = URL.createObjectURL;
    URL.createObjectURL = function (object) {
        if (object instanceof Blob) window.shellforgeBlobs.push(object);
        return create.call(URL, object);
    };
    addEventListener("error", (event) => window.shellforgeErrors.push(event.message));
    addEventListener("unhandledrejection", (event) => window.shellforgeErrors.push(String(event.reason)));
    // WebKit's Resource Timing lists nothing from file://, but the page's policy refuses any
    // request beyond itself, and says so.
    addEventListener("securitypolicyviolation", (event) =>
        window.shellforgeErrors.push("asked for " + event.blockedURI + " (" + event.violatedDirective + ")"));`;
// The Blobs made since the last call, as base64, once the command has ended (the page drops its
// aria-busy): a command reads the file again before it hands anything out.
const takeBlobs = `
    const done = arguments[0];
    const take = () => {
        if (document.querySelector("main").hasAttribute("aria-busy")) return setTimeout(take, 20);
        Promise.all(window.shellforgeBlobs.splice(0).map((blob) => blob.arrayBuffer())).then((buffers) =>
            done(buffers.map((buffer) => {
                const bytes = new Uint8Array(buffer);
                let text = "";
                for (let i = 0; i < bytes.length; i += 0x8000)
                    text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
                return btoa(text);
            })));
    };
    take();`;
const messageShown = `
    const box = document.querySelector("[role=alertdialog]");
    return box && box.checkVisibility() && document.getElementById("message").textContent;`;

async function main() {
    const begun = Date.now();
    const webkit = await startWebKit({ profileDir: path.join(workDir, "profile"), downloadDir: downloads });
    console.log(`  WebKitGTK ${webkit.version} (MiniBrowser) started in ${((Date.now() - begun) / 1000).toFixed(1)} s`);
    let passed = 0, failed = 0;
    try {
        const pageUrl = "file://" + path.resolve(page);
        // MiniBrowser stacks a bar for each download over the page, until none of it shows: each
        // example has a window of its own.
        const open = async () => {
            await webkit.freshWindow();
            await webkit.goto(pageUrl);
            await webkit.waitFor(`return document.documentElement.dataset.ready === "1";`, stepMs);
            await webkit.run(watch);
        };
        const opened = Date.now();
        await open();
        console.log(`  the page was ready in ${Date.now() - opened} ms, as the driver saw it`);
        let errors = [];

        // The message box's text, once shown, then OK pressed.
        const message = async () => {
            const text = await webkit.waitFor(messageShown, stepMs);
            // Enter on OK, which has the focus: a click's point can miss it while the download
            // bar that MiniBrowser adds for a new file shifts the page.
            await webkit.type("#ok", "\uE007");
            await webkit.waitFor(`return !document.querySelector("[role=alertdialog]").checkVisibility();`, stepMs);
            return text;
        };
        // Loads a file through the input, as the Load button's picker gives it, the type list as
        // given. The amounts are emptied first, so that the values shown are the file's.
        const load = async (file, type = "0") => {
            await webkit.run(`
                const list = document.getElementById("type");
                list.value = arguments[0];
                list.dispatchEvent(new Event("change", { bubbles: true }));
                for (const c of arguments[1]) document.getElementById("amount-" + c).value = "";`,
                type, characters);
            await webkit.type("#file", path.resolve(file));
            return webkit.waitFor(`
                const box = document.querySelector("[role=alertdialog]");
                if (box && box.checkVisibility()) return { message: document.getElementById("message").textContent };
                const fields = arguments[0].map((c) => ({
                    code: document.getElementById("weapon-" + c).selectedIndex,
                    amount: document.getElementById("amount-" + c).value,
                }));
                return fields.every((f) => f.amount !== "") &&
                    { values: fields.map((f) => ({ code: f.code, amount: Number(f.amount) })) };`,
                stepMs, characters);
        };
        // The one file a command gave back: the Blob handed to the download, and the downloaded
        // file, once it has the Blob's length.
        const givenBack = async (name) => {
            const blobs = (await webkit.runAsync(takeBlobs)).map((text) => Buffer.from(text, "base64"));
            if (blobs.length !== 1)
                throw new Error(`the page made ${blobs.length} files, not one`);
            const file = path.join(downloads, name);
            for (const waited = Date.now(); !(fs.existsSync(file) && fs.statSync(file).size >= blobs[0].length);) {
                if (Date.now() - waited > stepMs)
                    throw new Error(`WebKit downloaded no whole ${name} in ${stepMs / 1000} s ` +
                                    `(the folder holds: ${fs.readdirSync(downloads).join(" ") || "nothing"})`);
                await new Promise((resolve) => setTimeout(resolve, 50));
            }
            const downloaded = fs.readFileSync(file);
            fs.rmSync(file);
            if (!downloaded.equals(blobs[0]))
                throw new Error(`the downloaded ${name} (${downloaded.length} bytes) is not the page's Blob`);
            return blobs[0];
        };

        for (const { file, name, expected } of examples) {
            const fail = (why) => { console.log(`FAILED: ${name}: ${why}`); return false; };
            const check = async () => {
                errors = errors.concat(await webkit.run(`return window.shellforgeErrors;`));
                await open();
                const type = typeOfName(name);
                const dir = path.join(workDir, name + ".d");
                fs.mkdirSync(dir);
                fs.copyFileSync(file, path.join(dir, name));
                const loaded = await load(file);
                if (loaded.message)
                    return fail(`refused: ${loaded.message}`);
                if (showValues(loaded.values) !== showValues(expected))
                    return fail(`shows ${showValues(loaded.values)}, its README says ${showValues(expected)}`);

                // Save: the edits typed in, then the file given back, as the editor's Save writes it.
                for (let i = 0; i < characters.length; ++i) {
                    await webkit.run(`
                        const list = document.getElementById(arguments[0]);
                        list.selectedIndex = arguments[1];
                        list.dispatchEvent(new Event("input", { bubbles: true }));
                        list.dispatchEvent(new Event("change", { bubbles: true }));`,
                        `weapon-${characters[i]}`, edits[i].code);
                    await webkit.clear(`#amount-${characters[i]}`);
                    await webkit.type(`#amount-${characters[i]}`, edits[i].text);
                }
                await webkit.click("#save");
                const saved = await givenBack(name);
                const native = reference(dir, "save", type, name, ...edits.flatMap((e) => [e.code, e.text]));
                if (!native.ok)
                    return fail(`the editor refused the edits: ${native.message}`);
                const editorSaved = fs.readFileSync(path.join(dir, name));
                if (!saved.equals(editorSaved))
                    return fail(`Save gave ${saved.length} bytes, not the editor's ${editorSaved.length}`);
                if (saved.equals(fs.readFileSync(file)))
                    return fail("Save gave the file as it was");
                const again = path.join(dir, "saved", name);
                fs.mkdirSync(path.dirname(again));
                fs.writeFileSync(again, saved);
                const reloaded = await load(again);
                if (reloaded.message || showValues(reloaded.values) !== showValues(edited))
                    return fail(`the saved file loads as ${reloaded.message || showValues(reloaded.values)}`);

                // Recharge Health: the notice, and the state as last saved, recharged.
                await webkit.click(`#recharge-${characters[rechargedCharacter]}`);
                const said = await message();
                if (said !== notice)
                    return fail(`Recharge Health said "${said}"`);
                const recharged = await givenBack(name);
                reference(dir, "recharge", type, name, rechargedCharacter);
                const editorRecharged = fs.readFileSync(path.join(dir, name));
                if (!recharged.equals(editorRecharged))
                    return fail(`Recharge Health gave ${recharged.length} bytes, not the editor's ${editorRecharged.length}`);
                if (recharged.equals(saved))
                    return fail("Recharge Health gave the file unchanged");
                console.log(`  ${name}: loaded, saved (${saved.length} bytes) and recharged as the editor does`);
                return true;
            };
            try {
                (await check()) ? ++passed : ++failed;
            } catch (error) {
                fail(error.message);
                ++failed;
            }
        }

        // A refusal: the editor's words, and nothing given back.
        try {
            const dir = path.join(workDir, "refused");
            fs.mkdirSync(dir);
            const bad = path.join(dir, "short.fc0");
            fs.writeFileSync(bad, Buffer.alloc(10));
            const expected = reference(dir, "load", 3, "short.fc0").message;
            const loaded = await load(bad, "3"); // FCEUX Save State
            const text = loaded.message && await message();
            // Anything a refusal gave back is a Blob once the command has ended.
            const blobs = await webkit.runAsync(takeBlobs);
            if (text !== expected) {
                console.log(`FAILED: the refusal said "${text}", not "${expected}"`);
                ++failed;
            } else if (blobs.length || fs.readdirSync(downloads).length) {
                console.log(`FAILED: a refused file gave ${blobs.length} files back`);
                ++failed;
            } else {
                console.log(`  short.fc0: refused with the editor's words, nothing given back`);
                ++passed;
            }
        } catch (error) {
            console.log(`FAILED: the refusal: ${error.message}`);
            ++failed;
        }

        errors = errors.concat(await webkit.run(`return window.shellforgeErrors;`));
        if (errors.length) {
            console.log(`FAILED: the page threw or was refused: ${errors.join(" | ")}`);
            ++failed;
        }
    } finally {
        await webkit.close();
    }
    console.log(`  took ${((Date.now() - begun) / 1000).toFixed(1)} s`);
    console.log(`webkit: ${passed} passed, ${failed} failed`);
    return failed === 0 ? 0 : 1;
}

main().then((status) => { process.exitCode = status; }, (error) => {
    console.log(`FAILED: ${error.message}`);
    console.log("webkit: 0 passed, 1 failed");
    process.exitCode = 1;
});
