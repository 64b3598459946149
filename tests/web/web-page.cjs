// The web page in Debian's Chromium, headless, opened from the disk as a user opens it: every real
// state loads with its values; Save and Recharge Health give the same file as the Windows
// editor's commands (tests/web/WebReference.cpp, the same core built natively); bad files get the
// editor's messages and give nothing back; keyboard, accessible names, layout, and no request
// beyond the page itself.
// Usage: web-page.cjs NPM_DIR PAGE WEB_REFERENCE EXAMPLES_DIR SAMPLES_DIR WORK_DIR
// Prints "ok NAME" or "FAILED NAME: why" per test, then "web page: N passed, N failed".
"use strict";
const fs = require("fs");
const path = require("path");
const { execFileSync } = require("child_process");
const {
    characters, names, weaponNames, typeNames, typeOfName, ramfill, statesIn, edits, edited,
    rechargedCharacter, notice, referenceIn,
} = require("./states.cjs");
const {
    pagesOf, closePage, settled, messageShown, loadFile, fields, sameValues, showValues, edit,
    clickForDownload, pressOk, firstDifference, chromiumOptions, runTests, runMain,
} = require("./page.cjs");

const [npmDir, pagePath, referenceTool, examplesDir, samplesDir, workDir] =
    process.argv.slice(2).map((arg) => path.resolve(arg));
if (process.argv.length !== 8) {
    console.error("usage: web-page.cjs NPM_DIR PAGE WEB_REFERENCE EXAMPLES_DIR SAMPLES_DIR WORK_DIR");
    process.exit(2);
}
const { chromium } = require(path.resolve(npmDir, "node_modules/playwright-core"));
const repo = path.resolve(__dirname, "../..");
const pageUrl = "file://" + path.resolve(pagePath);
const shots = path.join(workDir, "screenshots");
fs.mkdirSync(shots, { recursive: true });
const { examples, samples, states } = statesIn(examplesDir, samplesDir);
const reference = referenceIn(referenceTool);
let browser;
let openPage;
let requests;
let violations;

// --- the tests ---------------------------------------------------------------------------------

const tests = [];
const test = (name, run) => tests.push({ name, run });
let scratch = 0;
const newDir = () => {
    const dir = path.join(workDir, `t${++scratch}`);
    fs.mkdirSync(dir, { recursive: true });
    return dir;
};

test("the page offers the editor's file types, weapons and names, disabled until a load", async () => {
    const page = await openPage();
    const seen = await page.evaluate(() => ({
        types: Array.from(document.getElementById("type").options).map((o) => [o.value, o.text]),
        type: document.getElementById("type").value,
        weapons: Array.from(document.querySelectorAll("select[id^=weapon-]")).map((s) =>
            [s.selectedIndex, Array.from(s.options).map((o) => o.text)]),
        legends: Array.from(document.querySelectorAll("fieldset > legend")).map((l) => l.textContent),
        disabled: Array.from(document.querySelectorAll("fieldset")).map((f) => f.disabled),
        save: document.getElementById("save").disabled,
        buttons: Array.from(document.querySelectorAll("button")).map((b) => b.textContent),
        maxLength: Array.from(document.querySelectorAll("input[id^=amount-]")).map((i) => i.maxLength),
        csp: document.querySelector('meta[http-equiv="Content-Security-Policy"]').content,
    }));
    const expectTypes = [["0", "By its content"], ...typeNames.map((n, i) => [String(i + 1), n])];
    const problems = [];
    if (JSON.stringify(seen.types) !== JSON.stringify(expectTypes))
        problems.push("types " + JSON.stringify(seen.types));
    if (seen.type !== "0")
        problems.push("type picked " + seen.type);
    for (const [index, items] of seen.weapons)
        if (index !== -1 || JSON.stringify(items) !== JSON.stringify(weaponNames))
            problems.push("weapons " + index + " " + items);
    if (JSON.stringify(seen.legends) !== JSON.stringify(names))
        problems.push("legends " + seen.legends);
    if (!seen.save || seen.disabled.some((d) => !d))
        problems.push("enabled before a load");
    if (seen.buttons.includes("Close"))
        problems.push("a Close button");
    for (const b of ["Save", "Load", "About"])
        if (!seen.buttons.includes(b))
            problems.push("no " + b);
    if (seen.maxLength.some((m) => m !== 2))
        problems.push("max lengths " + seen.maxLength);
    if (!/default-src 'none'/.test(seen.csp) || /connect-src/.test(seen.csp))
        problems.push("policy " + seen.csp);
    console.log(`  ready ${page.readyMs} ms after the navigation began`);
    await closePage(page);
    if (problems.length)
        throw new Error(problems.join("; "));
});

test(`every example and sample loads by its content with its values (${states.length} files)`, async () => {
    const page = await openPage();
    const problems = [];
    for (const state of states) {
        const name = path.basename(state.file);
        await loadFile(page, state.file);
        const message = await messageShown(page);
        if (message) {
            problems.push(`${name}: ${message}`);
            await pressOk(page);
            continue;
        }
        const shown = await fields(page);
        const dir = newDir();
        fs.copyFileSync(state.file, path.join(dir, name));
        const native = reference(dir, "load", typeOfName(name), name);
        if (!native.ok || !sameValues(shown, native.weapons))
            problems.push(`${name}: shows ${showValues(shown)}, the editor ${native.ok ? showValues(native.weapons) : native.message}`);
        else if (state.expected && !sameValues(shown, state.expected))
            problems.push(`${name}: shows ${showValues(shown)}, its README says ${showValues(state.expected)}`);
        // Picked by its type too, as the Windows editor's Load does.
        await loadFile(page, state.file, typeOfName(name));
        const again = await messageShown(page);
        if (again) {
            problems.push(`${name} as ${typeNames[typeOfName(name) - 1]}: ${again}`);
            await pressOk(page);
        } else if (!sameValues(await fields(page), shown)) {
            problems.push(`${name} as its type shows other values`);
        }
    }
    // Under a name that says nothing, or another type's, the content decides.
    const renamed = newDir();
    for (const [from, to] of [["ramfill-mednafen.mc0", "ramfill.bin"], ["ramfill-fceux.fc1", "ramfill.state"],
                              ["ramfill-retroarch-nestopia.state", "ramfill.nst"]]) {
        fs.copyFileSync(path.join(examplesDir, from), path.join(renamed, to));
        await loadFile(page, path.join(renamed, to));
        const message = await messageShown(page);
        if (message) {
            problems.push(`${from} as ${to}: ${message}`);
            await pressOk(page);
        } else if (!sameValues(await fields(page), ramfill)) {
            problems.push(`${from} as ${to} shows ${showValues(await fields(page))}`);
        }
    }
    console.log(`  ${examples.length} examples, ${samples.length} samples, 3 renamed`);
    await closePage(page);
    if (!samples.length)
        console.log(`  no samples at ${samplesDir}: only the examples`);
    if (problems.length)
        throw new Error(problems.join("\n    "));
});

