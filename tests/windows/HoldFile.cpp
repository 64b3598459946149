// HoldFile <file> <event name>: opens the file exclusively, signals "<name>-ready", and keeps it
// open until "<name>-release" is signalled (or a minute passes).
#include "base/ExclusiveFile.h"
#include "base/Utf8.h"

#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3)
        return 2;
    const std::wstring name = argv[2];
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, (name + L"-ready").c_str());
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, (name + L"-release").c_str());
    try {
        shellforge::ExclusiveFile held(shellforge::Narrow(argv[1]),
                                       shellforge::ExclusiveFile::Access::Read);
        SetEvent(ready);
        WaitForSingleObject(release, 60000);
    } catch (...) {
        return 1;
    }
    CloseHandle(ready);
    CloseHandle(release);
    return 0;
}
