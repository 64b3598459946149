/* Reads and writes the NES's 2 KiB of RAM in the save states of Nestopia and RetroArch, for the
 * round trip through the real emulators (scripts/nestopia-roundtrip.sh):
 *   StateTool info STATE                 what holds the RAM, in one line
 *   StateTool ram STATE RAM_OUT          the RAM the state holds, whatever its container
 *   StateTool pack STATE OUT             a plain Nestopia state packed as Nestopia for Windows
 *                                        packs its own: RAM and the PPU's memories zlib-packed
 *                                        (flag 1), each where that makes it shorter
 *   StateTool edit STATE EXPECTED_OUT    the editor's edits, made without the editor: to check
 *                                        the harness itself while the editor lacks these types
 * A Nestopia state is chunks of a 4-byte id, a little-endian length and that many bytes: one
 * "NST\x1a" around "CPU\0" around "RAM\0", whose first byte says 0 (plain) or 1 (zlib). RetroArch
 * keeps the core's bytes in the "MEM " block of a "RASTATE" file, itself in RZIP if compressed. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

enum { kRamSize = 2048, kPlain = 0, kZlib = 1 };

typedef struct {
    unsigned char* data;
    size_t size;
} Bytes;

static const char* fileName = "";

static void Fail(const char* what) {
    fprintf(stderr, "StateTool: %s: %s\n", fileName, what);
    exit(1);
}

static uint32_t U32(const unsigned char* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
static uint64_t U64(const unsigned char* p) {
    return U32(p) | (uint64_t)U32(p + 4) << 32;
}
static void PutU32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = (unsigned char)(v >> (8 * i));
}
static void PutU64(unsigned char* p, uint64_t v) {
    PutU32(p, (uint32_t)v);
    PutU32(p + 4, (uint32_t)(v >> 32));
}

static Bytes ReadAll(const char* name) {
    FILE* file = fopen(name, "rb");
    if (!file)
        Fail("cannot open");
    Bytes bytes = {NULL, 0};
    size_t capacity = 0;
    for (;;) {
        if (bytes.size == capacity) {
            capacity = capacity ? capacity * 2 : 65536;
            bytes.data = realloc(bytes.data, capacity);
            if (!bytes.data)
                Fail("out of memory");
        }
        size_t got = fread(bytes.data + bytes.size, 1, capacity - bytes.size, file);
        if (got == 0)
            break;
        bytes.size += got;
    }
    if (ferror(file))
        Fail("cannot read");
    fclose(file);
    return bytes;
}

static void WriteAll(const char* name, const unsigned char* data, size_t size) {
    FILE* file = fopen(name, "wb");
    if (!file || fwrite(data, 1, size, file) != size || fclose(file) != 0) {
        fileName = name;
        Fail("cannot write");
    }
}

/* The chunk (or RetroArch block) with this id among those in [at, end): where its header is. */
static size_t FindChunk(const Bytes* b, size_t at, size_t end, const char* id, size_t padTo) {
    while (at + 8 <= end) {
        size_t length = U32(b->data + at + 4);
        if (length > end - at - 8)
            Fail("a chunk runs past its end");
        if (memcmp(b->data + at, id, 4) == 0)
            return at;
        at += 8 + (length + padTo - 1) / padTo * padTo;
    }
    fprintf(stderr, "StateTool: %s: no \"%.3s\" chunk\n", fileName, id);
    exit(1);
}

/* RZIP: "#RZIPv\x01#", the chunk size (u32), the total size (u64), then each chunk's packed
 * size (u32) and its zlib stream. */
static const unsigned char kRzip[8] = {'#', 'R', 'Z', 'I', 'P', 'v', 1, '#'};

static Bytes Unrzip(const Bytes* file) {
    if (file->size < 20)
        Fail("too short for RZIP");
    uint32_t chunkSize = U32(file->data + 8);
    uint64_t total = U64(file->data + 12);
    if (chunkSize == 0 || total > (1u << 28))
        Fail("an RZIP header of no sense");
    Bytes out = {malloc(total ? total : 1), 0};
    size_t at = 20;
    while (out.size < total) {
        if (at + 4 > file->size)
            Fail("RZIP data cut short");
        uLongf packed = U32(file->data + at), length = total - out.size;
        if (packed > file->size - at - 4)
            Fail("an RZIP chunk runs past the end");
        if (uncompress(out.data + out.size, &length, file->data + at + 4, packed) != Z_OK ||
            length == 0 || length > chunkSize)
            Fail("an RZIP chunk does not unpack");
        out.size += length;
        at += 4 + packed;
    }
    return out;
}

