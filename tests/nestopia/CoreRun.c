/* A frontend of the fewest parts for a libretro core: no picture, no sound, no input. It runs
 * our test program, then saves the core's state, or loads a given state, and writes the 2 KiB
 * of RAM the core then reports.
 *   CoreRun CORE PROGRAM save STATE_OUT RAM_OUT
 *   CoreRun CORE PROGRAM load STATE_IN RAM_OUT */
#include "Libretro.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kRamSize = 2048, kFramesBeforeSave = 10 };

static const char* systemDirectory = ".";

static void Log(enum retro_log_level level, const char* fmt, ...) {
    if (level < RETRO_LOG_WARN && !getenv("SHELLFORGE_CORE_VERBOSE"))
        return;
    va_list args;
    va_start(args, fmt);
    vfprintf(stderr, fmt, args);
    va_end(args);
}

static bool Environment(unsigned cmd, void* data) {
    switch (cmd) {
    case RETRO_ENVIRONMENT_GET_LOG_INTERFACE:
        ((struct retro_log_callback*)data)->log = Log;
        return true;
    case RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY:
    case RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY:
        *(const char**)data = systemDirectory;
        return true;
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
        return true; /* nothing is drawn, so any format will do */
    case RETRO_ENVIRONMENT_GET_CAN_DUPE:
        *(bool*)data = true;
        return true;
    case RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE:
        *(bool*)data = false;
        return true;
    default:
        return false; /* no options set: the core keeps its defaults */
    }
}

static void Video(const void* data, unsigned width, unsigned height, size_t pitch) {
    (void)data, (void)width, (void)height, (void)pitch;
}
static void Sample(short left, short right) {
    (void)left, (void)right;
}
static size_t SampleBatch(const short* data, size_t frames) {
    return (void)data, frames;
}
static void Poll(void) {}
static short Input(unsigned port, unsigned device, unsigned index, unsigned id) {
    return (void)port, (void)device, (void)index, (void)id, 0;
}

static void Fail(const char* what, const char* name) {
    fprintf(stderr, "CoreRun: %s%s%s\n", what, name ? ": " : "", name ? name : "");
    exit(1);
}

static unsigned char* ReadFile(const char* name, size_t* size) {
    FILE* file = fopen(name, "rb");
    if (!file)
        Fail("cannot open", name);
    fseek(file, 0, SEEK_END);
    long length = ftell(file);
    rewind(file);
    unsigned char* bytes = malloc(length > 0 ? (size_t)length : 1);
    if (!bytes || length < 0 || fread(bytes, 1, (size_t)length, file) != (size_t)length)
        Fail("cannot read", name);
    fclose(file);
    *size = (size_t)length;
    return bytes;
}

static void WriteFile(const char* name, const void* bytes, size_t size) {
    FILE* file = fopen(name, "wb");
    if (!file || fwrite(bytes, 1, size, file) != size || fclose(file) != 0)
        Fail("cannot write", name);
}

/* Looks a core function up by its name, so that a misspelt one cannot pass unnoticed. */
#define CORE_FUNCTION(name) __typeof__(name)* name = Symbol(core, #name)
static void* Symbol(void* core, const char* name) {
    void* symbol = dlsym(core, name);
    if (!symbol)
        Fail("the core lacks", name);
    return symbol;
}

int main(int argc, char** argv) {
    if (argc != 6 || (strcmp(argv[3], "save") != 0 && strcmp(argv[3], "load") != 0)) {
        fprintf(stderr, "usage: CoreRun CORE PROGRAM save|load STATE RAM_OUT\n");
        return 2;
    }
    const int saving = strcmp(argv[3], "save") == 0;
    void* core = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!core)
        Fail("cannot load the core", dlerror());

    CORE_FUNCTION(retro_api_version);
    CORE_FUNCTION(retro_set_environment);
    CORE_FUNCTION(retro_set_video_refresh);
    CORE_FUNCTION(retro_set_audio_sample);
    CORE_FUNCTION(retro_set_audio_sample_batch);
    CORE_FUNCTION(retro_set_input_poll);
    CORE_FUNCTION(retro_set_input_state);
    CORE_FUNCTION(retro_init);
    CORE_FUNCTION(retro_deinit);
    CORE_FUNCTION(retro_load_game);
    CORE_FUNCTION(retro_unload_game);
    CORE_FUNCTION(retro_run);
    CORE_FUNCTION(retro_serialize_size);
    CORE_FUNCTION(retro_serialize);
    CORE_FUNCTION(retro_unserialize);
    CORE_FUNCTION(retro_get_memory_data);
    CORE_FUNCTION(retro_get_memory_size);

    if (retro_api_version() != RETRO_API_VERSION)
        Fail("the core has another API version", argv[1]);
    retro_set_environment(Environment);
    retro_set_video_refresh(Video);
    retro_set_audio_sample(Sample);
    retro_set_audio_sample_batch(SampleBatch);
    retro_set_input_poll(Poll);
    retro_set_input_state(Input);
    retro_init();

    struct retro_game_info game = {argv[2], NULL, 0, NULL};
    unsigned char* program = ReadFile(argv[2], &game.size);
    game.data = program;
    if (!retro_load_game(&game))
        Fail("the core refused the program", argv[2]);

    /* Our program fills RAM within its first frame and then leaves it alone. */
    for (int frame = 0; frame < kFramesBeforeSave; ++frame)
        retro_run();

    if (saving) {
        size_t size = retro_serialize_size();
        unsigned char* state = malloc(size ? size : 1);
        if (!state || !size || !retro_serialize(state, size))
            Fail("the core did not save its state", NULL);
        WriteFile(argv[4], state, size);
        free(state);
    } else {
        size_t size;
        unsigned char* state = ReadFile(argv[4], &size);
        if (!retro_unserialize(state, size))
            Fail("the core refused the state", argv[4]);
        free(state);
    }

    /* Read straight after the load, before a frame runs, as the emulators' own loads do. */
    const unsigned char* ram = retro_get_memory_data(RETRO_MEMORY_SYSTEM_RAM);
    if (!ram || retro_get_memory_size(RETRO_MEMORY_SYSTEM_RAM) != kRamSize)
        Fail("the core reports no 2 KiB of system RAM", NULL);
    WriteFile(argv[5], ram, kRamSize);

    retro_unload_game();
    retro_deinit();
    free(program);
    dlclose(core);
    return 0;
}
