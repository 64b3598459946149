-- Writes the NES's 2 KiB of RAM, byte for byte, to the file SHELLFORGE_RAM names.
local out = assert(io.open(os.getenv("SHELLFORGE_RAM"), "wb"))
for address = 0, 2047 do
    out:write(string.char(memory.readbyte(address)))
end
out:close()