test("Save and Recharge Health give each file back as the Windows editor writes it", async () => {
    const page = await openPage();
    const problems = [];
    let compared = 0;
    for (const state of states) {
        const name = path.basename(state.file);
        const type = typeOfName(name);
        const dir = newDir();
        fs.copyFileSync(state.file, path.join(dir, name));
        await loadFile(page, state.file);
        if (await messageShown(page)) {
            problems.push(`${name}: did not load`);
            await pressOk(page);
            continue;
        }
        await edit(page, edits);
        const saved = await clickForDownload(page, "#save");
        const savedMessage = await messageShown(page);
        const native = reference(dir, "save", type, name, ...edits.flatMap((e) => [e.code, e.text]));
        if (!saved) {
            problems.push(`${name}: Save gave nothing${savedMessage ? ": " + savedMessage : ""}`);
            if (savedMessage)
                await pressOk(page);
            continue;
        }
        const savedPath = path.join(dir, "page-saved");
        await saved.saveAs(savedPath);
        const ours = fs.readFileSync(savedPath);
        const theirs = fs.readFileSync(path.join(dir, name));
        if (saved.suggestedFilename() !== name)
            problems.push(`${name}: saved as ${saved.suggestedFilename()}`);
        if (!ours.equals(theirs))
            problems.push(`${name}: Save differs from the editor's: ${firstDifference(ours, theirs)}`);
        const shown = await fields(page);
        if (!native.ok || !sameValues(shown, native.weapons) || !sameValues(shown, edited))
            problems.push(`${name}: after Save shows ${showValues(shown)}, the editor ${native.ok ? showValues(native.weapons) : native.message}`);

        // Unsaved edits stay in the fields and out of the file.
        await page.fill("#amount-leo", "33");
        const recharged = await clickForDownload(page, "#recharge-" + characters[rechargedCharacter]);
        const said = await messageShown(page);
        reference(dir, "recharge", type, name, rechargedCharacter);
        if (said !== notice)
            problems.push(`${name}: Recharge Health said ${JSON.stringify(said)}`);
        if (said)
            await pressOk(page);
        if (!recharged) {
            problems.push(`${name}: Recharge Health gave nothing`);
            continue;
        }
        const rechargedPath = path.join(dir, "page-recharged");
        await recharged.saveAs(rechargedPath);
        const ours2 = fs.readFileSync(rechargedPath);
        const theirs2 = fs.readFileSync(path.join(dir, name));
        if (recharged.suggestedFilename() !== name)
            problems.push(`${name}: recharged as ${recharged.suggestedFilename()}`);
        if (!ours2.equals(theirs2))
            problems.push(`${name}: Recharge Health differs from the editor's: ${firstDifference(ours2, theirs2)}`);
        if ((await page.inputValue("#amount-leo")) !== "33")
            problems.push(`${name}: Recharge Health changed the fields`);
        compared += 2;
    }
    console.log(`  ${compared} files compared byte for byte with the editor's`);
    await closePage(page);
    if (problems.length)
        throw new Error(problems.join("\n    "));
});

