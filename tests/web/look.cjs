// The page's look in Chromium: axe-core finds no WCAG 2.2 A or AA fault in light, dark and forced
// colours, empty, loaded and with each box open; and on a phone (touch, no File System Access)
// Load takes the input, a tap on Save downloads the file a desktop's Save gives, and every control
// is big enough for a finger.
// Usage: look.cjs NPM_DIR PAGE EXAMPLES_DIR WORK_DIR
// Prints "ok NAME" or "FAILED NAME: why" per test, then "web page: N passed, N failed".
"use strict";
const fs = require("fs");
const path = require("path");
const { edits, edited } = require("./states.cjs");
const { pagesOf, closePage, settled, messageShown, loadFile, fields, sameValues, showValues, edit,
        clickForDownload, pressOk, firstDifference, chromiumOptions, runTests, runMain } = require("./page.cjs");

if (process.argv.length !== 6) {
    console.error("usage: look.cjs NPM_DIR PAGE EXAMPLES_DIR WORK_DIR");
    process.exit(2);
}
const [npmDir, pagePath, examplesDir, workDir] = process.argv.slice(2).map((arg) => path.resolve(arg));
const { chromium } = require(path.resolve(npmDir, "node_modules/playwright-core"));
const axePath = path.resolve(npmDir, "node_modules/axe-core/axe.min.js");
const axeSource = fs.readFileSync(axePath, "utf8");
const axeVersion = require(path.resolve(npmDir, "node_modules/axe-core/package.json")).version;
const pageUrl = "file://" + pagePath;
const shots = path.join(workDir, "screenshots");
fs.mkdirSync(shots, { recursive: true });
const state = path.join(examplesDir, "tmnt-nesten.ss0");
let browser;

const tests = [];
const test = (name, run) => tests.push({ name, run });

// The page in the states a user sees: each is entered from the one before.
const views = [
    ["empty", async () => {}],
    ["loaded", (page) => loadFile(page, state)],
    ["message box", async (page) => {
        await page.click("#recharge-leo");
        await settled(page);
        if (!(await messageShown(page)))
            throw new Error("Recharge Health showed no message");
    }],
    ["About box", async (page) => {
        await pressOk(page);
        await page.click("#about");
        await page.waitForFunction(() => document.getElementById("about-box").open);
    }],
];

// --- contrast and the other WCAG rules, by axe-core ---------------------------------------------

const wcagTags = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22aa"];

// axe leaves text on a gradient undecided; there it is measured against the gradient's every
// colour stop. Luminance along an sRGB blend is convex, so light text is worst at a stop.
function gradientContrasts(selectors) {
    const luminance = (rgb) => {
        const [r, g, b] = rgb.map((c) => {
            c /= 255;
            return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
        });
        return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const colours = (text) => Array.from(text.matchAll(/rgba?\(([^)]*)\)/g), (m) => m[1].split(/[ ,]+/).map(Number));
    return selectors.map((selector) => {
        const el = document.querySelector(selector);
        let holder = el;
        while (holder && !/gradient/.test(getComputedStyle(holder).backgroundImage))
            holder = holder.parentElement;
        if (!holder)
            return { selector, ratio: null };
        const text = luminance(colours(getComputedStyle(el).color)[0]);
        const ratio = Math.min(...colours(getComputedStyle(holder).backgroundImage).map((stop) => {
            const [light, dark] = [text, luminance(stop)].sort((a, b) => b - a);
            return (light + 0.05) / (dark + 0.05);
        }));
        return { selector, ratio };
    });
}

async function axeFaults(page, label) {
    if (!(await page.evaluate(() => typeof window.axe === "object")))
        await page.evaluate(axeSource);
    const result = await page.evaluate(async (tags) => {
        const { violations, incomplete } = await window.axe.run(document, {
            runOnly: { type: "tag", values: tags }, resultTypes: ["violations", "incomplete"],
        });
        const brief = (rule) => rule.nodes.map((node) => ({
            rule: rule.id, target: node.target.join(" "),
            why: node.failureSummary || node.any.concat(node.all, node.none).map((c) => c.message).join("; "),
            gradient: node.any.some((c) => c.data && c.data.messageKey === "bgGradient"),
        }));
        return { violations: violations.flatMap(brief), incomplete: incomplete.flatMap(brief) };
    }, wcagTags);
    const faults = result.violations.map((v) => `${label}: ${v.rule} at ${v.target}: ${v.why}`);
    const gradients = result.incomplete.filter((v) => v.rule === "color-contrast" && v.gradient);
    const measured = await page.evaluate(gradientContrasts, gradients.map((v) => v.target));
    for (const { selector, ratio } of measured)
        if (ratio === null || ratio < 4.5)
            faults.push(`${label}: ${selector} on its gradient: ${ratio === null ? "no gradient found" : ratio.toFixed(2) + ":1"}`);
    // Anything else axe cannot decide is a fault too: a check that does not run proves nothing.
    for (const v of result.incomplete.filter((v) => !gradients.includes(v)))
        faults.push(`${label}: ${v.rule} undecided at ${v.target}: ${v.why}`);
    return { faults, gradients: measured };
}

