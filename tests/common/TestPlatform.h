#pragma once
// What the byte-routine tests need from the platform they run on.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace shellforge::test {

// A fresh folder that an ordinary user may enter. Removed by the caller.
std::filesystem::path MakeTempDir();

// Our file names are UTF-8 on every platform.
inline std::string Utf8(const std::filesystem::path& path) {
    const auto text = path.u8string();
    return {text.begin(), text.end()};
}

// Runs body where file permissions bind, as an ordinary user even when the tests run as root,
// and returns the text of what it threw, or "" when it threw nothing.
std::string ErrorTextAsOrdinaryUser(const std::function<void()>& body);

// Takes away every write permission.
void MakeReadOnly(const std::filesystem::path& file);

// Makes link a symbolic link to target as the file system knows them: under Wine a Linux one,
// which is what a player there makes. False where the system will not let this user make one.
bool MakeSymbolicLink(const std::filesystem::path& link, const std::filesystem::path& target);
// Whether link is still a symbolic link, as MakeSymbolicLink made it.
bool IsSymbolicLink(const std::filesystem::path& link);

// A device whose writes fail, /dev/full, or "" where the platform has none.
std::string FullDevicePath();

// Another process saves bytes over the existing file, as an emulator does: it opens the file for
// writing, truncates it and writes, trying once. False when our hold kept it out.
bool OtherProcessSaves(const std::string& fileName, const std::vector<std::uint8_t>& bytes);

// Another process opens the file to save over it, as OtherProcessSaves does, but writes only
// `later` after the open, as an emulator that takes its time; this object's end waits for it.
class OtherProcessSavingLater {
public:
    OtherProcessSavingLater(const std::string& fileName, const std::vector<std::uint8_t>& bytes,
                            std::chrono::milliseconds later);
    ~OtherProcessSavingLater();
    OtherProcessSavingLater(const OtherProcessSavingLater&) = delete;
    OtherProcessSavingLater& operator=(const OtherProcessSavingLater&) = delete;

    // False when our hold kept it out.
    bool Opened() const { return opened_; }

private:
    struct Process;
    std::unique_ptr<Process> process_;
    bool opened_ = false;
};

// How a program saves: over the file's own bytes, or into a new file renamed over it.
enum class SaveBy { Writing, Renaming };

// A program that our hold does not bind saves over the file, and true once it did: under Wine
// a Linux program (Wine's sharing binds only Wine's own processes), natively any process (a
// lock binds only those that ask for it). False on Windows, where the hold binds every program.
bool UnboundProgramSaves(const std::string& fileName, const std::vector<std::uint8_t>& bytes,
                         SaveBy how);

// Another process that holds the file open exclusively, as a running emulator does,
// until this object dies.
class OtherProcessHolding {
public:
    explicit OtherProcessHolding(const std::string& fileName);
    // Lets go by itself after holdFor, as a virus scanner does, or when this object dies.
    OtherProcessHolding(const std::string& fileName, std::chrono::milliseconds holdFor);
    ~OtherProcessHolding();
    OtherProcessHolding(const OtherProcessHolding&) = delete;
    OtherProcessHolding& operator=(const OtherProcessHolding&) = delete;

private:
    struct Process;
    std::unique_ptr<Process> process_;
};

} // namespace shellforge::test
