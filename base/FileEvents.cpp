#include "base/FileEvents.h"

#include <utility>

namespace shellforge {
namespace {

// The one seam of the file layer, so that commands need not carry a listener through.
FileListener& Listener() {
    static FileListener listener;
    return listener;
}

} // namespace

FileListener ListenToFiles(FileListener listener) {
    return std::exchange(Listener(), std::move(listener));
}

void NotifyFile(FileEvent event, const std::string& fileName) {
    // A copy: the listener may set another while it runs.
    if (const FileListener listener = Listener())
        listener(event, fileName);
}

} // namespace shellforge
