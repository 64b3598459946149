// StartupTimer <window class> <program>: starts the program, waits until it shows a top-level
// window of that class, prints how long that took and the process's memory, then closes it.
// Timed from outside, so the program under test is the one that ships.
#include "win/Handles.h"

#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <cwctype>
#include <iterator>
#include <iostream>
#include <string>
#include <vector>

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

// The file names of the DLLs the process has loaded, in lower case and sorted; the .exe itself
// and ntdll, which every process has, are left out.
std::vector<std::wstring> LoadedDlls(HANDLE process) {
    std::vector<HMODULE> modules(512);
    DWORD needed = 0;
    if (!EnumProcessModules(process, modules.data(),
                            static_cast<DWORD>(modules.size() * sizeof(HMODULE)), &needed))
        return {};
    modules.resize(std::min<std::size_t>(modules.size(), needed / sizeof(HMODULE)));
    std::vector<std::wstring> names;
    for (std::size_t i = 1; i < modules.size(); ++i) {
        wchar_t name[MAX_PATH];
        if (!GetModuleBaseNameW(process, modules[i], name, MAX_PATH))
            continue;
        std::wstring text = name;
        for (auto& c : text)
            c = static_cast<wchar_t>(std::towlower(c));
        if (text != L"ntdll.dll")
            names.push_back(text);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// DLL names are plain ASCII.
void PrintDlls(const char* label, const std::vector<std::wstring>& names) {
    std::cout << label;
    for (const auto& name : names)
        std::cout << ' ' << std::string(name.begin(), name.end());
    std::cout << '\n';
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
    // As the window first shows; what start-up goes on to load after it comes next.
    const std::vector<std::wstring> atShow = LoadedDlls(process.get());

    // Memory once the program has painted and waits for input, as a user first sees it.
    WaitForInputIdle(process.get(), 5000);
    // The committed figure is PeakPagefileUsage: Wine leaves PrivateUsage at 0.
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(process.get(), &memory, sizeof memory);

    const std::vector<std::wstring> atIdle = LoadedDlls(process.get());
    std::vector<std::wstring> later;
    std::set_difference(atIdle.begin(), atIdle.end(), atShow.begin(), atShow.end(),
                        std::back_inserter(later));

    PostMessageW(window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process.get(), 10000) != WAIT_OBJECT_0) {
        std::wcerr << argv[2] << L" did not close within 10 s\n";
        TerminateProcess(process.get(), 1);
        return 1;
    }
    std::cout << "startup_ms " << Milliseconds(start, shown) << " peak_working_set_kib "
              << memory.PeakWorkingSetSize / 1024 << " peak_pagefile_kib "
              << memory.PeakPagefileUsage / 1024 << "\n";
    PrintDlls("dlls_at_show", atShow);
    PrintDlls("dlls_after_show", later);
    return 0;
}