const schemes = [["light", "none"], ["dark", "none"], ["light", "active"]];
for (const [colorScheme, forcedColors] of schemes) {
    const scheme = forcedColors === "active" ? "forced colours" : colorScheme;
    test(`axe-core finds no WCAG 2.2 A or AA fault in ${scheme}: empty, loaded, message box, About box`, async () => {
        const { openPage } = pagesOf(browser, pageUrl);
        const page = await openPage({ colorScheme, forcedColors });
        const faults = [];
        const measured = [];
        for (const [view, enter] of views) {
            await enter(page);
            await page.screenshot({ path: path.join(shots, `look-${scheme.replace(" ", "-")}-${view.replace(" ", "-")}.png`) });
            const found = await axeFaults(page, view);
            faults.push(...found.faults);
            measured.push(...found.gradients.map((g) => `${view} ${g.selector} ${g.ratio && g.ratio.toFixed(2)}:1`));
        }
        if (measured.length)
            console.log(`  text on a gradient, at its worst stop: ${measured.join(", ")}`);
        await closePage(page);
        if (faults.length)
            throw new Error(faults.join("\n    "));
    });
}

// --- a phone ----------------------------------------------------------------------------------

// Chrome on Android: a narrow touch screen at three device pixels each, without File System Access.
const phone = { width: 360, height: 780, scale: 3, init: () => { delete window.showOpenFilePicker; } };
// pagesOf opens its own contexts; these are a phone's.
const phoneBrowser = { newContext: (options) => browser.newContext({ ...options, isMobile: true, hasTouch: true }) };

test("on a phone, Load opens the input, and a tap on Save downloads the file a desktop's Save gives", async () => {
    const { openPage } = pagesOf(phoneBrowser, pageUrl);
    const page = await openPage(phone);
    const problems = [];
    const seen = await page.evaluate(() => ({ coarse: matchMedia("(pointer: coarse)").matches,
                                              picker: "showOpenFilePicker" in window }));
    if (!seen.coarse || seen.picker)
        problems.push(`not a phone: coarse pointer ${seen.coarse}, File System Access ${seen.picker}`);
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.tap("#load")]);
    await chooser.setFiles(state);
    await settled(page);
    await edit(page, edits);
    const [download] = await Promise.all([
        page.waitForEvent("download", { timeout: 10000 }).catch(() => null), page.tap("#save")]);
    const said = await messageShown(page);
    const shown = await fields(page);
    await page.screenshot({ path: path.join(shots, "look-phone-saved.png") });
    const dir = fs.mkdtempSync(path.join(workDir, "phone-"));
    if (download)
        await download.saveAs(path.join(dir, "phone"));
    await closePage(page);

    const desktop = await pagesOf(browser, pageUrl).openPage();
    await loadFile(desktop, state);
    await edit(desktop, edits);
    const given = await clickForDownload(desktop, "#save");
    if (given)
        await given.saveAs(path.join(dir, "desktop"));
    await closePage(desktop);

    if (said)
        problems.push("Save said " + said);
    if (!sameValues(shown, edited))
        problems.push("after Save shows " + showValues(shown));
    if (!download || !given) {
        problems.push(`no download: ${download ? "" : "the phone's"} ${given ? "" : "the desktop's"}`);
    } else {
        const ours = fs.readFileSync(path.join(dir, "phone"));
        const theirs = fs.readFileSync(path.join(dir, "desktop"));
        if (download.suggestedFilename() !== path.basename(state))
            problems.push("saved as " + download.suggestedFilename());
        if (!ours.equals(theirs))
            problems.push("the phone's file differs from the desktop's: " + firstDifference(ours, theirs));
    }
    if (problems.length)
        throw new Error(problems.join("\n    "));
});

// What a finger must hit: every visible button, list and field, on the page or in the open box.
function controlSizes() {
    const box = document.querySelector("dialog[open]");
    const controls = Array.from((box || document).querySelectorAll("button, select, input"))
        .filter((el) => el.getClientRects().length);
    if (!matchMedia("(pointer: coarse)").matches)
        throw new Error("not a coarse pointer");
    return {
        count: controls.length,
        small: controls.map((el) => [el.id || el.textContent, el.getBoundingClientRect()])
            .filter(([, r]) => r.width < 44 || r.height < 44)
            .map(([name, r]) => `${name} ${r.width.toFixed(1)} by ${r.height.toFixed(1)}`),
        scrollWidth: document.documentElement.scrollWidth,
        innerWidth: window.innerWidth,
    };
}

test("on a touch screen every button, list and field is at least 44 by 44 CSS pixels, and the page fits", async () => {
    const { openPage } = pagesOf(phoneBrowser, pageUrl);
    const page = await openPage(phone);
    const problems = [];
    let checked = 0;
    for (const [view, enter] of views) {
        await enter(page);
        const seen = await page.evaluate(controlSizes);
        checked += seen.count;
        if (seen.small.length)
            problems.push(`${view}: ${seen.small.join(", ")}`);
        if (seen.scrollWidth > seen.innerWidth)
            problems.push(`${view}: the page is ${seen.scrollWidth} px wide in ${seen.innerWidth}`);
        await page.screenshot({ path: path.join(shots, `look-phone-${view.replace(" ", "-")}.png`) });
    }
    console.log(`  ${checked} controls measured in ${views.length} views`);
    // Last: a whole-page screenshot turns the emulated touch screen's coarse pointer off.
    await page.tap("#about-ok");
    await page.waitForFunction(() => !document.getElementById("about-box").open);
    await page.screenshot({ path: path.join(shots, "look-phone-page.png"), fullPage: true });
    await closePage(page);
    if (problems.length)
        throw new Error(problems.join("\n    "));
});

async function main() {
    browser = await chromium.launch(chromiumOptions);
    console.log(`  axe-core ${axeVersion}, rules tagged ${wcagTags.join(", ")}`);
    const failed = await runTests(tests);
    await browser.close();
    return failed;
}

runMain(main);
