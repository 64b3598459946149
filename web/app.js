// The page's side of the editor: it gets files in and out and shows what the core answers. Every
// format, conversion, name, message and notice is the core's (createShellforgeCore, from web/ in
// C++).
"use strict";
(() => {
  // The groups' ids, in the order of the core's characters.
  const characters = ["leo", "raph", "mike", "don"];
  const $ = (id) => document.getElementById(id);
  const saveButton = $("save");
  const loadButton = $("load");
  const typeList = $("type");
  const fileInput = $("file");
  // The four groups, made with the core's names once it is ready (makeGroups).
  const groups = [];
  const main = document.querySelector("main");
  const messageBox = $("message-box");
  const aboutBox = $("about-box");

  // The state loaded: its name, the type it was read as, and where it came from (see loadFile).
  let current = null;

  const corePromise = createShellforgeCore();

  // Each character's group from the page's template: its name, and the weapons' names by code.
  function makeGroups(names) {
    const template = $("group").content;
    characters.forEach((c, i) => {
      const name = names.characters[i];
      const fieldset = template.firstElementChild.cloneNode(true);
      fieldset.id = "group-" + c;
      const legend = fieldset.querySelector("legend");
      legend.id = "name-" + c;
      legend.textContent = name;
      const recharge = fieldset.querySelector(".recharge");
      recharge.id = "recharge-" + c;
      recharge.setAttribute("aria-describedby", legend.id);
      const weapon = fieldset.querySelector("select");
      weapon.id = "weapon-" + c;
      weapon.setAttribute("aria-label", name + " weapon");
      names.weapons.forEach((weaponName, code) => weapon.add(new Option(weaponName, String(code))));
      // Nothing selected until a state is loaded, as in the Windows editor.
      weapon.selectedIndex = -1;
      const amount = fieldset.querySelector("input");
      amount.id = "amount-" + c;
      amount.setAttribute("aria-label", name + " weapon amount");
      fieldset.querySelector(".weapon label").htmlFor = weapon.id;
      fieldset.querySelector(".amount label").htmlFor = amount.id;
      document.querySelector(".characters").append(fieldset);
      groups.push({ fieldset, weapon, amount, recharge });
    });
  }

  function show(weapons) {
    weapons.forEach((fields, i) => {
      const list = groups[i].weapon;
      list.selectedIndex = fields.code >= 0 && fields.code < list.options.length ? fields.code : -1;
      // Set by the page, so not cut to the two characters that typing allows.
      groups[i].amount.value = String(fields.amount);
    });
    for (const group of groups) group.fieldset.disabled = false;
    saveButton.disabled = false;
  }

  // The message box: the core's text, an OK button, and the focus back where it was. The command
  // goes on the moment the box closes, as the editor's MessageBox returns: not at the close event,
  // which comes a task later, after a click that a still busy command would lose.
  let messageQueue = Promise.resolve();
  let messageClosed = null;
  function showMessage(text) {
    messageQueue = messageQueue.then(
      () =>
        new Promise((resolve) => {
          const returnTo = document.activeElement;
          $("message").textContent = text;
          messageClosed = () => {
            messageClosed = null;
            if (returnTo && returnTo.isConnected && typeof returnTo.focus === "function") returnTo.focus();
            resolve();
          };
          messageBox.showModal();
          $("ok").focus();
        })
    );
    return messageQueue;
  }
  function closeMessage() {
    messageBox.close();
    if (messageClosed) messageClosed();
  }
  $("ok").addEventListener("click", closeMessage);
  messageBox.addEventListener("keydown", (event) => {
    if (event.key !== "Escape") return;
    event.preventDefault();
    closeMessage();
  });
  // Closed by the browser itself, the command goes on at the close event. After OK or Escape that
  // event finds nothing to do, or the next message already open.
  messageBox.addEventListener("close", () => {
    if (!messageBox.open && messageClosed) messageClosed();
  });

  function anyBoxOpen() {
    return messageBox.open || aboutBox.open;
  }

  // The bytes of a picked file as they are now: source is a File System Access handle, or the
  // File of the input or a drop. Null if the browser cannot read it.
  async function bytesOf(source) {
    try {
      const file = typeof source.getFile === "function" ? await source.getFile() : source;
      return new Uint8Array(await file.arrayBuffer());
    } catch {
      return null;
    }
  }

  function sameBytes(a, b) {
    if (a.length !== b.length) return false;
    for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
    return true;
  }

  async function loadFile(source) {
    const core = await corePromise;
    const bytes = await bytesOf(source);
    if (!bytes) {
      await showMessage(core.cannotOpen(source.name));
      return;
    }
    const typeIndex = Number(typeList.value);
    const result = core.load(typeIndex, source.name, bytes);
    if (!result.ok) {
      // A file that fails to load leaves the editor as it was.
      await showMessage(result.message);
      return;
    }
    // loaded: what Load read; bytes: the state as last loaded or given back, which only a file
    // without a handle works on.
    const handle = typeof source.getFile === "function";
    current = { name: source.name, type: result.type, source, handle, loaded: bytes, bytes, toldDownloaded: false };
    show(result.weapons);
  }

  // The bytes a command works on, or null after saying why there are none. Through a handle, the
  // file as it is at this moment, so that an emulator's newer save stays: the .exe's one open per
  // command. A File from the input or a drop is what was picked, as it was then: its command
  // works on the state as last loaded or given back, and only while the file still reads as it
  // did at Load (Chromium refuses to read it again once it changed on the disk).
  async function commandBytes(core) {
    const now = await bytesOf(current.source);
    if (current.handle) {
      if (!now) await showMessage(core.cannotOpen(current.name));
      return now;
    }
    if (!now || !sameBytes(now, current.loaded)) {
      await showMessage(core.changedSinceLoaded(current.name));
      return null;
    }
    return current.bytes;
  }

  function download(bytes, name) {
    const url = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
    const link = document.createElement("a");
    link.href = url;
    link.download = name;
    link.hidden = true;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  async function allowedToWrite(handle) {
    try {
      const options = { mode: "readwrite" };
      return (
        (await handle.queryPermission(options)) === "granted" ||
        (await handle.requestPermission(options)) === "granted"
      );
    } catch {
      return false;
    }
  }

  // Gives the edited file back: in place where the browser lets us write the file that was
  // picked, otherwise as a download under its own name. Returns false, after saying why, when
  // the write in place failed; the file then stays as it was.
  async function writeBack(core, bytes) {
    const handle = current.handle ? current.source : null;
    if (handle && (await allowedToWrite(handle))) {
      let writable = null;
      try {
        writable = await handle.createWritable();
        await writable.write(bytes);
        await writable.close();
        return true;
      } catch {
        if (writable) await writable.abort().catch(() => {});
        await showMessage(core.writeFailed());
        return false;
      }
    }
    download(bytes, current.name);
    // Not allowed to write it in place: said once for the file loaded.
    if (handle && !current.toldDownloaded) {
      current.toldDownloaded = true;
      await showMessage(core.notSavedInPlace(current.name));
    }
    return true;
  }

  // A command's edited file, written back or downloaded; a refusal shows its message instead.
  // Only a file that was given back becomes the state the next command works on.
  async function kept(core, result) {
    if (!result.ok) {
      await showMessage(result.message);
      return false;
    }
    if (!(await writeBack(core, result.bytes))) return false;
    current.bytes = result.bytes;
    return true;
  }

  async function save() {
    if (!current) return;
    const core = await corePromise;
    // The fields as they are at the click, as the editor's Save reads them.
    const edits = groups.map((group) => ({
      code: group.weapon.selectedIndex,
      amountText: group.amount.value,
    }));
    const bytes = await commandBytes(core);
    if (!bytes) return;
    const result = core.save(current.type, current.name, bytes, edits);
    // What the fields then show is what the file written holds.
    if (await kept(core, result)) show(result.weapons);
  }

  async function recharge(character) {
    if (!current) return;
    const core = await corePromise;
    const bytes = await commandBytes(core);
    if (!bytes) return;
    // Unsaved edits in the fields stay where they are, as in the editor.
    const result = core.recharge(current.type, current.name, bytes, character);
    if (await kept(core, result)) await showMessage(result.notice);
  }

  // One command at a time, as the Windows editor's message loop runs them.
  let busy = false;
  function command(run) {
    return async () => {
      if (busy) return;
      busy = true;
      main.setAttribute("aria-busy", "true");
      try {
        await run();
      } catch (error) {
        await showMessage(String(error && error.message ? error.message : error));
      } finally {
        busy = false;
        main.removeAttribute("aria-busy");
      }
    };
  }

  async function pickAndLoad() {
    // Chromium's picker gives a handle that Save can write back through, once allowed.
    if (typeof window.showOpenFilePicker === "function") {
      let handle;
      try {
        [handle] = await window.showOpenFilePicker({ id: "shellforge-states", multiple: false });
      } catch (error) {
        if (error && error.name === "AbortError") return; // cancelled: nothing changes
        handle = null; // a picker that cannot be shown here: the input's instead
      }
      if (handle) {
        await loadFile(handle);
        return;
      }
    }
    fileInput.value = "";
    fileInput.click();
  }

  loadButton.addEventListener("click", command(pickAndLoad));
  fileInput.addEventListener(
    "change",
    command(async () => {
      const file = fileInput.files && fileInput.files[0];
      if (file) await loadFile(file);
    })
  );
  saveButton.addEventListener("click", command(save));

  $("about").addEventListener("click", () => {
    const returnTo = document.activeElement;
    aboutBox.addEventListener("close", () => returnTo && returnTo.focus(), { once: true });
    aboutBox.showModal();
    $("about-ok").focus();
  });
  $("about-ok").addEventListener("click", () => aboutBox.close());

  // A file dropped anywhere loads as Load's would, as the type list says.
  let dragDepth = 0;
  const carriesFiles = (event) => event.dataTransfer && Array.from(event.dataTransfer.types).includes("Files");
  document.addEventListener("dragenter", (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    if (dragDepth++ === 0 && !anyBoxOpen()) document.body.classList.add("dropping");
  });
  document.addEventListener("dragleave", () => {
    if (dragDepth > 0 && --dragDepth === 0) document.body.classList.remove("dropping");
  });
  document.addEventListener("dragover", (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = anyBoxOpen() ? "none" : "copy";
  });
  document.addEventListener("drop", (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    dragDepth = 0;
    document.body.classList.remove("dropping");
    const file = event.dataTransfer.files[0];
    if (file && !anyBoxOpen()) command(() => loadFile(file))();
  });

  // A core that fails to start, or to give the lists, says why.
  corePromise
    .then((core) => {
      makeGroups(core.names());
      groups.forEach((group, i) => group.recharge.addEventListener("click", command(() => recharge(i))));
      for (const type of core.fileTypes()) typeList.add(new Option(type.name, String(type.index)));
      typeList.value = "0";
      document.querySelector(".editor").removeAttribute("style");
      document.documentElement.dataset.ready = "1";
    })
    .catch((error) => showMessage(String(error && error.message ? error.message : error)));
})();
