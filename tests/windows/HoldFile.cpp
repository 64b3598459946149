// HoldFile <file> <event name> [milliseconds]: opens the file exclusively, signals
// "<name>-ready", and keeps it open until "<name>-release" is signalled or the time (a minute
// unless given) has passed.
#include "base/ExclusiveFile.h"
#include "base/Utf8.h"

#include <windows.h>

#include <cwchar>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3 && argc != 4)
        return 2;
    const std::wstring name = argv[2];
    const DWORD holdFor = argc == 4 ? std::wcstoul(argv[3], nullptr, 10) : 60000;
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, (name + L"-ready").c_str());
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, (name + L"-release").c_str());
    try {
        shellforge::ExclusiveFile held(shellforge::Narrow(argv[1]),
                                       shellforge::ExclusiveFile::Access::Read);
        SetEvent(ready);
        WaitForSingleObject(release, holdFor);
    } catch (...) {
        return 1;
    }
    CloseHandle(ready);
    CloseHandle(release);
    return 0;
}
