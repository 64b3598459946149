// A tiny static host for the hosted site, on 127.0.0.1 at a port of its own choosing. Like a real
// host (GitHub Pages among them) it lets browsers keep each file for 10 minutes. Its folder can be
// changed (a new release put up) and it can be taken down: then it drops every connection, as
// an unreachable host would. It lists every path asked for.
"use strict";
const fs = require("fs");
const http = require("http");
const path = require("path");

const types = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".webmanifest": "application/manifest+json",
    ".png": "image/png",
};

async function serveSite(folder) {
    const host = { folder: path.resolve(folder), down: false, asked: [], askedWhileDown: [] };
    const server = http.createServer((request, response) => {
        const url = new URL(request.url, "http://127.0.0.1");
        if (host.down) {
            host.askedWhileDown.push(url.pathname);
            request.socket.destroy();
            return;
        }
        host.asked.push(url.pathname);
        const name = url.pathname.endsWith("/") ? url.pathname + "index.html" : url.pathname;
        const file = path.join(host.folder, path.posix.normalize(name));
        if (!file.startsWith(host.folder + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
            response.writeHead(404, { "Content-Type": "text/plain" }).end("not found\n");
            return;
        }
        response.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream",
                                  "Cache-Control": "max-age=600" });
        response.end(fs.readFileSync(file));
    });
    await new Promise((resolve, reject) => {
        server.once("error", reject);
        server.listen(0, "127.0.0.1", resolve);
    });
    host.origin = `http://127.0.0.1:${server.address().port}`;
    host.close = () => new Promise((resolve) => {
        server.closeAllConnections();
        server.close(resolve);
    });
    return host;
}

module.exports = { serveSite };
