// The hosted site only: its service worker (sw.js, beside the page) keeps it working offline.
// A new release's worker waits until every page of this one is closed, so nothing here reloads.
"use strict";
if ("serviceWorker" in navigator)
    navigator.serviceWorker.register("sw.js").catch((error) =>
        console.warn(`Shellforge will not work offline here: ${error.message}`));
