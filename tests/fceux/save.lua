-- Lets the program set up RAM, then saves the state twice at the same moment: uncompressed to
-- slot 2 through Lua, and compressed to slot 1 by FCEUX's own save on exit (SDL.AutoSaveState).
-- SHELLFORGE_RAM receives the 2 KiB of RAM at that moment.
for _ = 1, 10 do
    emu.frameadvance()
end
local state = savestate.object(2)
savestate.save(state)
savestate.persist(state)
dofile(os.getenv("SHELLFORGE_LUA_DIR") .. "/dumpram.lua")
emu.exit()
