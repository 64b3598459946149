// The WebAssembly is inline, as base64: never fetch it. emscripten would first try fetch() on
// its data: URI, which the page's Content-Security-Policy forbids and counts as a connection;
// without fetch it decodes the base64 at once. Added inside emscripten's module with --pre-js.
var fetch;
