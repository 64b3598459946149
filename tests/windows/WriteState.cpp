// WriteState <file> <source> [<event name> <milliseconds>]: saves over file what source holds, as
// an emulator saves: opens the existing file for writing without sharing, truncates it and
// writes. Tries once. Given an event, it signals "<name>-opened" once it has the file and
// writes only after the time given. Exits 0 once written, 3 when another program has the file,
// 1 on any other failure.
#include <windows.h>

#include <cwchar>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3 && argc != 5)
        return 2;
    std::ifstream in(argv[2], std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    const HANDLE file = CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION ? 3 : 1;
    if (argc == 5) {
        const HANDLE opened =
            OpenEventW(EVENT_MODIFY_STATE, FALSE, (std::wstring(argv[3]) + L"-opened").c_str());
        if (opened) {
            SetEvent(opened);
            CloseHandle(opened);
        }
        Sleep(std::wcstoul(argv[4], nullptr, 10));
    }
    DWORD written = 0;
    const bool ok =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size();
    CloseHandle(file);
    return ok ? 0 : 1;
}
