// The core's calls as the page makes them (web/Bridge.cpp does the work): each copies the file,
// its name and the entries into the WebAssembly memory, calls the bridge, reads its answer back
// out and frees everything it took. Added to emscripten's module with --post-js.
(() => {
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();

  // No room in the memory for a call's input: the call is not made, and the core's refusal for
  // running out of memory answers instead.
  class NoMemory extends Error {}

  // Runs bridge(...args) with each Uint8Array or string argument copied into the memory
  // (strings UTF-8, ending in a NUL) and each array of those as an array of their addresses.
  // Returns the answer, read as { ok, type, weapons, text, bytes }.
  function call(bridge, ...args) {
    const taken = [];
    const copy = (bytes) => {
      const at = _malloc(bytes.length || 1);
      if (!at) throw new NoMemory();
      taken.push(at);
      HEAPU8.set(bytes, at);
      return at;
    };
    const place = (value) => {
      if (typeof value === "string") return copy(encoder.encode(value + "\0"));
      if (value instanceof Uint8Array) return copy(value);
      if (Array.isArray(value)) {
        const words = new Int32Array(value.map((item) => (typeof item === "number" ? item : place(item))));
        return copy(new Uint8Array(words.buffer));
      }
      return value;
    };
    try {
      let answer;
      try {
        const passed = [];
        for (const value of args) {
          passed.push(place(value));
          if (value instanceof Uint8Array) passed.push(value.length);
        }
        answer = bridge(...passed);
      } catch (error) {
        if (!(error instanceof NoMemory)) throw error;
        answer = _BridgeNoMemory();
      }
      try {
        return read(answer);
      } finally {
        _BridgeFree(answer);
      }
    } finally {
      taken.forEach((at) => _free(at));
    }
  }

  // The answer's words (BridgeAnswer's view), copied out of the memory.
  function read(answer) {
    const view = _BridgeAnswer(answer) >> 2;
    const word = (i) => HEAP32[view + i];
    const textAt = word(10) >>> 0;
    const bytesAt = word(11) >>> 0;
    const weapons = [];
    for (let i = 0; i < 4; ++i) weapons.push({ code: word(2 + 2 * i), amount: word(3 + 2 * i) });
    return {
      ok: word(0) === 1,
      type: word(1),
      weapons,
      text: textAt ? decoder.decode(HEAPU8.subarray(textAt, HEAPU8.indexOf(0, textAt))) : "",
      bytes: HEAPU8.slice(bytesAt, bytesAt + (word(12) >>> 0)),
    };
  }

  // A call that failed on the JavaScript side (no room there for the answer's copy) says so as a
  // refusal.
  function guarded(make) {
    try {
      return make();
    } catch (error) {
      return { ok: false, message: String((error && error.message) || error) };
    }
  }
  const refusal = (answer) => ({ ok: false, message: answer.text });

  // The items of a list the bridge gives one at a time, from index first until it says no more.
  function listed(bridge, first, ...before) {
    const items = [];
    for (let index = first; ; ++index) {
      const answer = call(bridge, ...before, index);
      if (!answer.ok) return items;
      items.push({ index, name: answer.text });
    }
  }

  // The seven types in the open dialog's order: [{ index, name }], index 1 to 7.
  Module["fileTypes"] = () => listed(_BridgeFileType, 1);

  // What the groups show: the characters' names in order, and the weapons' names by code.
  Module["names"] = () => ({
    characters: listed(_BridgeName, 0, 0).map((item) => item.name),
    weapons: listed(_BridgeName, 0, 1).map((item) => item.name),
  });

  // typeIndex 0 is "By its content".
  Module["load"] = (typeIndex, fileName, bytes) =>
    guarded(() => {
      const answer = call(_BridgeLoad, typeIndex, fileName, bytes);
      return answer.ok ? { ok: true, type: answer.type, weapons: answer.weapons } : refusal(answer);
    });

  // edits: [{ code, amountText }] for the four characters; code -1 when none is selected.
  Module["save"] = (typeIndex, fileName, bytes, edits) =>
    guarded(() => {
      const answer = call(_BridgeSave, typeIndex, fileName, bytes, edits.map((edit) => edit.code),
                          edits.map((edit) => String(edit.amountText)));
      return answer.ok ? { ok: true, type: answer.type, bytes: answer.bytes, weapons: answer.weapons }
                       : refusal(answer);
    });

  // character: an index into names().characters.
  Module["recharge"] = (typeIndex, fileName, bytes, character) =>
    guarded(() => {
      const answer = call(_BridgeRecharge, typeIndex, fileName, bytes, character);
      return answer.ok ? { ok: true, type: answer.type, bytes: answer.bytes, notice: answer.text }
                       : refusal(answer);
    });

  // The messages for what the page finds itself, in the core's words: a file it cannot read, a
  // write that failed, a picked file that changed since Load, a save that became a download.
  Module["cannotOpen"] = (fileName) => call(_BridgeCannotOpen, fileName).text;
  Module["writeFailed"] = () => call(_BridgeWriteFailed).text;
  Module["changedSinceLoaded"] = (fileName) => call(_BridgeChangedSinceLoaded, fileName).text;
  Module["notSavedInPlace"] = (fileName) => call(_BridgeNotSavedInPlace, fileName).text;
})();
