#pragma once
// The moments of a command's file access that tests look in on: each open of a save state, the
// moment its bytes have been read, the moment before each byte written in place, the moment a
// rewrite lets it go to check it again (where the system cannot replace a held file), the
// moment before a rewrite checks it a last time and replaces it, and the moment before each of
// its renames (the one of the held file, and the fallback's). A test's listener may count them
// or change the file as another program would; nothing listens in the program itself.
#include <functional>
#include <string>
#include <utility>

namespace shellforge {

enum class FileEvent { Open, Read, Write, Released, Replace, Rename };
using FileListener = std::function<void(FileEvent event, const std::string& fileName)>;

// Sets the listener for the whole process, or none, and returns the one before.
FileListener ListenToFiles(FileListener listener);

// Listens for as long as it lives, then listens no more.
class ScopedFileListener {
public:
    explicit ScopedFileListener(FileListener listener) { ListenToFiles(std::move(listener)); }
    ~ScopedFileListener() { ListenToFiles(nullptr); }
    ScopedFileListener(const ScopedFileListener&) = delete;
    ScopedFileListener& operator=(const ScopedFileListener&) = delete;
};

// Called by the file layer at each moment.
void NotifyFile(FileEvent event, const std::string& fileName);

} // namespace shellforge
