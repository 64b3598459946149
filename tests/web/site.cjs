// The hosted site (web/make-site.cjs) in Debian's Chromium, headless, from a static host on
// 127.0.0.1: the same page as the one file, a manifest that parses with its icons, a service
// worker that makes it work offline after the first visit (a state loads and saves as the
// editor's commands write it, with the host down and the browser offline), and a new release
// that waits while a page of the old one is open, and takes over at the next start.
// Usage: site.cjs NPM_DIR SITE_DIR PAGE WEB_REFERENCE EXAMPLES_DIR WORK_DIR
// Prints "ok NAME" or "FAILED NAME: why" per test, then "web page: N passed, N failed".
"use strict";
const fs = require("fs");
const path = require("path");
const { edits, edited, typeOfName, referenceIn } = require("./states.cjs");
const { messageShown, loadFile, fields, sameValues, showValues, edit, clickForDownload,
        firstDifference, chromiumOptions, runTests, runMain } = require("./page.cjs");
const { serveSite } = require("./site-server.cjs");

const [npmDir, siteDir, pagePath, referenceTool, examplesDir, workDir] =
    process.argv.slice(2).map((arg) => path.resolve(arg));
if (process.argv.length !== 8) {
    console.error("usage: site.cjs NPM_DIR SITE_DIR PAGE WEB_REFERENCE EXAMPLES_DIR WORK_DIR");
    process.exit(2);
}
const { chromium } = require(path.resolve(npmDir, "node_modules/playwright-core"));
const reference = referenceIn(referenceTool);
const siteFiles = ["icon-192.png", "icon-512.png", "index.html", "manifest.webmanifest", "sw.js"];
let browser;
let scratch = 0;
const newDir = () => {
    const dir = path.join(workDir, `t${++scratch}`);
    fs.mkdirSync(dir, { recursive: true });
    return dir;
};

function watchPolicy() {
    document.addEventListener("securitypolicyviolation", (event) =>
        console.log(`csp-violation ${event.violatedDirective} ${event.blockedURI}`));
}

// A new browser context (storage of its own: no worker yet), with its pages' errors and breaches
// of the page's policy recorded.
async function newContext() {
    const context = await browser.newContext({ acceptDownloads: true });
    await context.addInitScript(watchPolicy);
    context.problems = [];
    context.on("page", (page) => watch(context, page));
    return context;
}

function watch(context, page) {
    page.downloads = [];
    page.on("pageerror", (error) => context.problems.push("the page raised: " + error.message));
    page.on("console", (message) => {
        if (/^csp-violation|Shellforge will not work offline/.test(message.text()))
            context.problems.push(message.text());
    });
    page.on("download", (download) => page.downloads.push(download));
}

async function visit(page, url) {
    await page.goto(url);
    await page.waitForFunction(() => document.documentElement.dataset.ready === "1", null, { timeout: 20000 });
}

// Until the service worker has installed, activated and controls this page.
async function controlled(page) {
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 20000 });
}

const ofSite = (page) => page.evaluate(async () => ({
    caches: await caches.keys(),
    waiting: (await navigator.serviceWorker.getRegistration()).waiting !== null,
    title: document.title,
}));

// --- the tests ---------------------------------------------------------------------------------

const tests = [];
const test = (name, run) => tests.push({ name, run });

