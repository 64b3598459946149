/* The few parts of the libretro API that CoreRun uses; values and layouts as in libretro.h. */
#pragma once

#include <stdarg.h>
#include <stdbool.h>
#include <stddef.h>

/* CoreRun refuses any core whose retro_api_version returns something else. */
#define RETRO_API_VERSION 1
/* Memory id passed to retro_get_memory_data and retro_get_memory_size; CoreRun requires 2048 bytes
   there. */
#define RETRO_MEMORY_SYSTEM_RAM 2

#define RETRO_ENVIRONMENT_GET_CAN_DUPE 3
#define RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY 9
#define RETRO_ENVIRONMENT_SET_PIXEL_FORMAT 10
#define RETRO_ENVIRONMENT_GET_VARIABLE 15
#define RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE 17
#define RETRO_ENVIRONMENT_GET_LOG_INTERFACE 27
#define RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY 31

/* Levels rise in severity, so Log's test against RETRO_LOG_WARN drops DEBUG and INFO unless
   verbose output is asked for. */
enum retro_log_level { RETRO_LOG_DEBUG = 0, RETRO_LOG_INFO, RETRO_LOG_WARN, RETRO_LOG_ERROR };

typedef void (*retro_log_printf_t)(enum retro_log_level level, const char* fmt, ...);
/* Filled by the frontend when the core asks for RETRO_ENVIRONMENT_GET_LOG_INTERFACE; the core then
   logs through it. */
struct retro_log_callback {
    retro_log_printf_t log;
};

/* Field order matters: CoreRun initialises it positionally with path, no data, size 0 and no meta,
   then sets data and size from the program file. */
struct retro_game_info {
    const char* path;
    const void* data;
    size_t size;
    const char* meta;
};

/* Returns whether the command was handled; CoreRun's Environment returns false for any command it
   does not know. */
typedef bool (*retro_environment_t)(unsigned cmd, void* data);
typedef void (*retro_video_refresh_t)(const void* data, unsigned width, unsigned height,
                                      size_t pitch);
typedef void (*retro_audio_sample_t)(short left, short right);
/* Returns the number of frames taken; CoreRun's SampleBatch takes all of them. */
typedef size_t (*retro_audio_sample_batch_t)(const short* data, size_t frames);
typedef void (*retro_input_poll_t)(void);
typedef short (*retro_input_state_t)(unsigned port, unsigned device, unsigned index, unsigned id);

/* The core's functions, looked up with dlsym: declared here only for their types. */
unsigned retro_api_version(void);
void retro_set_environment(retro_environment_t);
void retro_set_video_refresh(retro_video_refresh_t);
void retro_set_audio_sample(retro_audio_sample_t);
void retro_set_audio_sample_batch(retro_audio_sample_batch_t);
void retro_set_input_poll(retro_input_poll_t);
void retro_set_input_state(retro_input_state_t);
void retro_init(void);
void retro_deinit(void);
bool retro_load_game(const struct retro_game_info* game);
void retro_unload_game(void);
void retro_run(void);
size_t retro_serialize_size(void);
/* CoreRun sizes the buffer from retro_serialize_size and treats a size of 0 as a failure. */
bool retro_serialize(void* data, size_t size);
bool retro_unserialize(const void* data, size_t size);
/* May return null; CoreRun checks for null and for the size before copying. */
void* retro_get_memory_data(unsigned id);
size_t retro_get_memory_size(unsigned id);