test("bad files and bad amounts get the Windows editor's messages, and nothing is given back", async () => {
    const bad = path.join(workDir, "bad");
    execFileSync(referenceTool, ["bad-files", bad, examplesDir], { env: { ...process.env, ASAN_OPTIONS: "detect_leaks=0" } });
    const mednafen = path.join(bad, "ramfill-mednafen.mc0");
    fs.copyFileSync(path.join(examplesDir, "ramfill-mednafen.mc0"), mednafen);
    const retroarch = path.join(bad, "ramfill-retroarch-nestopia.state");
    fs.copyFileSync(path.join(examplesDir, "ramfill-retroarch-nestopia.state"), retroarch);
    // [what, file, type picked in the page, type the editor opens it as (0: by its name)]
    const cases = [
        ["too short", "short.ss0", 0, 2],
        ["too short, picked", "short.ss0", 2, 2],
        ["damaged", "damaged.fc1", 0, 3],
        ["damaged, picked", "damaged.fc1", 3, 3],
        ["another core", "other-core.state", 0, 5],
        ["another core, picked", "other-core.state", 5, 5],
        ["another console", "snes_1.mss", 0, 7],
        ["another console, picked", "snes_1.mss", 7, 7],
        ["the wrong type picked", "ramfill-mednafen.mc0", 3, 3],
        ["the wrong type picked, a RetroArch state", "ramfill-retroarch-nestopia.state", 4, 4],
        ["a name no type takes", "tmnt.sav", 0, 0],
        ["too short, a name beyond ASCII", "Schildkröte 1.ss0", 0, 2],
    ];
    fs.copyFileSync(path.join(bad, "short.ss0"), path.join(bad, "Schildkröte 1.ss0"));
    const page = await openPage();
    const good = path.join(examplesDir, "tmnt-nesten.ss0");
    await loadFile(page, good);
    const before = await fields(page);
    const problems = [];
    for (const [what, name, picked, type] of cases) {
        const file = path.join(bad, name);
        const bytes = fs.readFileSync(file);
        const expected = type ? reference(bad, "load", type, name) : reference(bad, "unknown", name);
        await loadFile(page, file, picked);
        const message = await messageShown(page);
        if (expected.ok)
            problems.push(`${what}: the editor loads ${name}`);
        if (message !== expected.message)
            problems.push(`${what}: the page says ${JSON.stringify(message)}\n      the editor ${JSON.stringify(expected.message)}`);
        if (message)
            await pressOk(page);
        if (JSON.stringify(await fields(page)) !== JSON.stringify(before))
            problems.push(`${what}: the fields changed`);
        if (!fs.readFileSync(file).equals(bytes))
            problems.push(`${what}: the file changed`);
    }
    // Save still works on the good file, and a bad amount gives nothing back.
    await page.selectOption("#type", "0");
    for (const text of ["7 ", "", "$", "1x"]) {
        await page.fill("#amount-raph", text);
        const dir = newDir();
        fs.copyFileSync(good, path.join(dir, path.basename(good)));
        const shownEdits = (await fields(page)).map((f) => [f.code, f.text]).flat();
        const expected = reference(dir, "save", 2, path.basename(good), ...shownEdits);
        const given = await clickForDownload(page, "#save");
        const message = await messageShown(page);
        if (given)
            problems.push(`amount ${JSON.stringify(text)}: Save gave a file`);
        if (expected.ok || message !== expected.message)
            problems.push(`amount ${JSON.stringify(text)}: the page says ${JSON.stringify(message)}, the editor ${JSON.stringify(expected.message)}`);
        if (message)
            await pressOk(page);
    }
    if (page.downloads.length)
        problems.push(`${page.downloads.length} downloads`);
    console.log(`  ${cases.length} bad files, 4 bad amounts`);
    await closePage(page);
    if (problems.length)
        throw new Error(problems.join("\n    "));
});

test("a command ends as its message box closes, so a click right after OK is taken", async () => {
    const page = await openPage();
    await loadFile(page, path.join(examplesDir, "tmnt-nesten.ss0"));
    await page.fill("#amount-raph", "1x");
    await page.click("#save");
    await settled(page);
    const said = await messageShown(page);
    // OK, then Save before any other task: the close event, a task later, has not come yet.
    const seen = await page.evaluate(async () => {
        const busy = () => document.querySelector("main").hasAttribute("aria-busy");
        document.getElementById("ok").click();
        const focus = document.activeElement.id;
        for (let i = 0; i < 100 && busy(); ++i)
            await null;
        const ended = !busy();
        document.getElementById("save").click();
        return { focus, ended, again: document.querySelector("main").hasAttribute("aria-busy") };
    });
    await settled(page);
    const saidAgain = await messageShown(page);
    if (saidAgain)
        await pressOk(page);
    // Escape too.
    await page.click("#save");
    await settled(page);
    await page.keyboard.press("Escape");
    const afterEscape = await page.evaluate(() => ({
        open: document.getElementById("message-box").open,
        busy: document.querySelector("main").hasAttribute("aria-busy"),
        focus: document.activeElement.id,
    }));
    await closePage(page);
    const problems = [];
    if (said !== "'1x' is not a valid integer value.")
        problems.push("Save said " + JSON.stringify(said));
    if (seen.focus !== "save" || !seen.ended)
        problems.push(`after OK: the focus on ${seen.focus}, ${seen.ended ? "" : "the command not ended"}`);
    if (!seen.again || saidAgain !== said)
        problems.push(`the Save right after OK ${seen.again ? "said " + JSON.stringify(saidAgain) : "was not taken"}`);
    if (afterEscape.open || afterEscape.busy || afterEscape.focus !== "save")
        problems.push("after Escape: " + JSON.stringify(afterEscape));
    if (page.downloads.length)
        problems.push(`${page.downloads.length} downloads`);
    if (problems.length)
        throw new Error(problems.join("\n    "));
});

test("a weapon code of 5 or more selects nothing, and Save leaves it in the file", async () => {
    // NESten keeps the RAM from byte 29: Raphael's weapon at $74, Donatello's amount at $AB.
    const dir = newDir();
    const name = "codes.ss0";
    const bytes = fs.readFileSync(path.join(examplesDir, "tmnt-nesten.ss0"));
    bytes[29 + 0x74] = 7;
    bytes[29 + 0xab] = 255;
    fs.writeFileSync(path.join(dir, name), bytes);
    const page = await openPage();
    await loadFile(page, path.join(dir, name));
    const shown = await fields(page);
    await page.fill("#amount-leo", "5");
    const saved = await clickForDownload(page, "#save");
    const after = await fields(page);
    if (saved)
        await saved.saveAs(path.join(dir, "page"));
    await closePage(page);
    const native = reference(dir, "save", 2, name, ...(shown.map((f, i) => [f.code, i ? f.text : "5"]).flat()));
    if (shown[1].code !== -1 || shown[3].text !== "255")
        throw new Error("shows " + showValues(shown));
    if (!saved)
        throw new Error("Save gave nothing");
    const ours = fs.readFileSync(path.join(dir, "page"));
    if (!native.ok || !ours.equals(fs.readFileSync(path.join(dir, name))) || ours[29 + 0x74] !== 7)
        throw new Error("Save differs from the editor's or changed the code");
    if (after[1].code !== -1 || after[0].amount !== 5)
        throw new Error("after Save shows " + showValues(after));
});

// The Windows editor's tab order: Save, Load, About (here the file type list next), then each
// group's Recharge Health, weapon and amount.
const tabOrder = ["save", "load", "about", "type",
                  ...characters.flatMap((c) => [`recharge-${c}`, `weapon-${c}`, `amount-${c}`])];

