#include "TestPlatform.h"
#include "Wine.h"

#include "base/Utf8.h"

#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

namespace shellforge::test {
namespace fs = std::filesystem;

// A folder of its own, new: Wine hands out the same few process IDs again and again, and a folder
// that an earlier test process left behind (with a read-only file in it, say) must not be reused.
fs::path MakeTempDir() {
    static unsigned counter = 0;
    const std::string prefix = "shellforge-" + std::to_string(GetCurrentProcessId()) + "-" +
                               std::to_string(GetTickCount64()) + "-";
    for (int tries = 0; tries < 1000; ++tries) {
        const fs::path dir = fs::temp_directory_path() / (prefix + std::to_string(++counter));
        if (fs::create_directory(dir))
            return dir;
    }
    throw std::runtime_error("no new temporary folder");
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

// Under Wine the tests already run as an ordinary user (see scripts/lib/wine-run); on Windows the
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

// Starts a Linux program from drive Z:, as Wine lets a Windows program do. Wine gives no
// exit code for it, so the caller looks at what it did.
void StartLinuxProgram(const std::wstring& program, const std::wstring& arguments) {
    std::wstring command = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &info))
        throw std::runtime_error("cannot start " + Narrow(program));
    WaitForSingleObject(info.hProcess, 30000);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
}

std::wstring Quoted(const std::string& text) {
    return L"\"" + Widen(text) + L"\"";
}

// The file that a name finally leads to, as Windows resolves it.
std::wstring FinalPath(const fs::path& name) {
    const HANDLE file = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return L"";
    std::wstring path(32768, L'\0');
    path.resize(GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()),
                                          FILE_NAME_NORMALIZED));
    CloseHandle(file);
    return path;
}

} // namespace

bool MakeSymbolicLink(const fs::path& link, const fs::path& target) {
    if (UnderWine()) {
        // Only the folder exists yet, so only it has a Linux name.
        const std::string name = UnixPath(link.parent_path()) + "/" + Utf8(link.filename());
        StartLinuxProgram(L"Z:\\bin\\ln", L"-s " + Quoted(UnixPath(target)) + L" " + Quoted(name));
        for (int i = 0; i < 100 && !fs::exists(link); ++i)
            Sleep(50);
        return fs::exists(link);
    }
    // Windows lets an ordinary user make one only in developer mode.
    return CreateSymbolicLinkW(link.c_str(), target.c_str(),
                               SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
}

// Wine shows a Linux link as the file it names, but resolves it in the final path.
bool IsSymbolicLink(const fs::path& link) {
    if (UnderWine())
        return FinalPath(link) != FinalPath(link.parent_path()) + L"\\" + link.filename().wstring();
    return fs::is_symlink(link);
}

// Wine reaches Linux's /dev/full through drive Z:; Windows has no such device.
std::string FullDevicePath() {
    return UnderWine() ? "Z:\\dev\\full" : "";
}

namespace {

// Starts one of the test's helper programs, which lie beside it.
PROCESS_INFORMATION StartBeside(const wchar_t* program, const std::wstring& arguments) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const fs::path path = fs::path(self).parent_path() / program;
    std::wstring command = L"\"" + path.wstring() + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // Seen once under Wine on a loaded machine: a process start that fails and works when
    // tried again. A few tries keep that from failing a test about something else.
    DWORD error = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt)
            Sleep(200);
        if (CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                           nullptr, &startup, &info))
            return info;
        error = GetLastError();
    }
    throw std::runtime_error("cannot start " + Narrow(program) + ": error " +
                             std::to_string(error));
}

} // namespace

