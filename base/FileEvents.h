#pragma once
// The moments of a command's file access that tests look in on: each open of a save state, the
// moment its bytes have been read, the moment a rewrite lets it go to check it again (where the
// system cannot replace a held file), and the moment before a rewrite replaces it. A test's
// listener may count them or change the file as another program would; nothing listens in the
// program itself.
#include <functional>
#include <string>

namespace shellforge {

enum class FileEvent { Open, Read, Released, Replace };
using FileListener = std::function<void(FileEvent event, const std::string& fileName)>;

// Sets the listener for the whole process, or none, and returns the one before.
FileListener ListenToFiles(FileListener listener);

// Called by the file layer at each moment.
void NotifyFile(FileEvent event, const std::string& fileName);

} // namespace shellforge