test("the keyboard alone loads, edits, saves, recharges and reads the About box, in the editor's tab order", async () => {
    // Without the File System Access picker, Load opens the input's.
    const page = await openPage({ init: () => { window.showOpenFilePicker = undefined; } });
    const problems = [];
    const focused = () => page.evaluate(() => document.activeElement && document.activeElement.id);
    const tabs = async (count) => {
        const seen = [];
        for (let i = 0; i < count; ++i) {
            await page.keyboard.press("Tab");
            seen.push(await focused());
        }
        return seen;
    };
    // Before a load, Save and the groups take no focus.
    let seen = await tabs(3);
    if (JSON.stringify(seen) !== JSON.stringify(["load", "about", "type"]))
        problems.push("before a load: " + seen);
    await page.keyboard.press("Shift+Tab");
    await page.keyboard.press("Shift+Tab");
    const chosen = async (file) => {
        const deadline = Date.now() + 5000;
        while (!page.choosers.length && Date.now() < deadline)
            await page.waitForTimeout(20);
        if (!page.choosers.length)
            throw new Error("Load opened no file picker");
        await page.choosers.shift().setFiles(file);
    };
    await page.keyboard.press("Space");
    await chosen(path.join(examplesDir, "tmnt-rocknes.rs0"));
    await settled(page);
    if (!sameValues(await fields(page), examples.find((e) => e.file.endsWith("tmnt-rocknes.rs0")).expected))
        problems.push("Space on Load did not load");
    // Enter opens it too.
    await page.keyboard.press("Enter");
    await chosen(path.join(examplesDir, "tmnt-nesten.ss0"));
    await settled(page);
    await page.focus("#save");
    seen = [await focused(), ...(await tabs(tabOrder.length - 1))];
    if (JSON.stringify(seen) !== JSON.stringify(tabOrder))
        problems.push("after a load: " + seen);
    // Keys edit: the arrow picks a weapon; typing takes two characters.
    await page.focus("#weapon-raph");
    await page.keyboard.press("ArrowDown");
    await page.focus("#amount-raph");
    await page.keyboard.press("Control+A");
    await page.keyboard.type("123");
    const raph = (await fields(page))[1];
    if (raph.code !== 1 || raph.text !== "12")
        problems.push(`Raphael: ${raph.code} ${JSON.stringify(raph.text)}`);
    // Enter in a field presses nothing: a press would have begun a command by now.
    await page.keyboard.press("Enter");
    if (await page.evaluate(() => window.handedFiles || document.querySelector("main").hasAttribute("aria-busy")) ||
        (await messageShown(page)))
        problems.push("Enter in a field did something");
    await page.focus("#save");
    await page.keyboard.press("Enter");
    await settled(page);
    const handed = await page.evaluate(() => window.handedFiles);
    while (page.downloads.length < handed)
        await page.waitForEvent("download", { timeout: 30000 });
    if (handed !== 1)
        problems.push("Enter on Save gave " + handed + " files");
    // Recharge Health by Space: the message box takes the focus, OK gives it back.
    await page.focus("#recharge-don");
    await page.keyboard.press("Space");
    await settled(page);
    const said = await messageShown(page);
    if (said !== "Donatellos health has been restored!")
        problems.push("Recharge Health said " + JSON.stringify(said));
    if ((await focused()) !== "ok")
        problems.push("the message box's OK has no focus: " + (await focused()));
    // The page behind takes no keys while the box is open.
    if (!(await page.evaluate(() => document.querySelector(".window").matches(":modal *") === false &&
                                    document.getElementById("message-box").matches(":modal"))))
        problems.push("the message box is not modal");
    await page.keyboard.press("Enter");
    if ((await messageShown(page)) !== null || (await focused()) !== "recharge-don")
        problems.push("after OK the focus is on " + (await focused()));
    // Escape closes it as well.
    await page.keyboard.press("Enter");
    await settled(page);
    await page.keyboard.press("Escape");
    if ((await messageShown(page)) !== null || (await focused()) !== "recharge-don")
        problems.push("after Escape the focus is on " + (await focused()));
    // About: OK has the focus; Escape and OK close it and give the focus back.
    await page.focus("#about");
    await page.keyboard.press("Enter");
    if ((await focused()) !== "about-ok")
        problems.push("About's OK has no focus: " + (await focused()));
    await page.keyboard.press("Escape");
    if ((await page.evaluate(() => document.getElementById("about-box").open)) || (await focused()) !== "about")
        problems.push("Escape did not close About back to its button: " + (await focused()));
    await page.keyboard.press("Space");
    await page.keyboard.press("Enter");
    if ((await page.evaluate(() => document.getElementById("about-box").open)) || (await focused()) !== "about")
        problems.push("OK did not close About back to its button: " + (await focused()));
    await closePage(page);
    if (problems.length)
        throw new Error(problems.join("\n    "));
});

