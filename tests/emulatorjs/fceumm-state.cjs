// The round trip's own reader of FCEUmm states in RetroArch's wrappers, apart from the editor's:
// it unpacks RZIP, finds RASTATE's MEM block, walks FCEUmm's sections to the CPU RAM, and packs
// RZIP as RetroArch 1.14 does.
//   fceumm-state.cjs forms RASTATE CORE RZIP   the core's bytes alone, and the RASTATE in RZIP
//   fceumm-state.cjs info FILE [RAM]           says what FILE is, and writes its 2048 bytes of RAM
//   fceumm-state.cjs program-ram RAM           writes the RAM our test program leaves
//   fceumm-state.cjs verify ORIGINAL EDITED EXPECTED RELOADED
//       EDITED must be ORIGINAL in the same form with EXPECTED as its RAM and every other byte
//       (of what it unpacks to) the same, and RELOADED (EmulatorJS's save after loading EDITED)
//       must hold EXPECTED as its RAM; then each check is shown to fail for one wrong byte
//   fceumm-state.cjs simulate FILE EXPECTED    edits FILE's RAM as the editor would, and writes
//                                              the RAM it must then hold (checks the harness)
"use strict";
const fs = require("fs");
const path = require("path");
const zlib = require("zlib");

const ramSize = 0x800;
// rzip_stream.c: RZIP_DEFAULT_CHUNK_SIZE and RZIP_COMPRESSION_LEVEL.
const rzipChunkSize = 131072;
const rzipLevel = 6;
const rzipHeaderSize = 20;

// The edits the round trip makes, Leonardo to Donatello: weapon codes, amounts, and the characters
// (0 to 3) whose health is then restored.
const roundTripEdits = { weapons: [4, 3, 1, 0], amounts: [1, 99, 0, 64], recharged: [0, 3] };

// The RAM our program leaves (tests/fceux/ramfill.s): page p holds its low address byte plus
// p * $35 + $5A, then the weapons, health and amounts of the four characters.
function programRam() {
    const ram = Buffer.alloc(ramSize, 0);
    for (let i = 0; i < ramSize; ++i)
        ram[i] = ((i & 255) + (i >> 8) * 0x35 + 0x5a) & 255;
    Buffer.from([2, 0, 4, 1, 0x31, 0x05, 0x7f, 0x62]).copy(ram, 0x73);
    Buffer.from([17, 42, 99, 200]).copy(ram, 0xa8);
    return ram;
}

class BadState extends Error {}
function need(condition, problem) {
    if (!condition)
        throw new BadState(problem);
}

// "#RZIPv", version 1, "#", u32 chunk size, u64 size of the data, then chunks of a u32 size and
// a zlib stream each.
function unpackRzip(file) {
    need(file.length >= rzipHeaderSize && file[6] === 1 && file[7] === 0x23, "a damaged RZIP header");
    const chunkSize = file.readUInt32LE(8);
    const total = Number(file.readBigUInt64LE(12));
    const pieces = [];
    let at = rzipHeaderSize, got = 0;
    while (got < total) {
        need(at + 4 <= file.length, "RZIP data cut short");
        const size = file.readUInt32LE(at);
        need(at + 4 + size <= file.length, "an RZIP chunk cut short");
        const piece = zlib.inflateSync(file.subarray(at + 4, at + 4 + size));
        need(piece.length > 0 && piece.length <= chunkSize, "an RZIP chunk of a wrong size");
        pieces.push(piece);
        got += piece.length;
        at += 4 + size;
    }
    need(got === total && at === file.length, "RZIP data of another size than its header says");
    return { chunkSize, data: Buffer.concat(pieces) };
}

function packRzip(data, chunkSize = rzipChunkSize) {
    const header = Buffer.alloc(rzipHeaderSize);
    header.write("#RZIPv\x01#", 0, "latin1");
    header.writeUInt32LE(chunkSize, 8);
    header.writeBigUInt64LE(BigInt(data.length), 12);
    const parts = [header];
    for (let at = 0; at < data.length; at += chunkSize) {
        const packed = zlib.deflateSync(data.subarray(at, at + chunkSize), { level: rzipLevel });
        const size = Buffer.alloc(4);
        size.writeUInt32LE(packed.length);
        parts.push(size, packed);
    }
    return Buffer.concat(parts);
}

// "RASTATE", version 1, then blocks of a 4-byte id, a u32 size and the data padded to 8 bytes.
function memBlock(data) {
    for (let at = 8; at + 8 <= data.length;) {
        const id = data.toString("latin1", at, at + 4);
        const size = data.readUInt32LE(at + 4);
        need(at + 8 + size <= data.length, `RASTATE block "${id}" cut short`);
        if (id === "MEM ")
            return { offset: at + 8, size };
        need(id !== "END ", "RASTATE without a MEM block");
        at += 8 + Math.ceil(size / 8) * 8;
    }
    throw new BadState("RASTATE without an END block");
}

