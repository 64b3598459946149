#pragma once
// Per-monitor DPI where Windows has it (10 1607 and later); the system DPI elsewhere.
// Every figure of our layout is given at 96 DPI and scaled here.
#include <windows.h>

namespace shellforge::win {

inline constexpr int kDesignDpi = 96;

int DpiOf(HWND window);
int SystemMetric(int index, int dpi);
RECT WindowRectForClient(SIZE client, DWORD style, DWORD exStyle, int dpi);
inline int Scale(int value, int dpi) {
    return MulDiv(value, dpi, kDesignDpi);
}

} // namespace shellforge::win
