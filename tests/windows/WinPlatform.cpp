#include "TestPlatform.h"
#include "Wine.h"

#include "base/Utf8.h"

#include <windows.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace shellforge::test {
namespace fs = std::filesystem;

fs::path MakeTempDir() {
    static unsigned counter = 0;
    const fs::path dir =
        fs::temp_directory_path() /
        ("shellforge-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter));
    fs::create_directories(dir);
    return dir;
}

bool UnderWine() {
    static const bool wine =
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine;
}

int DesktopDpi() {
    if (UnderWine()) {
        const char* dpi = std::getenv("SHELLFORGE_TEST_DPI");
        return dpi ? std::atoi(dpi) : 96;
    }
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

// Under Wine the tests already run as an ordinary user (see scripts/wine-run); on Windows the
// read-only attribute binds administrators too.
std::string ErrorTextAsOrdinaryUser(const std::function<void()>& body) {
    try {
        body();
        return "";
    } catch (const std::exception& e) {
        return e.what();
    }
}

void MakeReadOnly(const fs::path& file) {
    fs::permissions(file, fs::perms::owner_read);
}

namespace {

// Under Wine, a Linux path for a Windows one, from Wine's own kernel32.
std::string UnixPath(const fs::path& path) {
    using Convert = char*(CDECL*)(LPCWSTR);
    const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* unix = convert ? convert(path.c_str()) : nullptr;
    if (!unix)
        throw std::runtime_error("no Linux path for " + path.string());
    std::string text(unix);
    HeapFree(GetProcessHeap(), 0, unix);
    return text;
}

// Runs a Linux program from drive Z:, as Wine lets a Windows program do, and returns its exit
// code.
DWORD RunLinuxProgram(const std::wstring& program, const std::wstring& arguments) {
    std::wstring command = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &info))
        throw std::runtime_error("cannot start " + Narrow(program));
    WaitForSingleObject(info.hProcess, 30000);
    DWORD code = 1;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
    return code;
}

std::wstring Quoted(const std::string& text) {
    return L"\"" + Widen(text) + L"\"";
}

} // namespace

bool MakeSymbolicLink(const fs::path& link, const fs::path& target) {
    if (UnderWine())
        return RunLinuxProgram(L"Z:\\bin\\ln", L"-s " + Quoted(UnixPath(target)) + L" " +
                                                   Quoted(UnixPath(link))) == 0;
    // Windows lets an ordinary user make one only in developer mode.
    return CreateSymbolicLinkW(link.c_str(), target.c_str(),
                               SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
}

bool IsSymbolicLink(const fs::path& link) {
    if (UnderWine())
        return RunLinuxProgram(L"Z:\\usr\\bin\\test", L"-L " + Quoted(UnixPath(link))) == 0;
    return fs::is_symlink(link);
}

// Wine reaches Linux's /dev/full through drive Z:; Windows has no such device.
std::string FullDevicePath() {
    return UnderWine() ? "Z:\\dev\\full" : "";
}

struct OtherProcessHolding::Process {
    PROCESS_INFORMATION info{};
    HANDLE ready = nullptr;
    HANDLE release = nullptr;
};

OtherProcessHolding::OtherProcessHolding(const std::string& fileName)
    : OtherProcessHolding(fileName, std::chrono::minutes(1)) {}

OtherProcessHolding::OtherProcessHolding(const std::string& fileName,
                                         std::chrono::milliseconds holdFor)
    : process_(std::make_unique<Process>()) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const fs::path holder = fs::path(self).parent_path() / "HoldFile.exe";
    const std::wstring event = L"ShellforgeHold-" + std::to_wstring(GetCurrentProcessId());
    process_->ready = CreateEventW(nullptr, TRUE, FALSE, (event + L"-ready").c_str());
    process_->release = CreateEventW(nullptr, TRUE, FALSE, (event + L"-release").c_str());
    std::wstring command = L"\"" + holder.wstring() + L"\" \"" + Widen(fileName) + L"\" " + event +
                           L" " + std::to_wstring(holdFor.count());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Seen once under Wine on a loaded machine: a process start that fails and works when
    // tried again. A few tries keep that from failing a test about something else.
    bool started = false;
    DWORD error = 0;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        if (attempt)
            Sleep(200);
        started = CreateProcessW(holder.c_str(), command.data(), nullptr, nullptr, FALSE, 0,
                                 nullptr, nullptr, &startup, &process_->info);
        error = started ? 0 : GetLastError();
    }
    if (!started)
        throw std::runtime_error("cannot start HoldFile.exe: error " + std::to_string(error));
    const HANDLE waits[] = {process_->ready, process_->info.hProcess};
    if (WaitForMultipleObjects(2, waits, FALSE, 30000) != WAIT_OBJECT_0)
        throw std::runtime_error("HoldFile.exe did not open the file");
}

OtherProcessHolding::~OtherProcessHolding() {
    SetEvent(process_->release);
    WaitForSingleObject(process_->info.hProcess, 30000);
    CloseHandle(process_->info.hProcess);
    CloseHandle(process_->info.hThread);
    CloseHandle(process_->ready);
    CloseHandle(process_->release);
}

} // namespace shellforge::test