// FCEUmm's state: "FCS", 0xFF, u32 size of the sections, u32 version, 4 unused bytes, then
// sections of a u8 type and a u32 size; section 1 (the CPU) holds entries of a 4-byte tag, a u32
// size and the data, among them "RAM\0".
function fceummRam(core) {
    need(core.length >= 16 && core.toString("latin1", 0, 4) === "FCS\xff", "no FCEUmm state (FCS, 0xFF)");
    const end = 16 + core.readUInt32LE(4);
    need(end === core.length, "an FCEUmm state of another size than its header says");
    for (let at = 16; at < end;) {
        need(at + 5 <= end, "an FCEUmm section header cut short");
        const type = core[at], size = core.readUInt32LE(at + 1);
        need(at + 5 + size <= end, `FCEUmm section ${type} cut short`);
        if (type === 1) {
            for (let entry = at + 5; entry < at + 5 + size;) {
                need(entry + 8 <= at + 5 + size, "an FCEUmm entry header cut short");
                const tag = core.toString("latin1", entry, entry + 4);
                const length = core.readUInt32LE(entry + 4);
                if (tag === "RAM\0") {
                    need(length === ramSize, `RAM of ${length} bytes`);
                    return entry + 8;
                }
                entry += 8 + length;
            }
            throw new BadState("no RAM entry in FCEUmm's CPU section");
        }
        at += 5 + size;
    }
    throw new BadState("no CPU section in the FCEUmm state");
}

// A file as RetroArch reads it: its form, its data (RZIP unpacked), and where the RAM is in it.
function read(file) {
    let form = "core", chunkSize, data = file, core = { offset: 0, size: file.length };
    if (file.toString("latin1", 0, 6) === "#RZIPv") {
        ({ chunkSize, data } = unpackRzip(file));
        form = "rzip";
    }
    if (data.toString("latin1", 0, 7) === "RASTATE") {
        need(data[7] === 1, `RASTATE version ${data[7]}`);
        core = memBlock(data);
        if (form === "core")
            form = "rastate";
    } else {
        need(form === "core", "RZIP around something other than RASTATE");
    }
    const coreBytes = data.subarray(core.offset, core.offset + core.size);
    const ram = core.offset + fceummRam(coreBytes);
    return { form, chunkSize, data, core: coreBytes, ram, version: coreBytes.readUInt32LE(8) };
}

const names = { core: "FCEUmm's state alone", rastate: "RASTATE", rzip: "RZIP around RASTATE" };

function load(name) {
    try {
        return read(fs.readFileSync(name));
    } catch (error) {
        if (error instanceof BadState || error.code === "Z_DATA_ERROR")
            throw new BadState(`${path.basename(name)}: ${error.message}`);
        throw error;
    }
}
const ramOf = (state) => state.data.subarray(state.ram, state.ram + ramSize);
const describe = (state, name) =>
    `${names[state.form]}, ${fs.statSync(name).size} bytes` +
    (state.form === "rzip" ? ` (${state.data.length} unpacked, chunks of ${state.chunkSize})` : "") +
    `, core state ${state.core.length} bytes, FCEUmm version ${state.version}, RAM at ${state.ram}`;

// Says what differs between an edited state and what it must be: the original, in the same form,
// with the expected RAM. Nothing when they agree.
function differences(original, edited, ram) {
    const problems = [];
    if (edited.form !== original.form)
        problems.push(`it is ${names[edited.form]} now, not ${names[original.form]}`);
    if (edited.chunkSize !== original.chunkSize)
        problems.push(`its RZIP chunk size is ${edited.chunkSize}, not ${original.chunkSize}`);
    if (edited.data.length !== original.data.length)
        problems.push(`it holds ${edited.data.length} bytes, not ${original.data.length}`);
    if (edited.ram !== original.ram)
        problems.push(`its RAM is at ${edited.ram}, not ${original.ram}`);
    if (problems.length)
        return problems;
    let wrongRam = 0, others = 0;
    for (let i = 0; i < original.data.length; ++i) {
        const inRam = i >= original.ram && i < original.ram + ramSize;
        if (edited.data[i] !== (inRam ? ram[i - original.ram] : original.data[i])) {
            if (inRam)
                wrongRam++;
            else
                others++;
        }
    }
    if (wrongRam)
        problems.push(`${wrongRam} of its ${ramSize} RAM bytes are not what the edits should give`);
    if (others)
        problems.push(`${others} bytes outside the RAM changed`);
    return problems;
}

// The addresses where two RAMs differ.
const wrongAddresses = (expected, got) => [...expected.keys()].filter((i) => expected[i] !== got[i]);

