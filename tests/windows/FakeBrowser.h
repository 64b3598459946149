#pragma once
// Waiting while messages are handled, and a browser that writes down what it was asked to open:
// Wine hands http and mailto addresses to a program the prefix names, here a small script.
#include "base/Utf8.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace shellforge::test {

// Why a test that follows a link runs under Wine only: on Windows the shell would open the
// user's real browser and mail program.
inline constexpr char kRealBrowser[] =
    "would open a real browser; only Wine's can be pointed at a script that records the address";

// Waits, handling messages, until done() or the time has passed; says whether done() came true.
inline bool PumpUntil(const std::function<bool()>& done, ULONGLONG milliseconds = 10000) {
    const ULONGLONG deadline = GetTickCount64() + milliseconds;
    while (!done()) {
        if (GetTickCount64() > deadline)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return true;
}

// Points Wine's browser and mail client at a script that writes down each address it gets,
// and puts the previous choice back afterwards.
class FakeBrowser {
public:
    explicit FakeBrowser(const std::filesystem::path& dir) : record_(dir / "opened.txt") {
        using UnixName = char*(CDECL*)(const wchar_t*);
        const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
        if (!unixName)
            return;
        const std::filesystem::path script = dir / "browser.sh";
        std::ofstream(record_, std::ios::binary).flush();
        std::ofstream(script, std::ios::binary)
            << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << UnixPath(unixName, record_) << "'\n";
        const std::wstring command = L"/bin/sh \"" + Widen(UnixPath(unixName, script)) + L"\"";

        if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\WineBrowser", 0, nullptr, 0,
                            KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key_,
                            nullptr) != ERROR_SUCCESS)
            return;
        for (auto& [name, previous] : saved_) {
            previous = Value(name);
            RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                           static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
        }
        usable_ = true;
    }

    ~FakeBrowser() {
        if (!key_)
            return;
        for (const auto& [name, previous] : saved_) {
            if (previous)
                RegSetValueExW(key_, name, 0, REG_SZ,
                               reinterpret_cast<const BYTE*>(previous->c_str()),
                               static_cast<DWORD>((previous->size() + 1) * sizeof(wchar_t)));
            else
                RegDeleteValueW(key_, name);
        }
        RegCloseKey(key_);
    }
    FakeBrowser(const FakeBrowser&) = delete;
    FakeBrowser& operator=(const FakeBrowser&) = delete;

    // False when the prefix could not be set up.
    bool Usable() const { return usable_; }

    // The addresses written down so far, sorted, once there are count of them or 10 s passed.
    std::vector<std::string> WaitForAddresses(std::size_t count) const {
        std::vector<std::string> addresses;
        PumpUntil([&] {
            addresses = Addresses();
            return addresses.size() >= count;
        });
        std::sort(addresses.begin(), addresses.end());
        return addresses;
    }

private:
    static std::string UnixPath(char*(CDECL* unixName)(const wchar_t*),
                                const std::filesystem::path& path) {
        char* name = unixName(path.c_str());
        if (!name)
            return {};
        std::string text = name;
        HeapFree(GetProcessHeap(), 0, name);
        return text;
    }

    std::optional<std::wstring> Value(const wchar_t* name) const {
        wchar_t buffer[1024];
        DWORD size = sizeof buffer;
        if (RegGetValueW(key_, nullptr, name, RRF_RT_REG_SZ, nullptr, buffer, &size) !=
            ERROR_SUCCESS)
            return std::nullopt;
        return std::wstring(buffer);
    }

    // Only whole lines: the script may be half-way through one.
    std::vector<std::string> Addresses() const {
        std::ifstream in(record_, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::vector<std::string> lines;
        std::string all = text.str();
        for (std::size_t start = 0, end; (end = all.find('\n', start)) != std::string::npos;
             start = end + 1)
            lines.push_back(all.substr(start, end - start));
        return lines;
    }

    std::filesystem::path record_;
    HKEY key_ = nullptr;
    std::pair<const wchar_t*, std::optional<std::wstring>> saved_[2] = {{L"Browsers", {}},
                                                                        {L"Mailers", {}}};
    bool usable_ = false;
};

} // namespace shellforge::test