test("Chromium's accessibility tree has the editor's names, roles and descriptions", async () => {
    const page = await openPage();
    await loadFile(page, path.join(examplesDir, "tmnt-nesten.ss0"));
    const cdp = await page.context().newCDPSession(page);
    const tree = async () => (await cdp.send("Accessibility.getFullAXTree")).nodes
        .filter((n) => !n.ignored)
        .map((n) => ({ role: n.role && n.role.value, name: n.name ? n.name.value : "",
                       description: n.description ? n.description.value : "" }));
    const has = (nodes, role, name, description) =>
        nodes.some((n) => n.role === role && n.name === name && (description === undefined || n.description === description));
    const problems = [];
    let nodes = await tree();
    const expected = [["button", "Save"], ["button", "Load"], ["button", "About"], ["combobox", "File type"],
                      ["heading", "Shellforge"]];
    for (const name of names)
        expected.push(["group", name], ["combobox", `${name} weapon`], ["textbox", `${name} weapon amount`],
                      ["button", "Recharge Health", name]);
    for (const [role, name, description] of expected)
        if (!has(nodes, role, name, description))
            problems.push(`no ${role} "${name}"${description ? ` described as "${description}"` : ""}`);
    if (nodes.some((n) => n.role === "button" && n.name === "Close"))
        problems.push("a Close button");
    // The message box.
    await page.click("#recharge-leo");
    await settled(page);
    nodes = await tree();
    if (!has(nodes, "alertdialog", "Shellforge", "Leonardos health has been restored!"))
        problems.push("no alert dialog Shellforge with the notice: " +
                      JSON.stringify(nodes.filter((n) => /dialog/.test(n.role))));
    if (!has(nodes, "button", "OK"))
        problems.push("no OK button in the message box");
    await pressOk(page);
    // The About box: its name, banner and the two links.
    await page.click("#about");
    nodes = await tree();
    for (const [role, name] of [["dialog", "About"], ["image", "Shellforge save state editor"],
                                ["link", "Visit my site for more save state editors https://shellforge.example.org/"],
                                ["link", "Or email me at: shellforge@example.org"], ["button", "OK"]])
        if (!has(nodes, role, name))
            problems.push(`About: no ${role} "${name}"`);
    await closePage(page);
    if (problems.length)
        throw new Error(problems.join("\n    "));
});

test("the About box shows the Windows editor's banner, name, text and links", async () => {
    const source = fs.readFileSync(path.join(repo, "about/AboutNEStenRockNES.cpp"), "utf8");
    const links = fs.readFileSync(path.join(repo, "about/Links.h"), "utf8");
    const description = source.match(/kDescription\[\] = ([\s\S]*?);/)[1].match(/L"((?:[^"\\]|\\.)*)"/g)
        .map((s) => s.slice(2, -1).replace(/\\r\\n/g, "\n")).join("");
    const site = links.match(/kWebSite\[\] = L"([^"]*)"/)[1];
    const mail = links.match(/kEmailAddress\[\] = L"([^"]*)"/)[1];
    const page = await openPage();
    await page.click("#about");
    const seen = await page.evaluate(() => {
        const box = document.getElementById("about-box");
        const image = document.getElementById("banner");
        const links = Array.from(box.querySelectorAll("a")).map((a) => [a.textContent, a.href, a.title]);
        const paragraphs = Array.from(box.querySelectorAll(".about-text p:not(.link)")).map((p) => p.innerText);
        return { open: box.open, caption: document.getElementById("about-title").textContent,
                 image: [image.naturalWidth, image.naturalHeight, image.complete, image.src.slice(0, 23)],
                 links, paragraphs };
    });
    const jpeg = fs.readFileSync(path.join(repo, "resources/banner.jpg")).toString("base64");
    const embedded = await page.evaluate(() => document.getElementById("banner").src.split(",")[1]);
    await page.screenshot({ path: path.join(shots, "about-1280.png") });
    await closePage(page);
    const problems = [];
    if (!seen.open || seen.caption !== "About")
        problems.push("not open as About");
    if (JSON.stringify(seen.image) !== JSON.stringify([313, 48, true, "data:image/jpeg;base64,"]) || embedded !== jpeg)
        problems.push("banner " + seen.image);
    const [name, ...text] = seen.paragraphs;
    if (name !== "Shellforge")
        problems.push("name " + name);
    if (text.join("\n\n") !== description)
        problems.push(`text ${JSON.stringify(text.join("\n\n"))}, the editor's ${JSON.stringify(description)}`);
    const expectLinks = [[`Visit my site for more save state editors ${site}`, site],
                         [`Or email me at: ${mail}`, `mailto:${mail}`]];
    expectLinks.forEach(([caption, target], i) => {
        const link = seen.links[i] || [];
        if (link[0] !== caption || link[1] !== target || link[2] !== caption)
            problems.push("link " + JSON.stringify(link));
    });
    if (problems.length)
        throw new Error(problems.join("\n    "));
});

