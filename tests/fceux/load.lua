-- Loads slot 3 and writes the 2 KiB of RAM to SHELLFORGE_RAM before any frame runs, since a
-- frame would change the stack page. The slot's file must exist before savestate.object(3).
local state = savestate.object(3)
savestate.load(state)
dofile(os.getenv("SHELLFORGE_LUA_DIR") .. "/dumpram.lua")
-- emu.exit() right after a load, with no frame in between, never returns.
emu.frameadvance()
emu.exit()
