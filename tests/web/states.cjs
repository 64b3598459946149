// What the page's tests load and expect: the real states beside the repository with the values
// their READMEs give, the edits made to each, the Windows editor's words, and its commands run
// natively (web_reference) on a file.
"use strict";
const fs = require("fs");
const path = require("path");
const { execFileSync } = require("child_process");

const characters = ["leo", "raph", "mike", "don"];
const names = ["Leonardo", "Raphael", "Michaelangelo", "Donatello"];
const weaponNames = ["None", "Shuriken", "3-Way Shuriken", "Boomerang", "Kai"];
const typeNames = ["RockNES Save State", "NESten Save State", "FCEUX Save State", "Nestopia Save State",
                   "RetroArch Save State", "Mednafen Save State", "Mesen Save State"];
// The file type the Windows editor opens a name as (Open with, by its last extension), as the
// core's own rules give it through web_reference; referenceIn names the tool first.
let referenceTool = null;
const typesOfNames = new Map();
function typeOfName(name) {
    if (!referenceTool)
        throw new Error("typeOfName needs referenceIn(WEB_REFERENCE) first");
    if (!typesOfNames.has(name)) {
        const answer = runReference(referenceTool, process.cwd(), ["type", name]);
        if (!answer.ok)
            throw new Error(answer.message);
        typesOfNames.set(name, answer.type);
    }
    return typesOfNames.get(name);
}

const values = (codes, amounts) => codes.map((code, i) => ({ code, amount: amounts[i] }));
// What examples/README.md says its ramfill states show.
const ramfill = values([2, 0, 4, 1], [17, 42, 99, 200]);
// What every sample's README says its RAM holds, and so the examples copied from them.
const sampleValues = values([3, 0, 4, 2], [7, 63, 99, 0]);

function statesIn(examplesDir, samplesDir) {
    // The examples, each with what examples/README.md says it shows.
    const examples = [
        ["ramfill-fceux.fc1", ramfill], ["ramfill-nestopia-ue.nst", ramfill],
        ["ramfill-retroarch-nestopia.state", ramfill], ["ramfill-mednafen.mc0", ramfill],
        ["ramfill-emulatorjs-fceumm.state", ramfill],
        ["tmnt-rocknes.rs0", values([1, 2, 3, 4], [10, 20, 30, 40])],
        ["tmnt-nesten.ss0", values([3, 0, 4, 1], [99, 5, 150, 12])],
        ["tmnt-fceux.fc0", values([4, 1, 0, 3], [7, 42, 0, 200])],
        ["t-mesen2_1.mss", sampleValues], ["t-mesen_1.mst", sampleValues],
        ["t-retroarch-mesen.state", sampleValues], ["t-retroarch-fceumm.state", sampleValues],
        ["t-fceumm-core.state", sampleValues], ["t-retroarch-quicknes.state", sampleValues],
    ].map(([name, expected]) => ({ file: path.join(examplesDir, name), expected }));
    for (const name of fs.readdirSync(examplesDir))
        if (name !== "README.md" && !examples.some((e) => path.basename(e.file) === name))
            examples.push({ file: path.join(examplesDir, name), expected: null, unlisted: true });
    const samples = [];
    if (samplesDir && fs.existsSync(samplesDir))
        for (const folder of fs.readdirSync(samplesDir).sort())
            for (const name of fs.existsSync(path.join(samplesDir, folder, "README.md")) ? fs.readdirSync(path.join(samplesDir, folder)).sort() : [])
                if (/\.(state\d*|mss|mst)$/.test(name))
                    samples.push({ file: path.join(samplesDir, folder, name), expected: sampleValues });
    const states = [...examples, ...samples];
    return { examples, samples, states };
}

// The edits made to each: every kind of amount text the editor's conversion takes.
const edits = [{ code: 3, text: "$F" }, { code: 4, text: " 7" }, { code: 0, text: "-1" }, { code: 1, text: "64" }];
const edited = values([3, 4, 0, 1], [15, 7, 255, 64]);
const rechargedCharacter = 2;
// The Windows editor's notice.
const notice = "Michaelangelos health has been restored!";

function runReference(tool, dir, args) {
    const out = execFileSync(tool, args.map(String), {
        cwd: dir,
        env: { ...process.env, ASAN_OPTIONS: "detect_leaks=0" },
    });
    return JSON.parse(out.toString());
}

// The Windows editor's commands on a file in dir, through the same core built natively.
function referenceIn(tool) {
    referenceTool = tool;
    return (dir, ...args) => runReference(tool, dir, args);
}

module.exports = { characters, names, weaponNames, typeNames, typeOfName, values, ramfill, statesIn, edits,
                   edited, rechargedCharacter, notice, referenceIn };