// The checks of one edited state; prints what holds and what fails, and returns whether all hold.
function verify(originalName, editedName, expectedName, reloadedName) {
    const label = path.basename(editedName);
    const fail = (why) => { console.log(`FAILED: ${label}: ${why}`); return false; };
    const original = load(originalName);
    const expected = fs.readFileSync(expectedName);
    need(expected.length === ramSize, `${path.basename(expectedName)}: ${expected.length} bytes, not ${ramSize}`);
    const edits = wrongAddresses(ramOf(original), expected);
    if (!edits.length)
        return fail("the edits changed no byte of RAM, so a load would prove nothing");
    console.log(`  ${fs.statSync(originalName).size} bytes before the edit, ${fs.statSync(editedName).size} after`);
    let ok = true, edited, loaded;

    // Every byte of the file (of what it unpacks to) but the edited RAM is as it was.
    try {
        edited = load(editedName);
        console.log(`  ${describe(edited, editedName)}`);
        const problems = differences(original, edited, expected);
        if (problems.length)
            ok = fail(`the file is not the original with the expected RAM: ${problems.join("; ")}`);
        else
            console.log("  the file holds the expected RAM, and every other byte as it was");
    } catch (error) {
        if (!(error instanceof BadState))
            throw error;
        ok = fail(`the edited file no longer reads: ${error.message}`);
    }

    // EmulatorJS loaded exactly the expected RAM.
    if (!fs.existsSync(reloadedName)) {
        ok = fail("EmulatorJS did not load it");
    } else {
        loaded = ramOf(load(reloadedName));
        const wrong = wrongAddresses(expected, loaded);
        if (wrong.length) {
            ok = fail(`EmulatorJS loaded other RAM than the edits give: ${wrong.length} of ${ramSize} bytes` +
                      " differ (address: expected, loaded; at most 20):");
            for (const i of wrong.slice(0, 20))
                console.log(`  $${i.toString(16).toUpperCase().padStart(3, "0")}: ${expected[i]}, ${loaded[i]}`);
        } else {
            console.log(`  EmulatorJS loaded it: all ${ramSize} bytes of RAM are as expected, ${edits.length}` +
                        " edited, the rest unchanged");
        }
    }
    if (!ok)
        return false;

    // Both checks must be able to fail: a wrong expected byte at an edited address and at one the
    // edits leave alone, and a byte changed after the RAM.
    for (const at of [edits[0], ramSize - 1]) {
        const wrong = Buffer.from(expected);
        wrong[at] ^= 1;
        if (!differences(original, edited, wrong).length || !wrongAddresses(wrong, loaded).length)
            return fail(`the self-check passed with a wrong byte at $${at.toString(16)}: the checks cannot fail`);
    }
    const bumped = { ...edited, data: Buffer.from(edited.data) };
    bumped.data[edited.ram + ramSize] ^= 1;
    if (!differences(original, bumped, expected).length)
        return fail("the self-check passed with a byte changed after the RAM: the file's check cannot fail");
    console.log("  self-check: a wrong byte is caught by both checks, at an edited address and an unedited" +
                " one, and so is a byte changed after the RAM");
    return true;
}

function main(argv) {
    const [command, ...args] = argv;
    if (command === "forms" && args.length === 3) {
        const state = load(args[0]);
        need(state.form === "rastate", `${args[0]}: EmulatorJS gives RASTATE, not ${names[state.form]}`);
        fs.writeFileSync(args[1], state.core);
        fs.writeFileSync(args[2], packRzip(state.data));
    } else if (command === "info" && (args.length === 1 || args.length === 2)) {
        const state = load(args[0]);
        console.log(describe(state, args[0]));
        if (args[1])
            fs.writeFileSync(args[1], ramOf(state));
    } else if (command === "program-ram" && args.length === 1) {
        fs.writeFileSync(args[0], programRam());
    } else if (command === "verify" && args.length === 4) {
        return verify(...args) ? 0 : 1;
    } else if (command === "simulate" && args.length === 2) {
        const state = load(args[0]);
        const ram = Buffer.from(ramOf(state));
        roundTripEdits.weapons.forEach((weapon, i) => { ram[0x73 + i] = weapon; });
        roundTripEdits.amounts.forEach((amount, i) => { ram[0xa8 + i] = amount; });
        for (const character of roundTripEdits.recharged)
            ram[0x77 + character] = 128;
        ram.copy(state.data, state.ram);
        fs.writeFileSync(args[0], state.form === "rzip" ? packRzip(state.data, state.chunkSize) : state.data);
        fs.writeFileSync(args[1], ram);
    } else {
        console.error("usage: fceumm-state.cjs forms RASTATE CORE_OUT RZIP_OUT | info FILE [RAM_OUT] |" +
                      " program-ram RAM_OUT |" +
                      " verify ORIGINAL EDITED EXPECTED_RAM RELOADED | simulate FILE EXPECTED_OUT");
        return 2;
    }
    return 0;
}

// The web benchmark packs its large states with the same RZIP; the page's round trip makes the
// same edits and expects the same program.
module.exports = { packRzip, read, roundTripEdits, programRam };
if (require.main === module) {
    try {
        process.exitCode = main(process.argv.slice(2));
    } catch (error) {
        if (!(error instanceof BadState))
            throw error;
        console.error(error.message);
        process.exitCode = 1;
    }
}
