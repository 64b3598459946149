/* Reads what the round trip checks from a Mednafen save state, gzip or plain, without the
 * editor's code: "ram STATE OUT" writes the 2 KiB of NES RAM (variable "RAM" of section "CPU"),
 * "unpack STATE OUT" the whole unpacked state. gzread passes a plain file through as it is, the
 * way Mednafen itself opens states. */
#include <zlib.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* kMaxState caps the unpacked state at 64 << 20 = 67108864 bytes, and kRamSize is the 2048 bytes
   the RAM variable must hold. */
enum { kMaxState = 64 << 20, kRamSize = 2048 };

/* Reports a problem with a named file on stderr and ends the program with status 1, so callers
   never go on after it. */
static void Fail(const char* file, const char* problem) {
    fprintf(stderr, "mednafen-ram: %s: %s\n", file, problem);
    exit(1);
}

/* Reads four bytes as a little-endian number whatever the host's order: 01 00 00 00 gives 1, 00 01
   00 00 gives 256. */
static uint32_t Le32(const unsigned char* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* A failed open, a short write or a failed close each end the program through Fail. */
static void Write(const char* path, const unsigned char* data, size_t size) {
    FILE* out = fopen(path, "wb");
    if (!out || fwrite(data, 1, size, out) != size || fclose(out) != 0)
        Fail(path, "cannot write it");
}

int main(int argc, char** argv) {
    /* Bad usage exits with 2, apart from the 1 that Fail gives for a bad state. */
    if (argc != 4 || (strcmp(argv[1], "ram") != 0 && strcmp(argv[1], "unpack") != 0)) {
        fprintf(stderr, "usage: mednafen-ram ram|unpack STATE OUT\n");
        return 2;
    }
    const char* name = argv[2];
    gzFile in = gzopen(name, "rb");
    if (!in)
        Fail(name, "cannot open it");
    unsigned char* state = malloc(kMaxState);
    if (!state)
        Fail(name, "out of memory");
    size_t size = 0;
    int got;
    /* Each call asks only for the room still left, so size can reach kMaxState but never pass it;
       gzread returns 0 at the end and a negative number on an error. */
    while ((got = gzread(in, state + size, (unsigned)(kMaxState - size))) > 0)
        size += (size_t)got;
    int error = Z_OK;
    /* The stream's error state is checked as well as got, so an error that gzerror reports still
       stops the run even when the last gzread returned 0. */
    gzerror(in, &error);
    if (got < 0 || error != Z_OK)
        Fail(name, "its gzip data is cut short or damaged");
    /* A buffer filled to its last byte cannot be told from a longer state, so it is refused. */
    if (size == kMaxState)
        Fail(name, "it unpacks to more than any state");
    gzclose(in);

    /* Unpack mode writes the bytes as read, with no header check. */
    if (strcmp(argv[1], "unpack") == 0) {
        Write(argv[3], state, size);
        return 0;
    }
    if (size < 32 || memcmp(state, "MDFNSVST", 8) != 0)
        Fail(name, "no MDFNSVST header");
    /* The header's length field at offset 20 bounds the sections; its top bit set marks big-endian
       data, which this reader does not take. */
    const uint32_t length = Le32(state + 20);
    if (length & 0x80000000u)
        Fail(name, "big-endian data");
    if (length < 32 || length > size)
        Fail(name, "its length field does not fit the data");
    /* Sections start after the 32-byte header and a block of (number at 24) × (number at 28) × 3
       bytes; with 2 and 5 there the first section stands at 32 + 30 = 62, and 64-bit arithmetic
       keeps the product from wrapping. */
    uint64_t at = 32 + (uint64_t)Le32(state + 24) * Le32(state + 28) * 3;
    const unsigned char* ram = NULL;
    /* A section is a 32-byte name, a 4-byte size at offset 32, then its variables. */
    while (at < length) {
        if (length - at < 36)
            Fail(name, "cut inside a section header");
        const unsigned char* section = state + at;
        const uint32_t sectionSize = Le32(section + 32);
        at += 36;
        if (sectionSize > length - at)
            Fail(name, "a section runs past the end");
        const uint64_t end = at + sectionSize;
        /* strncmp stops at the name's first NUL, so "CPU" padded with zeros matches. */
        const int cpu = strncmp((const char*)section, "CPU", 32) == 0;
        while (cpu && at < end) {
            /* A variable is a 1-byte name length, the name, a 4-byte size, then its data. */
            const unsigned nameSize = state[at];
            if (end - at < 1u + nameSize + 4u)
                Fail(name, "cut inside a variable header");
            const unsigned char* variable = state + at + 1;
            const uint32_t variableSize = Le32(variable + nameSize);
            at += 1 + nameSize + 4;
            if (variableSize > end - at)
                Fail(name, "a variable runs past its section");
            if (nameSize == 3 && memcmp(variable, "RAM", 3) == 0) {
                if (ram || variableSize != kRamSize)
                    Fail(name, "a second RAM, or one not of 2048 bytes");
                ram = state + at;
            }
            at += variableSize;
        }
        /* In a CPU section the loop already stands at end; any other section is skipped whole
           here. */
        at = end;
    }
    if (!ram)
        Fail(name, "no RAM in a section CPU");
    Write(argv[3], ram, kRamSize);
    free(state);
    return 0;
}
