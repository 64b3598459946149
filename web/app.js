// A stand-in for the page's script, until its own lands: the DOM the tests drive, over the core.
"use strict";
(async () => {
  const $ = (id) => document.getElementById(id);
  const characters = ["leo", "raph", "mike", "don"];
  const weaponNames = ["None", "Shuriken", "3-Way Shuriken", "Boomerang", "Kai"];
  for (const c of characters) {
    const group = document.createElement("fieldset");
    group.innerHTML = `<select id="weapon-${c}">${weaponNames.map((n) => `<option>${n}</option>`).join("")}</select>` +
      `<input id="amount-${c}" maxlength="2"><button id="recharge-${c}">Recharge Health</button>`;
    $("groups").append(group);
  }
  const dialog = document.querySelector("[role=alertdialog]");
  const say = (text) => { $("message").textContent = text; dialog.hidden = false; };
  $("ok").onclick = () => { dialog.hidden = true; };
  const core = await createShellforgeCore();
  for (const type of core.fileTypes()) $("type").add(new Option(type.name, String(type.index)));
  let current = null;
  const show = (weapons) => characters.forEach((c, i) => {
    $(`weapon-${c}`).selectedIndex = weapons[i].code < 5 ? weapons[i].code : -1;
    $(`amount-${c}`).value = String(weapons[i].amount);
  });
  const give = (bytes) => {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([bytes]));
    link.download = current.name;
    link.click();
  };
  $("load").onclick = () => $("file").click();
  $("file").onchange = async () => {
    const file = $("file").files[0];
    const bytes = new Uint8Array(await file.arrayBuffer());
    const result = core.load(Number($("type").value), file.name, bytes);
    if (!result.ok) return say(result.message);
    current = { name: file.name, bytes, type: result.type };
    show(result.weapons);
    $("save").disabled = false;
  };
  $("save").onclick = () => {
    const edits = characters.map((c) => ({ code: $(`weapon-${c}`).selectedIndex, amountText: $(`amount-${c}`).value }));
    const result = core.save(current.type, current.name, current.bytes, edits);
    if (!result.ok) return say(result.message);
    give(result.bytes);
    current.bytes = result.bytes;
    show(result.weapons);
  };
  characters.forEach((c, i) => {
    $(`recharge-${c}`).onclick = () => {
      const result = core.recharge(current.type, current.name, current.bytes, i);
      if (!result.ok) return say(result.message);
      give(result.bytes);
      current.bytes = result.bytes;
      say(result.notice);
    };
  });
  document.documentElement.dataset.ready = "1";
})();
