// Driving the page in Chromium as a user would, and reading back what it shows.
"use strict";
const { characters } = require("./states.cjs");

// Counts the files the page hands to the browser's download (the click of its link), so that a
// test knows at once whether a download is coming, instead of waiting for one that may not.
function countHandedFiles() {
    if (window.handedFiles !== undefined)
        return;
    window.handedFiles = 0;
    document.addEventListener("click", (event) => {
        if (event.target instanceof HTMLAnchorElement && event.target.hasAttribute("download"))
            ++window.handedFiles;
    }, true);
}

// Tabs of the page in one browser, with everything they ask for and every breach of the page's
// policy recorded for all of them.
function pagesOf(browser, pageUrl) {
    const requests = [];
    const violations = [];
    // A new tab, with every download and file picker recorded.
    async function openPage({ width = 1280, height = 800, colorScheme = "light", forcedColors = "none",
                              scale = 1, init = null } = {}) {
        const context = await browser.newContext({ acceptDownloads: true, viewport: { width, height },
                                                   deviceScaleFactor: scale, colorScheme, forcedColors });
        context.on("request", (request) => requests.push(request.url()));
        await context.addInitScript(() => {
            document.addEventListener("securitypolicyviolation", (event) =>
                console.log(`csp-violation ${event.violatedDirective} ${event.blockedURI}`));
        });
        await context.addInitScript(countHandedFiles);
        if (init)
            await context.addInitScript(init);
        const page = await context.newPage();
        page.errors = [];
        page.downloads = [];
        page.on("pageerror", (error) => page.errors.push(error.message));
        page.on("console", (message) => {
            if (message.text().startsWith("csp-violation"))
                violations.push(message.text());
        });
        page.on("download", (download) => page.downloads.push(download));
        // Listened for from the start: Chromium is told to hand its pickers over only once someone
        // listens, and a picker opened before that would go to the real, headless one.
        page.choosers = [];
        page.on("filechooser", (chooser) => page.choosers.push(chooser));
        const begun = Date.now();
        await page.goto(pageUrl);
        await page.waitForFunction(() => document.documentElement.dataset.ready === "1", null, { timeout: 20000 });
        page.readyMs = Date.now() - begun;
        return page;
    }
    return { openPage, requests, violations };
}

async function closePage(page) {
    const errors = page.errors;
    await page.context().close();
    if (errors.length)
        throw new Error("the page raised: " + errors.join("; "));
}

// Waits until the command that is running has ended or shows its message box.
async function settled(page) {
    await page.waitForFunction(() => document.getElementById("message-box").open ||
                                     !document.querySelector("main").hasAttribute("aria-busy"),
                               null, { timeout: 10000 });
}

async function messageShown(page) {
    return page.evaluate(() => document.getElementById("message-box").open
        ? document.getElementById("message").textContent : null);
}

async function loadFile(page, file, type = 0) {
    await page.selectOption("#type", String(type));
    // As Load does before it opens the input's picker: the same file again is a new choice.
    await page.evaluate(() => { document.getElementById("file").value = ""; });
    await page.setInputFiles("#file", file);
    await settled(page);
}

async function fields(page) {
    return page.evaluate((characters) => characters.map((c) => ({
        code: document.getElementById("weapon-" + c).selectedIndex,
        amount: Number(document.getElementById("amount-" + c).value),
        text: document.getElementById("amount-" + c).value,
    })), characters);
}

function sameValues(shown, expected) {
    return shown.every((f, i) => f.code === expected[i].code && f.amount === expected[i].amount);
}

function showValues(list) {
    return list.map((f) => `${f.code}/${f.amount}`).join(" ");
}

async function edit(page, list) {
    for (let i = 0; i < 4; ++i) {
        await page.selectOption("#weapon-" + characters[i], { index: list[i].code });
        await page.fill("#amount-" + characters[i], list[i].text);
    }
}

// Clicks and returns the file the page gave back, or null when it handed none.
async function clickForDownload(page, selector) {
    // A tab opened elsewhere may not count yet: it starts to now, before the click.
    await page.evaluate(countHandedFiles);
    const handedBefore = await page.evaluate(() => window.handedFiles);
    const before = page.downloads.length;
    await page.click(selector);
    await settled(page);
    const handed = (await page.evaluate(() => window.handedFiles)) - handedBefore;
    if (!handed)
        return null;
    // The browser's download event comes a while after the page handed the file.
    while (page.downloads.length < before + handed)
        await page.waitForEvent("download", { timeout: 30000 });
    return page.downloads[page.downloads.length - 1];
}

// Presses OK, and waits until that message box is gone: closed, or the next message in its place.
async function pressOk(page) {
    const text = await messageShown(page);
    await page.click("#ok");
    await page.waitForFunction((text) => !document.getElementById("message-box").open ||
                                         document.getElementById("message").textContent !== text, text);
    await settled(page);
}

function firstDifference(a, b) {
    const n = Math.min(a.length, b.length);
    for (let i = 0; i < n; ++i)
        if (a[i] !== b[i])
            return `sizes ${a.length} and ${b.length}, first difference at byte ${i}`;
    return `sizes ${a.length} and ${b.length}`;
}

// How every test here starts Debian's Chromium: headless, and with nothing of its own on the
// network (its background connections would be refused here).
const chromiumOptions = {
    executablePath: "/usr/bin/chromium",
    headless: true,
    chromiumSandbox: process.getuid() !== 0,
    timeout: 60000,
    args: ["--disable-gpu", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
};

// Runs the tests in order (with SHELLFORGE_WEB_TEST=TEXT only those whose name holds TEXT),
// printing "ok NAME" or "FAILED NAME: why", then "web page: N passed, N failed". Returns the
// number that failed.
async function runTests(tests) {
    let passed = 0;
    let failed = 0;
    const only = process.env.SHELLFORGE_WEB_TEST;
    for (const { name, run } of tests) {
        if (only && !name.includes(only))
            continue;
        const begun = Date.now();
        try {
            await run();
            console.log(`ok ${name} (${((Date.now() - begun) / 1000).toFixed(1)} s)`);
            ++passed;
        } catch (error) {
            console.log(`FAILED ${name}: ${error.message}`);
            ++failed;
        }
    }
    console.log(`web page: ${passed} passed, ${failed} failed`);
    return failed;
}

// Ends the process with main's result, the count of failed tests; a main that throws is one
// failure, counted as the closing line says.
function runMain(main) {
    main().then(
        (failed) => process.exit(failed ? 1 : 0),
        (error) => {
            console.log(`FAILED: ${error.stack || error}`);
            console.log("web page: 0 passed, 1 failed");
            process.exit(1);
        });
}

module.exports = { pagesOf, closePage, settled, messageShown, loadFile, fields, sameValues, showValues, edit,
                   clickForDownload, pressOk, firstDifference, chromiumOptions, runTests, runMain };
