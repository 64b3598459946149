// The page's time from navigation to ready in WebKit (WebKitGTK's MiniBrowser), in the page's
// own clock. Classic WebDriver cannot run a script before the page's own, so the page is timed
// as a copy with a small observer put ahead of its policy and scripts, as the Chromium benchmark's
// init script does; an empty page beside it shows what the browser itself takes.
// Usage: webkit-ready.cjs PAGE WORK_DIR [TIMES]. Prints figures; fails only when it cannot time.
"use strict";
const fs = require("fs");
const path = require("path");
const { startWebKit } = require("./webdriver.cjs");

const [page, workDir, timesText = "5"] = process.argv.slice(2);
const times = Number(timesText);
if (!workDir || !(times >= 1) || process.argv.length > 5) {
    console.error("usage: webkit-ready.cjs PAGE WORK_DIR [TIMES]");
    process.exit(2);
}

const observer = "<script>new MutationObserver((_, observer) => {" +
    " if (document.documentElement.dataset.ready === \"1\") {" +
    " window.shellforgeReadyAt = performance.now(); observer.disconnect(); } })" +
    ".observe(document, { subtree: true, attributes: true, attributeFilter: [\"data-ready\"] });</script>\n";
// Right after the charset, ahead of the page's policy (which covers only what follows it).
function timed(html, name) {
    const charset = html.indexOf("<meta charset=\"utf-8\">\n");
    if (charset < 0)
        throw new Error("the page has no <meta charset=\"utf-8\"> line to put the observer after");
    const at = charset + "<meta charset=\"utf-8\">\n".length;
    const file = path.join(workDir, name);
    fs.writeFileSync(file, html.slice(0, at) + observer + html.slice(at));
    return "file://" + path.resolve(file);
}

const median = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    const middle = sorted.length >> 1;
    return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

async function main() {
    const webkit = await startWebKit({ profileDir: path.join(workDir, "profile"),
                                       downloadDir: path.join(workDir, "downloads") });
    try {
        const opened = async (url) => {
            const readyAt = [];
            for (let i = 0; i < times; ++i) {
                await webkit.goto(url);
                readyAt.push(await webkit.waitFor(`return window.shellforgeReadyAt;`, 60000));
            }
            return readyAt;
        };
        const empty = timed("<!doctype html>\n<html><head>\n<meta charset=\"utf-8\">\n<title>empty</title></head>" +
                            "<body><script>document.documentElement.dataset.ready = \"1\";</script></body></html>\n",
                            "empty.html");
        const baseline = await opened(empty);
        const ready = await opened(timed(fs.readFileSync(page, "utf8"), path.basename(page)));
        console.log(`webkit: ready in ${median(ready).toFixed(0)} ms (median of ${times}; ` +
                    `${ready.map((t) => t.toFixed(0)).join(", ")}), WebKitGTK ${webkit.version}, from file://`);
        console.log(`  an empty page, the browser's own share: ${median(baseline).toFixed(0)} ms`);
    } finally {
        await webkit.close();
    }
}

main().catch((error) => {
    console.log(`webkit: the ready time could not be measured: ${error.message}`);
    process.exitCode = 1;
});
