/* Preloaded into Nestopia UE under Xvfb: SDL reports a refresh rate of 0 Hz there, and Nestopia
 * divides by it at start-up. A display that says 0 is given 60 Hz, the NES's own rate. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>

/* SDL2's SDL_DisplayMode, declared here so that no SDL headers are needed. */
typedef struct {
    uint32_t format;
    int w;
    int h;
    int refresh_rate;
    void* driverdata;
} SDL_DisplayMode;

typedef int (*GetMode)(int, SDL_DisplayMode*);

static int WithRefreshRate(const char* name, int display, SDL_DisplayMode* mode) {
    GetMode real = (GetMode)dlsym(RTLD_NEXT, name);
    int result = real ? real(display, mode) : -1;
    if (result == 0 && mode->refresh_rate == 0)
        mode->refresh_rate = 60;
    return result;
}

int SDL_GetCurrentDisplayMode(int display, SDL_DisplayMode* mode) {
    return WithRefreshRate("SDL_GetCurrentDisplayMode", display, mode);
}

int SDL_GetDesktopDisplayMode(int display, SDL_DisplayMode* mode) {
    return WithRefreshRate("SDL_GetDesktopDisplayMode", display, mode);
}
