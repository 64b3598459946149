// Just enough of classic WebDriver to drive WebKitGTK's MiniBrowser: WebKitWebDriver on a free
// port of 127.0.0.1, one session, and the commands the page's tests need, over Node's fetch.
// The display is the caller's ($DISPLAY); a download lands in downloadDir, through the user-dirs
// file of a configuration folder of its own (GLib's download folder, which WebKit uses).
"use strict";
const fs = require("fs");
const net = require("net");
const path = require("path");
const { spawn } = require("child_process");

const miniBrowser = ["/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib"]
    .map((dir) => path.join(dir, "webkit2gtk-4.1/MiniBrowser")).find((file) => fs.existsSync(file));
const elementKey = "element-6066-11e4-a52e-4f735466cecf";

function freePort() {
    return new Promise((resolve, reject) => {
        const server = net.createServer();
        server.once("error", reject);
        server.listen(0, "127.0.0.1", () => {
            const { port } = server.address();
            server.close(() => resolve(port));
        });
    });
}

// Starts the driver and a session; close() ends both.
async function startWebKit({ profileDir, downloadDir }) {
    if (!process.env.DISPLAY)
        throw new Error("no DISPLAY: MiniBrowser needs one (scripts/web-webkit.sh starts Xvfb)");
    if (!miniBrowser)
        throw new Error("no webkit2gtk-4.1/MiniBrowser: run scripts/deps.sh");
    const config = path.join(profileDir, "config");
    fs.mkdirSync(config, { recursive: true });
    fs.mkdirSync(downloadDir, { recursive: true });
    fs.writeFileSync(path.join(config, "user-dirs.dirs"), `XDG_DOWNLOAD_DIR="${path.resolve(downloadDir)}"\n`);
    const port = await freePort();
    const driver = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
        env: { ...process.env, HOME: profileDir, XDG_CONFIG_HOME: config,
               XDG_CACHE_HOME: path.join(profileDir, "cache"), XDG_DATA_HOME: path.join(profileDir, "data") },
        stdio: ["ignore", "ignore", "pipe"],
    });
    let driverLog = "";
    driver.stderr.on("data", (chunk) => { driverLog = (driverLog + chunk).slice(-4000); });
    const exited = new Promise((resolve) => driver.once("exit", resolve));
    // However this program ends, the driver (which ends MiniBrowser) ends with it.
    process.once("exit", () => driver.kill());
    const base = `http://127.0.0.1:${port}`;

    async function send(method, url, body) {
        const response = await fetch(base + url, {
            method,
            headers: { "Content-Type": "application/json" },
            body: body === undefined ? undefined : JSON.stringify(body),
            // MiniBrowser without a display never answers the new session.
            signal: AbortSignal.timeout(180000),
        });
        const answer = await response.json();
        if (!response.ok) {
            const { error, message } = answer.value || {};
            throw new Error(`${method} ${url}: ${error}: ${message}`);
        }
        return answer.value;
    }

    // The driver listens a moment after it starts.
    for (const begun = Date.now(); ;) {
        if (driver.exitCode !== null)
            throw new Error(`WebKitWebDriver ended: ${driverLog.trim()}`);
        try {
            if ((await send("GET", "/status")).ready)
                break;
        } catch (error) {
            if (Date.now() - begun > 30000)
                throw new Error(`WebKitWebDriver does not answer on port ${port}: ${error.message}`);
        }
        await new Promise((resolve) => setTimeout(resolve, 100));
    }
    let session;
    try {
        session = await send("POST", "/session", { capabilities: { alwaysMatch: {
            "webkitgtk:browserOptions": { binary: miniBrowser, args: ["--automation"] },
        } } });
    } catch (error) {
        driver.kill();
        throw new Error(`${error.message} ${driverLog.trim()}`);
    }
    const at = `/session/${session.sessionId}`;
    // Waits in the page run longer than WebDriver's 30 s for a script.
    await send("POST", `${at}/timeouts`, { script: 120000 });

    const webkit = {
        version: session.capabilities.browserVersion,
        goto: (url) => send("POST", `${at}/url`, { url }),
        // A new window in place of the current one.
        async freshWindow() {
            const { handle } = await send("POST", `${at}/window/new`, { type: "window" });
            await send("DELETE", `${at}/window`);
            await send("POST", `${at}/window`, { handle });
        },
        // A script's body, run with args; the async form calls its last argument with the answer.
        run: (script, ...args) => send("POST", `${at}/execute/sync`, { script, args }),
        runAsync: (script, ...args) => send("POST", `${at}/execute/async`, { script, args }),
        find: async (selector) =>
            (await send("POST", `${at}/element`, { using: "css selector", value: selector }))[elementKey],
        click: async (selector) => send("POST", `${at}/element/${await webkit.find(selector)}/click`, {}),
        clear: async (selector) => send("POST", `${at}/element/${await webkit.find(selector)}/clear`, {}),
        // Keys typed into a field; for a file input, the path of the file it is given.
        type: async (selector, text) => send("POST", `${at}/element/${await webkit.find(selector)}/value`, { text }),
        // Waits, inside the page, until a script's body returns something true, and returns it.
        waitFor: (script, timeoutMs, ...args) => webkit.runAsync(`
            const done = arguments[arguments.length - 1];
            const given = Array.from(arguments).slice(0, -1);
            const test = function () { ${script} };
            const begun = Date.now();
            (function poll() {
                let value;
                try { value = test.apply(null, given); } catch (error) { value = undefined; }
                if (value) return done(value);
                if (Date.now() - begun > ${timeoutMs}) return done(null);
                setTimeout(poll, 20);
            })();`, ...args).then((value) => {
            if (!value)
                throw new Error(`waited ${timeoutMs / 1000} s for: ${script.trim().split("\n")[0]}`);
            return value;
        }),
        async close() {
            await send("DELETE", at).catch(() => {});
            driver.kill();
            await exited;
        },
    };
    return webkit;
}

module.exports = { startWebKit };
