// Makes the hosted site (a folder for any static host) from the same sources as the one-file page:
//   index.html            the same page, with the manifest's link, the theme colour and the
//                         worker's registration (site/register.js), and a policy that allows
//                         the worker, the manifest and its icons from the site itself;
//   manifest.webmanifest  the installable app: name, icons, standalone, the caption's colour;
//   icon-192.png, icon-512.png, from the program's own icon (its largest image);
//   sw.js                 the service worker (site/sw.js), named by the release: the version in
//                         resources/version.h and a hash of the other files.
// The same sources give the same bytes: ImageMagick writes no date or other metadata.
// Usage: make-site.cjs INDEX_HTML STYLE_CSS CORE_JS APP_JS BANNER_JPG ICON_ICO VERSION_H SW_JS
//                      REGISTER_JS OUT_DIR
"use strict";
const crypto = require("crypto");
const fs = require("fs");
const path = require("path");
const { execFileSync } = require("child_process");
const { makePage, inline, put } = require("./make-page.cjs");

const args = process.argv.slice(2);
if (args.length !== 10) {
    console.error("usage: make-site.cjs INDEX_HTML STYLE_CSS CORE_JS APP_JS BANNER_JPG ICON_ICO VERSION_H " +
                  "SW_JS REGISTER_JS OUT_DIR");
    process.exit(2);
}
const [index, style, core, app, banner, ico, versionH, sw, register, out] = args;
const read = (name) => fs.readFileSync(name, "utf8");

function match(text, pattern, what) {
    const found = text.match(pattern);
    if (!found)
        throw new Error(`cannot find ${what}`);
    return found[1];
}

// A colour of the light scheme's :root, as hex: the manifest's colours must match the page's.
function hex(colour, what) {
    if (/^#[0-9a-f]{6}$/i.test(colour))
        return colour.toLowerCase();
    const rgb = colour.match(/^rgb\(\s*(\d+)[\s,]+(\d+)[\s,]+(\d+)\s*\)$/i);
    if (!rgb)
        throw new Error(`${what} is ${colour}, neither #rrggbb nor rgb()`);
    return "#" + rgb.slice(1).map((c) => Number(c).toString(16).padStart(2, "0")).join("");
}

function colours() {
    const css = read(style);
    const root = match(css, /:root\s*\{([^}]*)\}/, `:root in ${style}`);
    const caption = match(root, /--caption:\s*linear-gradient\(([^;]*)\);/, `--caption in ${style}`);
    const stops = caption.match(/#[0-9a-f]{3,8}\b|rgb\([^)]*\)/gi) || [];
    if (!stops.length)
        throw new Error(`no colour in --caption of ${style}`);
    return {
        // The caption's dark end, where its text reads: the title bar's colour of the installed app.
        theme: hex(stops[stops.length - 1], "the caption's last colour"),
        background: hex(match(root, /--face:\s*([^;]+);/, `--face in ${style}`).trim(), "--face"),
    };
}

// The site's page: the one page, with what only the site needs.
function sitePage(theme) {
    let page = makePage(index, style, core, app, banner);
    const policy = /(<meta http-equiv="Content-Security-Policy" content=")([^"]*)(">)/;
    const current = match(page, /<meta http-equiv="Content-Security-Policy" content="([^"]*)">/,
                          `the Content-Security-Policy in ${index}`);
    if (!/default-src 'none'/.test(current))
        throw new Error(`the policy in ${index} does not start from default-src 'none'`);
    // The browser fetches the manifest's icons under the page's img-src.
    if (!/(^|; )img-src data:(;|$)/.test(current))
        throw new Error(`the policy in ${index} has another img-src than data:`);
    page = page.replace(policy, (_, open, content, close) =>
        open + content.replace("img-src data:", "img-src data: 'self'") +
        `; worker-src 'self'; manifest-src 'self'${close}`);
    // The first </head> and the last </body>: the inlined scripts come between them.
    const head = page.indexOf("</head>");
    const body = page.lastIndexOf("</body>");
    if (head < 0 || body < head)
        throw new Error(`${index} has no </head> before its </body>`);
    return page.slice(0, head) +
        `<link rel="manifest" href="manifest.webmanifest">\n<meta name="theme-color" content="${theme}">\n` +
        page.slice(head, body) + "<script>\n" + inline(register, read(register), "script") + "</script>\n" +
        page.slice(body);
}

// The icon's largest image, scaled; -strip and no date chunks, so that the bytes depend on the
// icon alone.
function icon(size, file) {
    const widths = execFileSync("identify", ["-format", "%w\n", ico], { encoding: "utf8" })
        .trim().split("\n").map(Number);
    const largest = widths.indexOf(Math.max(...widths));
    execFileSync("convert", [`${ico}[${largest}]`, "-resize", `${size}x${size}`, "-strip",
                             "-define", "png:exclude-chunks=date,time", `PNG32:${file}`]);
}

try {
    const { theme, background } = colours();
    const page = sitePage(theme);
    const description = match(page, /<meta name="description" content="([^"]*)">/, `the description in ${index}`);
    const version = match(read(versionH), /#define SHELLFORGE_VERSION_STRING "([^"]*)"/, `the version in ${versionH}`);
    // A folder of ours is made again from nothing, so that no file of an older build stays in it.
    if (fs.existsSync(out) && fs.readdirSync(out).length && !fs.existsSync(path.join(out, "sw.js")))
        throw new Error(`${out} holds files that are not a site of ours`);
    fs.rmSync(out, { recursive: true, force: true });
    fs.mkdirSync(out, { recursive: true });
    const icons = [192, 512].map((size) => {
        const name = `icon-${size}.png`;
        icon(size, path.join(out, name));
        return { src: name, sizes: `${size}x${size}`, type: "image/png" };
    });
    // Relative addresses: the site works from whatever folder of a host it is put in.
    const manifest = {
        name: "Shellforge", short_name: "Shellforge", description, lang: "en",
        id: "./", start_url: "./", scope: "./", display: "standalone",
        theme_color: theme, background_color: background, icons,
    };
    fs.writeFileSync(path.join(out, "index.html"), page);
    fs.writeFileSync(path.join(out, "manifest.webmanifest"), JSON.stringify(manifest, null, 2) + "\n");
    const files = ["index.html", "manifest.webmanifest", ...icons.map((i) => i.src)];
    const hash = crypto.createHash("sha256");
    for (const file of files)
        hash.update(file + "\0").update(fs.readFileSync(path.join(out, file)));
    let worker = read(sw);
    worker = put(worker, '"shellforge:release"', JSON.stringify(`${version}-${hash.digest("hex").slice(0, 16)}`), sw);
    worker = put(worker, '["shellforge:files"]', JSON.stringify(files), sw);
    fs.writeFileSync(path.join(out, "sw.js"), worker);
} catch (error) {
    console.error(`make-site.cjs: ${error.message}`);
    process.exit(1);
}