test("laid out at 320, 640 (1280 at 200 %) and 1280 pixels, light, dark and forced colours, nothing overflows", async () => {
    const problems = [];
    const layouts = [[320, "light", "none"], [640, "light", "none"], [1280, "light", "none"],
                     [320, "dark", "none"], [1280, "dark", "none"], [1280, "light", "active"], [320, "light", "active"]];
    for (const [width, colorScheme, forcedColors] of layouts) {
        // 200 % zoom of a 1280-pixel window: 640 CSS pixels, each two device pixels.
        const page = await openPage({ width, height: 900, colorScheme, forcedColors, scale: width === 640 ? 2 : 1 });
        await loadFile(page, path.join(examplesDir, "ramfill-mednafen.mc0"));
        const label = `${width} px ${colorScheme}${forcedColors === "active" ? " forced colours" : ""}`;
        const shot = `editor-${width}-${colorScheme}${forcedColors === "active" ? "-forced" : ""}.png`;
        await page.screenshot({ path: path.join(shots, shot), fullPage: true });
        const seen = await page.evaluate(() => {
            const box = (el) => el.getBoundingClientRect();
            const controls = Array.from(document.querySelectorAll("button, select, input:not([type=file]), legend"))
                .filter((el) => !el.closest("dialog"));
            return {
                scrollWidth: document.documentElement.scrollWidth,
                innerWidth: window.innerWidth,
                outside: controls.filter((el) => { const r = box(el); return r.left < 0 || r.right > window.innerWidth + 0.5; })
                    .map((el) => el.id || el.textContent),
                clipped: controls.filter((el) => el.scrollWidth > el.clientWidth + 1 && el.tagName !== "SELECT")
                    .map((el) => el.id || el.textContent),
                // A list must show its longest item whole, beside its arrow.
                narrowLists: Array.from(document.querySelectorAll("select")).filter((list) => {
                    const probe = document.createElement("span");
                    probe.style.font = getComputedStyle(list).font;
                    probe.style.position = "absolute";
                    probe.style.whiteSpace = "pre";
                    document.body.append(probe);
                    const widest = Math.max(...Array.from(list.options).map((o) => {
                        probe.textContent = o.text;
                        return probe.getBoundingClientRect().width;
                    }));
                    probe.remove();
                    return list.clientWidth < widest + 28;
                }).map((list) => list.id),
                groups: Array.from(document.querySelectorAll("fieldset")).map((f) => [box(f).left, box(f).top, box(f).bottom]),
                commands: box(document.querySelector(".commands")),
                background: getComputedStyle(document.documentElement).backgroundColor,
            };
        });
        if (seen.scrollWidth > seen.innerWidth)
            problems.push(`${label}: the page is ${seen.scrollWidth} px wide`);
        if (seen.outside.length)
            problems.push(`${label}: outside the width: ${seen.outside}`);
        if (seen.clipped.length)
            problems.push(`${label}: cut text: ${seen.clipped}`);
        if (seen.narrowLists.length)
            problems.push(`${label}: lists too narrow for their items: ${seen.narrowLists}`);
        // The groups stand one under the other at every width.
        for (let i = 1; i < 4; ++i)
            if (seen.groups[i][0] !== seen.groups[0][0] || seen.groups[i][1] < seen.groups[i - 1][2])
                problems.push(`${label}: group ${i} is not under the one before`);
        const narrow = width <= 704;
        // Up to 44rem, the buttons are above the groups; wider, beside them on the right.
        if (narrow && seen.commands.bottom > seen.groups[0][1])
            problems.push(`${label}: the buttons are not above the groups`);
        if (!narrow && seen.commands.left < seen.groups[0][0] + 100)
            problems.push(`${label}: the buttons are not beside the groups`);
        if (colorScheme === "dark" && forcedColors === "none") {
            const [r, g, b] = seen.background.match(/\d+/g).map(Number);
            if (r + g + b > 3 * 100)
                problems.push(`${label}: a light background ${seen.background}`);
        }
        // The message box fits too.
        await page.click("#recharge-leo");
        await settled(page);
        await page.screenshot({ path: path.join(shots, shot.replace("editor", "message")) });
        const dialog = await page.evaluate(() => {
            const r = document.getElementById("message-box").getBoundingClientRect();
            return [r.left, r.right, window.innerWidth];
        });
        if (dialog[0] < 0 || dialog[1] > dialog[2])
            problems.push(`${label}: the message box is outside the width`);
        await pressOk(page);
        await page.click("#about");
        const about = await page.evaluate(() => {
            const r = document.getElementById("about-box").getBoundingClientRect();
            return [r.left, r.right, window.innerWidth];
        });
        if (about[0] < 0 || about[1] > about[2])
            problems.push(`${label}: the About box is outside the width`);
        await page.screenshot({ path: path.join(shots, shot.replace("editor", "about")) });
        await closePage(page);
    }
    console.log(`  screenshots in ${shots}`);
    if (problems.length)
        throw new Error(problems.join("\n    "));
});

test("a file dropped on the page loads", async () => {
    const page = await openPage();
    const file = path.join(examplesDir, "tmnt-fceux.fc0");
    const bytes = Array.from(fs.readFileSync(file));
    const transfer = await page.evaluateHandle(([bytes, name]) => {
        const data = new DataTransfer();
        data.items.add(new File([new Uint8Array(bytes)], name));
        return data;
    }, [bytes, path.basename(file)]);
    await page.dispatchEvent(".hint", "dragenter", { dataTransfer: transfer });
    await page.dispatchEvent(".hint", "dragover", { dataTransfer: transfer });
    await page.dispatchEvent(".hint", "drop", { dataTransfer: transfer });
    await settled(page);
    const shown = await fields(page);
    const saved = await clickForDownload(page, "#save");
    await closePage(page);
    if (!sameValues(shown, examples.find((e) => e.file === file).expected))
        throw new Error("shows " + showValues(shown));
    if (!saved || saved.suggestedFilename() !== path.basename(file))
        throw new Error("Save after a drop gave " + (saved ? saved.suggestedFilename() : "nothing"));
});

// The File System Access picker cannot be answered in a headless browser; a handle of our own
// stands in for the one it gives, as the page sees it. window.content is the file it holds.
function fakePicker(bytes, name, permission, failingWrite) {
    window.written = [];
    window.pickerCalls = 0;
    window.content = new Uint8Array(bytes);
    window.showOpenFilePicker = async () => {
        ++window.pickerCalls;
        if (window.pickerCalls > 1)
            throw new DOMException("The user aborted a request.", "AbortError");
        return [{
            kind: "file", name,
            getFile: async () => new File([window.content], name),
            queryPermission: async () => "prompt",
            requestPermission: async () => permission,
            createWritable: async () => {
                const parts = [];
                return {
                    write: async (data) => {
                        if (failingWrite)
                            throw new DOMException("A browser's own words for it.", "InvalidStateError");
                        parts.push(new Uint8Array(data));
                    },
                    close: async () => {
                        window.content = new Uint8Array(parts.reduce((all, p) => [...all, ...p], []));
                        window.written.push(Array.from(window.content));
                    },
                    abort: async () => {},
                };
            },
        }];
    };
}