test("the site's page is the one file's, with only its manifest, worker and their policy added", async () => {
    const page = fs.readFileSync(pagePath, "utf8");
    const site = fs.readFileSync(path.join(siteDir, "index.html"), "utf8");
    const problems = [];
    const listed = fs.readdirSync(siteDir).sort();
    if (JSON.stringify(listed) !== JSON.stringify(siteFiles))
        problems.push("the folder holds " + listed.join(", "));
    const policy = (html) => html.match(/http-equiv="Content-Security-Policy" content="([^"]*)"/)[1];
    if (policy(site) !== policy(page).replace("img-src data:", "img-src data: 'self'") +
                         "; worker-src 'self'; manifest-src 'self'")
        problems.push(`the site's policy is ${policy(site)}, the page's ${policy(page)}`);
    // Take out what the site adds, and the rest must be the page, byte for byte.
    const back = site.replace(policy(site), policy(page))
        .replace(/<link rel="manifest" href="manifest.webmanifest">\n<meta name="theme-color" content="#[0-9a-f]{6}">\n<\/head>/, "</head>")
        .replace(/<script>\n[^<]*navigator\.serviceWorker\.register\("sw\.js"\)[^<]*<\/script>\n<\/body>/, "</body>");
    if (back !== page)
        problems.push("beyond what the site adds, its page differs from the one file: " +
                      firstDifference(Buffer.from(back), Buffer.from(page)));
    for (const size of [192, 512]) {
        const png = fs.readFileSync(path.join(siteDir, `icon-${size}.png`));
        if (png.toString("latin1", 12, 16) !== "IHDR" || png.readUInt32BE(16) !== size || png.readUInt32BE(20) !== size)
            problems.push(`icon-${size}.png is not ${size} by ${size}`);
        if (/tIME|tEXt|zTXt|iTXt/.test(png.toString("latin1")))
            problems.push(`icon-${size}.png holds a date or a text`);
    }
    if (problems.length)
        throw new Error(problems.join("; "));
});

test("the manifest parses with no error, and Chromium finds the site installable", async () => {
    const host = await serveSite(siteDir);
    // A profile on the disk: Chromium installs nothing from an incognito one.
    const context = await chromium.launchPersistentContext(newDir(), chromiumOptions);
    context.problems = [];
    try {
        const page = context.pages()[0] || await context.newPage();
        watch(context, page);
        await page.addInitScript(watchPolicy);
        await visit(page, host.origin + "/");
        await controlled(page);
        const cdp = await context.newCDPSession(page);
        const got = await cdp.send("Page.getAppManifest");
        const installable = await cdp.send("Page.getInstallabilityErrors");
        const theme = await page.evaluate(() => document.querySelector('meta[name="theme-color"]').content);
        const problems = [...context.problems];
        if (got.errors.length)
            problems.push("manifest: " + got.errors.map((e) => e.message).join(", "));
        if (got.url !== host.origin + "/manifest.webmanifest")
            problems.push("manifest at " + got.url);
        const manifest = JSON.parse(got.data);
        const icons = (manifest.icons || []).map((i) => i.sizes).join(" ");
        if (icons !== "192x192 512x512")
            problems.push("icons " + icons);
        if (manifest.display !== "standalone" || manifest.start_url !== "./" || manifest.scope !== "./")
            problems.push(`display ${manifest.display}, start ${manifest.start_url}, scope ${manifest.scope}`);
        if (manifest.theme_color !== theme)
            problems.push(`theme ${manifest.theme_color}, the page's ${theme}`);
        if (installable.installabilityErrors.length)
            problems.push("not installable: " + installable.installabilityErrors.map((e) => e.errorId).join(", "));
        if (problems.length)
            throw new Error(problems.join("; "));
    } finally {
        await context.close();
        await host.close();
    }
});

test("after the first visit it works offline: a reload and a new start load and save a state", async () => {
    const host = await serveSite(siteDir);
    const context = await newContext();
    try {
        const page = await context.newPage();
        await visit(page, host.origin + "/");
        await controlled(page);
        host.down = true;
        await context.setOffline(true);
        await page.reload();
        await page.waitForFunction(() => document.documentElement.dataset.ready === "1", null, { timeout: 20000 });
        const problems = [];
        const file = path.join(examplesDir, "ramfill-mednafen.mc0");
        const name = path.basename(file);
        for (const [label, tab] of [["the reload", page], ["a new start", null]]) {
            let current = tab;
            if (!current) {
                await page.close();
                current = await context.newPage();
                await visit(current, host.origin + "/");
            }
            await loadFile(current, file);
            await edit(current, edits);
            const saved = await clickForDownload(current, "#save");
            const message = await messageShown(current);
            if (!saved) {
                problems.push(`${label}: Save gave nothing${message ? ": " + message : ""}`);
                continue;
            }
            const dir = newDir();
            fs.copyFileSync(file, path.join(dir, name));
            reference(dir, "save", typeOfName(name), name, ...edits.flatMap((e) => [e.code, e.text]));
            await saved.saveAs(path.join(dir, "page-saved"));
            const ours = fs.readFileSync(path.join(dir, "page-saved"));
            const theirs = fs.readFileSync(path.join(dir, name));
            if (!ours.equals(theirs))
                problems.push(`${label}: Save differs from the editor's: ${firstDifference(ours, theirs)}`);
            const shown = await fields(current);
            if (!sameValues(shown, edited))
                problems.push(`${label}: after Save shows ${showValues(shown)}`);
        }
        // The browser may ask for the worker's script again (an update check); nothing else.
        const asked = host.askedWhileDown.filter((p) => p !== "/sw.js");
        if (asked.length)
            problems.push("asked the host while offline for " + asked.join(", "));
        const others = host.asked.filter((p) => !["/", ...siteFiles.map((f) => "/" + f)].includes(p));
        if (others.length)
            problems.push("asked the host for " + others.join(", "));
        problems.push(...context.problems);
        if (problems.length)
            throw new Error(problems.join("; "));
    } finally {
        await context.close();
        await host.close();
    }
});

