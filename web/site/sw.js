// The hosted site's service worker. It keeps this release's files in a cache of its own, so that
// the site opens offline after its first visit. A new release installs beside it and waits
// (no skipWaiting): it takes over once every page of the old one is closed, so no page is ever
// swapped under a loaded state. The old release's cache goes when the new one activates.
// web/make-site.cjs writes the release (its version and its files' hash) and the files here.
"use strict";
const release = "shellforge:release";
const files = ["shellforge:files"];
// Caches belong to the origin, which other sites of the same host may share: ours are named by
// this site's scope.
const prefix = `shellforge ${self.registration.scope} `;
const cacheName = prefix + release;

self.addEventListener("install", (event) => {
    // Past the HTTP cache, so that a host's cached file of the last release cannot get in.
    event.waitUntil(caches.open(cacheName).then((cache) =>
        cache.addAll(files.map((file) => new Request(file, { cache: "reload" })))));
});

self.addEventListener("activate", (event) => {
    event.waitUntil(caches.keys()
        .then((names) => Promise.all(names.filter((name) => name.startsWith(prefix) && name !== cacheName)
                                          .map((name) => caches.delete(name))))
        // Only pages that no worker controls: the first visit's, which is this release's own.
        .then(() => self.clients.claim()));
});

self.addEventListener("fetch", (event) => {
    const request = event.request;
    if (request.method !== "GET")
        return;
    event.respondWith(caches.open(cacheName).then(async (cache) =>
        (await cache.match(request, { ignoreSearch: true })) ||
        // The site's one page answers for its folder ("./") and any address in it.
        (request.mode === "navigate" ? await cache.match("index.html") : undefined) ||
        fetch(request)));
});
