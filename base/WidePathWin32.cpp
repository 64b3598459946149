#include "base/WidePath.h"

#include "base/LongPath.h"
#include "base/Utf8.h"

#include <windows.h>

namespace shellforge {

std::wstring PathOf(const std::string& fileName) {
    const std::wstring path = Widen(fileName);
    return path.size() >= MAX_PATH ? ExtendedLengthPath(path) : path;
}

} // namespace shellforge