bool OtherProcessSaves(const std::string& fileName, const std::vector<std::uint8_t>& bytes) {
    const fs::path source = fs::temp_directory_path() /
                            ("shellforge-save-" + std::to_string(GetCurrentProcessId()) + ".bin");
    std::ofstream(source, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    const PROCESS_INFORMATION info = StartBeside(
        L"WriteState.exe", L"\"" + Widen(fileName) + L"\" \"" + source.wstring() + L"\"");
    WaitForSingleObject(info.hProcess, 30000);
    DWORD code = 1;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
    fs::remove(source);
    if (code != 0 && code != 3)
        throw std::runtime_error("WriteState.exe failed: " + std::to_string(code));
    return code == 0;
}

struct OtherProcessSavingLater::Process {
    PROCESS_INFORMATION info{};
    HANDLE opened = nullptr;
    std::filesystem::path source;
};

OtherProcessSavingLater::OtherProcessSavingLater(const std::string& fileName,
                                                 const std::vector<std::uint8_t>& bytes,
                                                 std::chrono::milliseconds later)
    : process_(std::make_unique<Process>()) {
    static unsigned writers = 0;
    const std::wstring event = L"ShellforgeSave-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                               std::to_wstring(++writers);
    process_->source = fs::temp_directory_path() / (event + L".bin");
    std::ofstream(process_->source, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    process_->opened = CreateEventW(nullptr, TRUE, FALSE, (event + L"-opened").c_str());
    process_->info = StartBeside(L"WriteState.exe",
                                 L"\"" + Widen(fileName) + L"\" \"" + process_->source.wstring() +
                                     L"\" " + event + L" " + std::to_wstring(later.count()));
    const HANDLE waits[] = {process_->opened, process_->info.hProcess};
    opened_ = WaitForMultipleObjects(2, waits, FALSE, 30000) == WAIT_OBJECT_0;
}

OtherProcessSavingLater::~OtherProcessSavingLater() {
    WaitForSingleObject(process_->info.hProcess, 30000);
    CloseHandle(process_->info.hProcess);
    CloseHandle(process_->info.hThread);
    CloseHandle(process_->opened);
    std::error_code ignored;
    fs::remove(process_->source, ignored);
}

// Under Wine a Linux program saves, as a native emulator there does: cp writes over the
// existing file, which keeps it the same file; mv renames a new one over it. It says it is done
// through a file of its own.
bool UnboundProgramSaves(const std::string& fileName, const std::vector<std::uint8_t>& bytes,
                         SaveBy how) {
    if (!UnderWine())
        return false;
    const fs::path source = fs::temp_directory_path() /
                            ("shellforge-linux-" + std::to_string(GetCurrentProcessId()) + ".bin");
    const fs::path done = fs::path(source).concat(".done");
    std::ofstream(source, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    const auto quoted = [](const std::string& path) { return L"'" + Widen(path) + L"'"; };
    const std::string target = UnixPath(fs::u8path(fileName));
    const std::wstring save = how == SaveBy::Writing
                                  ? L"cp " + quoted(UnixPath(source)) + L" " + quoted(target)
                                  : L"cp " + quoted(UnixPath(source)) + L" " +
                                        quoted(target + ".new") + L" && mv " +
                                        quoted(target + ".new") + L" " + quoted(target);
    // The marker does not exist yet, so only its folder has a Linux name.
    const std::wstring script =
        save + L" && touch " + quoted(UnixPath(done.parent_path()) + "/" + Utf8(done.filename()));
    StartLinuxProgram(L"Z:\\bin\\sh", L"-c \"" + script + L"\"");
    for (int i = 0; i < 100 && !fs::exists(done); ++i)
        Sleep(50);
    const bool wrote = fs::exists(done);
    std::error_code ignored;
    fs::remove(source, ignored);
    fs::remove(done, ignored);
    return wrote;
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
    // One name per holder: a test may have several at once.
    static unsigned holders = 0;
    const std::wstring event = L"ShellforgeHold-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                               std::to_wstring(++holders);
    process_->ready = CreateEventW(nullptr, TRUE, FALSE, (event + L"-ready").c_str());
    process_->release = CreateEventW(nullptr, TRUE, FALSE, (event + L"-release").c_str());
    process_->info = StartBeside(L"HoldFile.exe", L"\"" + Widen(fileName) + L"\" " + event + L" " +
                                                      std::to_wstring(holdFor.count()));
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
