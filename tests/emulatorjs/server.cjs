// A tiny static server for EmulatorJS's pages, on 127.0.0.1 only. Chromium shows a page only
// when it comes with a text/html type, and loads the core's WebAssembly only with its own type.
"use strict";
const fs = require("fs");
const http = require("http");
const path = require("path");

const types = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".json": "application/json",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".nes": "application/octet-stream",
};

// EmulatorJS's page for our program, as a web player embeds it; it sets gameStarted once the
// game runs.
function playerPage(gameName) {
    return `<!doctype html>
<html><head><meta charset="utf-8"><title>Shellforge round trip</title></head>
<body><div style="width:512px;height:480px"><div id="game"></div></div>
<script>
EJS_player = "#game";
EJS_core = "fceumm";
EJS_gameUrl = "/game/${gameName}";
EJS_pathtodata = "/data/";
EJS_startOnLoaded = true;
// The sources as npm ships them (no minified build), and no caching of the core.
EJS_DEBUG_XX = true;
EJS_language = "en-US";
EJS_disableDatabases = true;
EJS_onGameStart = () => { window.gameStarted = true; };
</script>
<script src="/data/loader.js"></script>
</body></html>
`;
}

// Serves each URL prefix from its folder, and the page itself at "/". Resolves to the server and
// its address once it listens.
function serve(folders, page) {
    const server = http.createServer((request, response) => {
        const url = new URL(request.url, "http://127.0.0.1");
        const send = (status, type, body) => {
            response.writeHead(status, { "Content-Type": type, "Cache-Control": "no-store" });
            response.end(body);
        };
        if (request.method !== "GET" && request.method !== "HEAD")
            return send(405, "text/plain", "GET only\n");
        if (url.pathname === "/" || url.pathname === "/index.html")
            return send(200, types[".html"], page);
        for (const [prefix, folder] of Object.entries(folders)) {
            if (!url.pathname.startsWith(prefix))
                continue;
            const file = path.resolve(folder, "." + path.posix.normalize("/" + url.pathname.slice(prefix.length)));
            // No way out of the folder, whatever the URL says.
            if (file !== folder && !file.startsWith(folder + path.sep))
                break;
            fs.readFile(file, (error, body) => {
                if (error)
                    return send(404, "text/plain", "not found\n");
                send(200, types[path.extname(file)] || "application/octet-stream", body);
            });
            return;
        }
        send(404, "text/plain", "not found\n");
    });
    for (const prefix of Object.keys(folders))
        folders[prefix] = path.resolve(folders[prefix]);
    return new Promise((resolve, reject) => {
        server.once("error", reject);
        server.listen(0, "127.0.0.1", () => resolve({ server, origin: `http://127.0.0.1:${server.address().port}` }));
    });
}

module.exports = { playerPage, serve };
