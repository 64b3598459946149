// Makes the one-file page from web/index.html: its placeholders become the styles, the core's
// script (the WebAssembly inside it) and the page's script, and the About banner a data: URI.
// The output depends on the inputs' bytes alone, so the same sources give the same page.
// Usage: make-page.cjs INDEX_HTML STYLE_CSS CORE_JS APP_JS BANNER_JPG OUT_HTML
// (web/make-site.cjs makes the hosted site's page from the same function.)
"use strict";
const fs = require("fs");

const read = (name) => fs.readFileSync(name, "utf8");

// Inline text must not end its element early, nor open an HTML comment in a script.
function inline(name, text, tag) {
    const closing = new RegExp(`</${tag}|<!--|<script`, "i");
    const found = text.match(closing);
    if (found)
        throw new Error(`${name} holds "${found[0]}", which would break the page's <${tag}> element`);
    return text.endsWith("\n") ? text : text + "\n";
}

// Each placeholder exactly once; a function as replacement, so that "$" in the text stays as it is.
function put(page, placeholder, text, where) {
    const count = page.split(placeholder).length - 1;
    if (count !== 1)
        throw new Error(`${where} has ${placeholder} ${count} times, not once`);
    return page.replace(placeholder, () => text);
}

function makePage(index, style, core, app, banner) {
    let page = read(index);
    page = put(page, "<!-- shellforge:style -->", "<style>\n" + inline(style, read(style), "style") + "</style>", index);
    page = put(page, "<!-- shellforge:script -->",
               "<script>\n" + inline(core, read(core), "script") + "</script>\n<script>\n" +
               inline(app, read(app), "script") + "</script>", index);
    return put(page, "shellforge:banner",
               "data:image/jpeg;base64," + fs.readFileSync(banner).toString("base64"), index);
}

module.exports = { makePage, inline, put };

if (require.main === module) {
    const [index, style, core, app, banner, out] = process.argv.slice(2);
    if (!out || process.argv.length !== 8) {
        console.error("usage: make-page.cjs INDEX_HTML STYLE_CSS CORE_JS APP_JS BANNER_JPG OUT_HTML");
        process.exit(2);
    }
    try {
        fs.writeFileSync(out, makePage(index, style, core, app, banner));
    } catch (error) {
        console.error(`make-page.cjs: ${error.message}`);
        process.exit(1);
    }
}