test("a file from the File System Access picker is written back in place once allowed, else downloaded, saying so once", async () => {
    const problems = [];
    const file = path.join(examplesDir, "ramfill-retroarch-nestopia.state");
    const name = path.basename(file);
    const original = fs.readFileSync(file);
    const downloadedWords = `The browser did not allow Shellforge to save ${name} in place, so it was downloaded instead.`;
    for (const [permission, failingWrite] of [["granted", false], ["denied", false], ["granted", true]]) {
        const label = failingWrite ? "a failing write" : permission;
        const page = await openPage({ init: [fakePicker.toString(), `fakePicker(${JSON.stringify(Array.from(original))}, ${JSON.stringify(name)}, ${JSON.stringify(permission)}, ${failingWrite});`].join("\n") });
        await page.click("#load");
        await settled(page);
        await edit(page, edits);
        const given = await clickForDownload(page, "#save");
        const said = await messageShown(page);
        if (said)
            await pressOk(page);
        const written = await page.evaluate(() => window.written);
        const content = Buffer.from(await page.evaluate(() => Array.from(window.content)));
        // A second Load that is cancelled changes nothing.
        await page.click("#load");
        await settled(page);
        const dir = newDir();
        fs.copyFileSync(file, path.join(dir, name));
        reference(dir, "save", 5, name, ...edits.flatMap((e) => [e.code, e.text]));
        const theirs = fs.readFileSync(path.join(dir, name));
        const shown = await fields(page);
        if (failingWrite) {
            // The editor's words for a failed write; the file and the fields stay as they were.
            if (said !== "Stream write error.")
                problems.push(`${label}: said ${JSON.stringify(said)}`);
            if (given || written.length || !content.equals(original))
                problems.push(`${label}: ${given ? "downloaded" : "changed the file"}`);
            if (shown.some((f, i) => f.code !== edits[i].code || f.text !== edits[i].text))
                problems.push(`${label}: the fields show ${showValues(shown)}`);
        } else if (permission === "granted") {
            if (given || said)
                problems.push(`allowed, yet ${given ? "downloaded" : "said " + said}`);
            if (written.length !== 1 || !Buffer.from(written[0]).equals(theirs))
                problems.push(`allowed: ${written.length} writes, ${written.length ? firstDifference(Buffer.from(written[0]), theirs) : ""}`);
        } else {
            if (written.length)
                problems.push("refused, yet written");
            if (said !== downloadedWords)
                problems.push(`refused: said ${JSON.stringify(said)}`);
            if (!given)
                problems.push("refused, and not downloaded");
            else {
                await given.saveAs(path.join(dir, "page"));
                if (!fs.readFileSync(path.join(dir, "page")).equals(theirs))
                    problems.push("refused: the download differs from the editor's file");
            }
            // Said once: the next Save downloads without a word.
            const again = await clickForDownload(page, "#save");
            const saidAgain = await messageShown(page);
            if (!again || saidAgain)
                problems.push(`refused again: ${again ? "" : "no download, "}said ${JSON.stringify(saidAgain)}`);
        }
        if (!failingWrite && !sameValues(shown, edited))
            problems.push(`${label}: after a cancelled Load shows ${showValues(shown)}`);
        await closePage(page);
    }
    if (problems.length)
        throw new Error(problems.join("\n    "));
});

test("a picked file that changed on the disk since Load is refused, and nothing is given back", async () => {
    const dir = newDir();
    const name = "ramfill-fceux.fc1";
    const file = path.join(dir, name);
    fs.copyFileSync(path.join(examplesDir, name), file);
    const page = await openPage();
    await loadFile(page, file);
    const before = await fields(page);
    // An emulator saves again: other bytes, a later time.
    const bytes = fs.readFileSync(file);
    bytes[bytes.length - 1] ^= 0xff;
    fs.writeFileSync(file, bytes);
    const later = new Date(Date.now() + 60000);
    fs.utimesSync(file, later, later);
    const problems = [];
    await page.fill("#amount-leo", "9");
    for (const selector of ["#save", "#recharge-mike"]) {
        const given = await clickForDownload(page, selector);
        const said = await messageShown(page);
        if (given)
            problems.push(`${selector}: gave a file`);
        if (said !== `The file ${name} has changed since it was loaded, so nothing was saved. Load it again.`)
            problems.push(`${selector}: said ${JSON.stringify(said)}`);
        if (said)
            await pressOk(page);
    }
    const after = await fields(page);
    if (after[0].text !== "9" || !sameValues(after.slice(1), before.slice(1)))
        problems.push("the fields show " + showValues(after));
    await closePage(page);
    if (!fs.readFileSync(file).equals(bytes))
        problems.push("the file changed");
    if (problems.length)
        throw new Error(problems.join("\n    "));
});