static Bytes Rzip(const Bytes* plain) {
    const uint32_t chunkSize = 128 * 1024;
    Bytes out = {malloc(20 + plain->size * 2 + 1024), 20};
    memcpy(out.data, kRzip, 8);
    PutU32(out.data + 8, chunkSize);
    PutU64(out.data + 12, plain->size);
    for (size_t at = 0; at < plain->size; at += chunkSize) {
        uLong length = plain->size - at < chunkSize ? plain->size - at : chunkSize;
        uLongf packed = compressBound(length);
        if (compress2(out.data + out.size + 4, &packed, plain->data + at, length, 6) != Z_OK)
            Fail("cannot pack RZIP");
        PutU32(out.data + out.size, (uint32_t)packed);
        out.size += 4 + packed;
    }
    return out;
}

/* A chunk one level inside the NST chunk, and one inside that: where their headers are. */
typedef struct {
    size_t parent, child;
} Place;

static Place Locate(const Bytes* image, size_t nst, size_t nstEnd, const char* parent,
                    const char* child) {
    Place at;
    at.parent = FindChunk(image, nst + 8, nstEnd, parent, 1);
    at.child =
        FindChunk(image, at.parent + 8, at.parent + 8 + U32(image->data + at.parent + 4), child, 1);
    return at;
}

/* Where the RAM sits in a state, its container unpacked. */
typedef struct {
    Bytes image; /* the file, or the RASTATE inside its RZIP */
    int rzip;
    size_t mem;           /* the MEM block's header, or SIZE_MAX for a plain Nestopia state */
    size_t nst, cpu, ram; /* chunk headers */
} State;

static State Open(const Bytes* file) {
    State s = {*file, 0, SIZE_MAX, 0, 0, 0};
    if (file->size >= 8 && memcmp(file->data, kRzip, 8) == 0) {
        s.image = Unrzip(file);
        s.rzip = 1;
    }
    size_t end = s.image.size;
    if (s.image.size >= 8 && memcmp(s.image.data, "RASTATE", 7) == 0) {
        if (s.image.data[7] != 1)
            Fail("a RASTATE version other than 1");
        s.mem = FindChunk(&s.image, 8, s.image.size, "MEM ", 8);
        s.nst = s.mem + 8;
        end = s.nst + U32(s.image.data + s.mem + 4);
    }
    if (end - s.nst < 8 || memcmp(s.image.data + s.nst, "NST\x1a", 4) != 0)
        Fail("no Nestopia state (NST\\x1a) where one should be");
    size_t nstEnd = s.nst + 8 + U32(s.image.data + s.nst + 4);
    if (nstEnd > end)
        Fail("the NST chunk runs past its end");
    Place ram = Locate(&s.image, s.nst, nstEnd, "CPU", "RAM");
    s.cpu = ram.parent;
    s.ram = ram.child;
    return s;
}

static int RamFlag(const State* s) {
    if (U32(s->image.data + s->ram + 4) < 1)
        Fail("an empty RAM chunk");
    return s->image.data[s->ram + 8];
}

static void ReadRam(const State* s, unsigned char* ram) {
    const unsigned char* data = s->image.data + s->ram + 9;
    uLongf length = kRamSize;
    uint32_t size = U32(s->image.data + s->ram + 4) - 1;
    switch (RamFlag(s)) {
    case kPlain:
        if (size != kRamSize)
            Fail("a plain RAM chunk of other than 2048 bytes");
        memcpy(ram, data, kRamSize);
        break;
    case kZlib:
        if (uncompress(ram, &length, data, size) != Z_OK || length != kRamSize)
            Fail("a packed RAM chunk that does not unpack to 2048 bytes");
        break;
    default:
        Fail("a RAM chunk flag other than 0 and 1");
    }
}

/* A Nestopia state (at nst) with a chunk's data replaced by a flag and bytes, the lengths
 * around it put right. */
static Bytes WithChunk(const Bytes* image, size_t nst, Place at, int flag,
                       const unsigned char* data, size_t size) {
    size_t old = U32(image->data + at.child + 4);
    size_t after = at.child + 8 + old;
    Bytes out = {malloc(image->size - old + 1 + size), image->size - old + 1 + size};
    memcpy(out.data, image->data, at.child + 8);
    out.data[at.child + 8] = (unsigned char)flag;
    memcpy(out.data + at.child + 9, data, size);
    memcpy(out.data + at.child + 9 + size, image->data + after, image->size - after);
    long delta = (long)(1 + size) - (long)old;
    PutU32(out.data + at.child + 4, (uint32_t)(1 + size));
    PutU32(out.data + at.parent + 4, (uint32_t)((long)U32(image->data + at.parent + 4) + delta));
    PutU32(out.data + nst + 4, (uint32_t)((long)U32(image->data + nst + 4) + delta));
    return out;
}

