// StartupTimer <window class> <program>: starts the program, waits until it shows a top-level
// window of that class, prints how long that took and the process's memory, then closes it.
// Timed from outside, so the program under test is the one that ships.
#include "win/Handles.h"

#include <windows.h>

#include <psapi.h>

#include <iostream>
#include <string>

namespace {

// A visible window of the class that belongs to the process. The same class may also name
// hidden windows (Shellforge's About box), so every window of the class is looked at.
HWND ShownWindow(const wchar_t* className, DWORD processId) {
    for (HWND window = FindWindowExW(nullptr, nullptr, className, nullptr); window;
         window = FindWindowExW(nullptr, window, className, nullptr)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == processId && IsWindowVisible(window))
            return window;
    }
    return nullptr;
}

double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) * 1000.0 /
           static_cast<double>(frequency.QuadPart);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::wcerr << L"usage: StartupTimer <window class> <program>\n";
        return 2;
    }
    const wchar_t* className = argv[1];
    std::wstring command = L"\"" + std::wstring(argv[2]) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};

    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    if (!CreateProcessW(argv[2], command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info)) {
        std::wcerr << L"cannot start " << argv[2] << L" (error " << GetLastError() << L")\n";
        return 1;
    }
    const shellforge::win::UniqueKernelHandle process(info.hProcess);
    const shellforge::win::UniqueKernelHandle thread(info.hThread);

    HWND window = nullptr;
    LARGE_INTEGER shown = start;
    // The wait on the process is the 1 ms poll, and notices a program that ends too soon.
    while (!(window = ShownWindow(className, info.dwProcessId))) {
        if (WaitForSingleObject(process.get(), 1) == WAIT_OBJECT_0) {
            std::wcerr << argv[2] << L" ended without showing a " << className << L" window\n";
            return 1;
        }
        QueryPerformanceCounter(&shown);
        if (Milliseconds(start, shown) > 60000) {
            std::wcerr << argv[2] << L" showed no " << className << L" window in 60 s\n";
            TerminateProcess(process.get(), 1);
            return 1;
        }
    }
    QueryPerformanceCounter(&shown);

    // Memory once the program has painted and waits for input, as a user first sees it.
    WaitForInputIdle(process.get(), 5000);
    // The committed figure is PeakPagefileUsage: Wine leaves PrivateUsage at 0.
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(process.get(), &memory, sizeof memory);

    PostMessageW(window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process.get(), 10000) != WAIT_OBJECT_0) {
        std::wcerr << argv[2] << L" did not close within 10 s\n";
        TerminateProcess(process.get(), 1);
        return 1;
    }
    std::cout << "startup_ms " << Milliseconds(start, shown) << " peak_working_set_kib "
              << memory.PeakWorkingSetSize / 1024 << " peak_pagefile_kib "
              << memory.PeakPagefileUsage / 1024 << "\n";
    return 0;
}