// The page on a web server of our own, on 127.0.0.1 only; served lists what was asked for.
async function serve() {
    const http = require("http");
    const served = [];
    const server = http.createServer((request, response) => {
        served.push(request.url);
        if (request.url !== "/Shellforge.html") {
            response.writeHead(404).end();
            return;
        }
        response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
        response.end(fs.readFileSync(pagePath));
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    return { url: `http://127.0.0.1:${server.address().port}/Shellforge.html`, served,
             close: () => server.close() };
}

async function openServed(url) {
    const context = await browser.newContext({ acceptDownloads: true });
    const page = await context.newPage();
    page.errors = [];
    page.downloads = [];
    page.on("pageerror", (error) => page.errors.push(error.message));
    page.on("download", (download) => page.downloads.push(download));
    await page.goto(url);
    await page.waitForFunction(() => document.documentElement.dataset.ready === "1", null, { timeout: 20000 });
    return page;
}

test("served by a static web host, it works the same and asks for nothing else", async () => {
    const server = await serve();
    try {
        const page = await openServed(server.url);
        const file = path.join(examplesDir, "ramfill-emulatorjs-fceumm.state");
        await loadFile(page, file);
        const shown = await fields(page);
        const saved = await clickForDownload(page, "#save");
        const dir = newDir();
        if (saved)
            await saved.saveAs(path.join(dir, "page"));
        await closePage(page);
        if (!sameValues(shown, ramfill))
            throw new Error("shows " + showValues(shown));
        if (!saved || !fs.readFileSync(path.join(dir, "page")).equals(fs.readFileSync(file)))
            throw new Error("Save without edits gave " + (saved ? "another file" : "nothing"));
        if (server.served.length !== 1)
            throw new Error(`the server was asked for ${server.served.join(", ")}`);
    } finally {
        server.close();
    }
});

// The origin's private file system, which a page on 127.0.0.1 has: real File System Access
// handles, and their file changed or removed from outside the page, as an emulator would.
const privateFiles = {
    write: (page, name, bytes) => page.evaluate(async ([name, bytes]) => {
        const root = await navigator.storage.getDirectory();
        const writable = await (await root.getFileHandle(name, { create: true })).createWritable();
        await writable.write(new Uint8Array(bytes));
        await writable.close();
    }, [name, Array.from(bytes)]),
    read: async (page, name) => {
        const bytes = await page.evaluate(async (name) => {
            try {
                const root = await navigator.storage.getDirectory();
                return Array.from(new Uint8Array(await (await (await root.getFileHandle(name)).getFile()).arrayBuffer()));
            } catch {
                return null;
            }
        }, name);
        return bytes && Buffer.from(bytes);
    },
    remove: (page, name) => page.evaluate(async (name) => (await navigator.storage.getDirectory()).removeEntry(name), name),
    // The page's picker gives the handle of that file.
    pick: (page, name) => page.evaluate(async (name) => {
        const handle = await (await navigator.storage.getDirectory()).getFileHandle(name);
        window.showOpenFilePicker = async () => [handle];
    }, name),
};

test("through a real File System Access handle, Save and Recharge Health work on the file as it is now", async () => {
    const server = await serve();
    const problems = [];
    try {
        const page = await openServed(server.url);
        // NESten keeps the RAM from byte 29: the weapons at $73 to $76.
        const name = "tmnt-nesten.ss0";
        const dir = newDir();
        const theirs = path.join(dir, name); // the editor's copy, changed alike
        const original = fs.readFileSync(path.join(examplesDir, name));
        fs.writeFileSync(theirs, original);
        await privateFiles.write(page, name, original);
        await privateFiles.pick(page, name);
        await page.click("#load");
        await settled(page);
        const emulatorSaves = async (ramByte, character, code) => {
            const bytes = await privateFiles.read(page, name);
            bytes[29 + 0x300] = ramByte;
            bytes[29 + 0x73 + character] = code;
            await privateFiles.write(page, name, bytes);
            fs.writeFileSync(theirs, bytes);
        };
        const fieldsNow = async () => (await fields(page)).flatMap((f) => [f.code, f.text]);
        // After each command: its words, and the file in place as the editor's command left its copy.
        const check = async (what, said) => {
            const message = await messageShown(page);
            if (message !== said)
                problems.push(`${what} said ${JSON.stringify(message)}`);
            if (message)
                await pressOk(page);
            const ours = await privateFiles.read(page, name);
            const expected = fs.existsSync(theirs) ? fs.readFileSync(theirs) : null;
            if (!ours !== !expected || (ours && !ours.equals(expected)))
                problems.push(`${what}: the file in place ${ours && expected ? "differs from the editor's: " + firstDifference(ours, expected) : ours ? "is there" : "is gone"}`);
            return ours;
        };

        await edit(page, edits);
        await emulatorSaves(0x5a, 1, 2);
        reference(dir, "save", 2, name, ...(await fieldsNow()));
        await page.click("#save");
        await settled(page);
        let ours = await check("Save", null);
        if (ours && ours[29 + 0x300] !== 0x5a)
            problems.push("Save lost the emulator's newer RAM");
        if (!sameValues(await fields(page), edited))
            problems.push("after Save shows " + showValues(await fields(page)));

        // Recharge Health keeps the emulator's newer weapon, and the unsaved edit in its field.
        await emulatorSaves(0xa5, 3, 4);
        await page.fill("#amount-leo", "33");
        reference(dir, "recharge", 2, name, rechargedCharacter);
        await page.click("#recharge-" + characters[rechargedCharacter]);
        await settled(page);
        ours = await check("Recharge Health", notice);
        if (ours && (ours[29 + 0x300] !== 0xa5 || ours[29 + 0x76] !== 4))
            problems.push("Recharge Health lost the emulator's newer save");
        if ((await page.inputValue("#amount-leo")) !== "33")
            problems.push("Recharge Health changed the fields");

        // No longer a NESten state: the core's refusal, and nothing written.
        const before = await fields(page);
        fs.writeFileSync(theirs, original.subarray(0, 100));
        await privateFiles.write(page, name, original.subarray(0, 100));
        const refused = reference(dir, "save", 2, name, ...(await fieldsNow()));
        await page.click("#save");
        await settled(page);
        await check("Save of a file too short", refused.ok ? "(the editor saved it)" : refused.message);

        // Gone: the editor's words for a file it cannot open, and nothing written.
        fs.rmSync(theirs);
        await privateFiles.remove(page, name);
        for (const selector of ["#save", "#recharge-leo"]) {
            await page.click(selector);
            await settled(page);
            await check(`${selector} of a file gone`, `Cannot open file ${name}.`);
        }
        if (JSON.stringify(await fields(page)) !== JSON.stringify(before))
            problems.push("a refusal changed the fields");
        if (page.downloads.length)
            problems.push(`${page.downloads.length} downloads`);
        await closePage(page);
    } finally {
        server.close();
    }
    if (problems.length)
        throw new Error(problems.join("\n    "));
});

test("no request beyond the page itself, and no breach of its policy", async () => {
    const others = requests.filter((url) => url !== pageUrl);
    console.log(`  ${requests.length} requests in all the tests above, ${others.length} beyond the page`);
    if (others.length)
        throw new Error("requests: " + [...new Set(others)].slice(0, 10).join(", "));
    if (violations.length)
        throw new Error("policy: " + [...new Set(violations)].join(", "));
});

async function main() {
    browser = await chromium.launch(chromiumOptions);
    ({ openPage, requests, violations } = pagesOf(browser, pageUrl));
    const failed = await runTests(tests);
    await browser.close();
    return failed;
}

runMain(main);