/* Nestopia's packing of a chunk's bytes: zlib at its best, kept only if it comes out at least
 * one byte shorter. Gives the packed size, or 0. */
static size_t Pack(const unsigned char* data, size_t length, unsigned char* packed) {
    uLongf size = length - 1;
    if (length < 2 || compress2(packed, &size, data, length, Z_BEST_COMPRESSION) != Z_OK)
        return 0;
    return size;
}

/* The edits the editor's round-trip test makes on every state: each turtle's weapon and
 * amount, and Leonardo's and Donatello's health recharged to full (128). */
static void Edit(unsigned char* ram) {
    static const unsigned char weapons[4] = {4, 3, 1, 0}, amounts[4] = {1, 99, 0, 64};
    static const int recharge[4] = {1, 0, 0, 1};
    for (int i = 0; i < 4; ++i) {
        ram[0x73 + i] = weapons[i];
        ram[0xA8 + i] = amounts[i];
        if (recharge[i])
            ram[0x77 + i] = 128;
    }
}

int main(int argc, char** argv) {
    if (argc != 4 && !(argc == 3 && strcmp(argv[1], "info") == 0)) {
        fprintf(stderr, "usage: StateTool info STATE | StateTool ram|pack|edit STATE OUT\n");
        return 2;
    }
    fileName = argv[2];
    Bytes file = ReadAll(argv[2]);
    State state = Open(&file);
    unsigned char ram[kRamSize];
    ReadRam(&state, ram);

    if (strcmp(argv[1], "info") == 0) {
        printf("%s%s, RAM chunk %s\n", state.rzip ? "RZIP around " : "",
               state.mem != SIZE_MAX ? "RASTATE around a Nestopia state" : "a Nestopia state",
               RamFlag(&state) == kPlain ? "plain (flag 0)" : "zlib-packed (flag 1)");
    } else if (strcmp(argv[1], "ram") == 0) {
        WriteAll(argv[3], ram, kRamSize);
    } else if (strcmp(argv[1], "pack") == 0) {
        if (state.mem != SIZE_MAX)
            Fail("not a plain Nestopia state");
        /* The chunks that Nestopia's savers write with Compress() in a state of our program. */
        static const char* const packed[][2] = {
            {"CPU", "RAM"}, {"PPU", "PAL"}, {"PPU", "OAM"}, {"PPU", "NMT"}};
        Bytes image = file;
        for (size_t i = 0; i < sizeof packed / sizeof packed[0]; ++i) {
            Place at = Locate(&image, 0, image.size, packed[i][0], packed[i][1]);
            size_t length = U32(image.data + at.child + 4);
            const unsigned char* data = image.data + at.child + 8;
            if (length < 1 || data[0] != kPlain)
                Fail("a chunk to pack that is not plain");
            unsigned char* buffer = malloc(length);
            size_t size = Pack(data + 1, length - 1, buffer);
            if (size)
                image = WithChunk(&image, 0, at, kZlib, buffer, size);
            free(buffer);
        }
        WriteAll(argv[3], image.data, image.size);
    } else if (strcmp(argv[1], "edit") == 0) {
        Edit(ram);
        Bytes out = state.image;
        if (RamFlag(&state) == kPlain) {
            memcpy(out.data + state.ram + 9, ram, kRamSize); /* in place, as the editor does */
        } else {
            if (state.mem != SIZE_MAX)
                Fail("resizing a RAM chunk inside a RetroArch state is not done here");
            unsigned char packed[kRamSize];
            size_t size = Pack(ram, kRamSize, packed);
            Place at = {state.cpu, state.ram};
            out = size ? WithChunk(&state.image, state.nst, at, kZlib, packed, size)
                       : WithChunk(&state.image, state.nst, at, kPlain, ram, kRamSize);
        }
        if (state.rzip)
            out = Rzip(&out);
        WriteAll(argv[2], out.data, out.size);
        WriteAll(argv[3], ram, kRamSize);
    } else {
        fprintf(stderr, "StateTool: no command \"%s\"\n", argv[1]);
        return 2;
    }
    return 0;
}