test("a new release waits while a page of the old one is open, and takes over at the next start", async () => {
    // The next release: another version in its worker, and a word in its page's title.
    const next = newDir();
    for (const file of siteFiles)
        fs.copyFileSync(path.join(siteDir, file), path.join(next, file));
    const swFile = path.join(next, "sw.js");
    const sw = fs.readFileSync(swFile, "utf8");
    fs.writeFileSync(swFile, sw.replace(/^const release = "([^"]*)";$/m, 'const release = "$1-next";'));
    const indexFile = path.join(next, "index.html");
    fs.writeFileSync(indexFile, fs.readFileSync(indexFile, "utf8").replace("<title>Shellforge</title>",
                                                                          "<title>Shellforge next</title>"));
    if (fs.readFileSync(swFile, "utf8") === sw || !fs.readFileSync(indexFile, "utf8").includes("Shellforge next"))
        throw new Error("could not make the next release from the site's files");

    const host = await serveSite(siteDir);
    const context = await newContext();
    try {
        const problems = [];
        const old = await context.newPage();
        await visit(old, host.origin + "/");
        await controlled(old);
        const file = path.join(examplesDir, "ramfill-mednafen.mc0");
        await loadFile(old, file);
        await edit(old, edits);
        const typed = await fields(old);
        await old.evaluate(() => { window.stillThisPage = true; });

        host.folder = next;
        const second = await context.newPage();
        await visit(second, host.origin + "/");
        await second.evaluate(async () => {
            const registration = await navigator.serviceWorker.getRegistration();
            await registration.update();
            const worker = registration.installing || registration.waiting;
            if (worker && worker.state !== "installed")
                await new Promise((resolve) => worker.addEventListener("statechange", () => {
                    if (worker.state === "installed" || worker.state === "redundant")
                        resolve();
                }));
        });
        const during = await ofSite(second);
        if (!during.waiting)
            problems.push("no new worker waits");
        if (during.title !== "Shellforge")
            problems.push(`a second page of the old release shows "${during.title}"`);
        if (during.caches.length !== 2)
            problems.push(`${during.caches.length} caches while the new release waits`);
        if (!(await old.evaluate(() => window.stillThisPage === true)) || JSON.stringify(await fields(old)) !== JSON.stringify(typed))
            problems.push("the page with a state loaded did not keep it");

        // Every page of the old release closed, the next start is the new one.
        await old.close();
        await second.close();
        const started = await context.newPage();
        await visit(started, host.origin + "/");
        const after = await ofSite(started);
        if (after.title !== "Shellforge next")
            problems.push(`the next start shows "${after.title}"`);
        if (after.waiting || after.caches.length !== 1 || !after.caches[0].endsWith("-next"))
            problems.push(`after the change: caches ${after.caches.join(", ")}${after.waiting ? ", a worker waits" : ""}`);
        problems.push(...context.problems);
        if (problems.length)
            throw new Error(problems.join("; "));
    } finally {
        await context.close();
        await host.close();
    }
});

async function main() {
    browser = await chromium.launch(chromiumOptions);
    const failed = await runTests(tests);
    await browser.close();
    return failed;
}

runMain(main);
