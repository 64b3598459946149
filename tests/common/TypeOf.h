#pragma once
// The tests open a state as the editor does: under the type the user picks.
#include "savestate/FileTypes.h"

#include <stdexcept>

namespace shellforge::test {

// The first type of the open dialog whose format this is.
inline const FileType& TypeOf(const StateFormat& format) {
    for (const FileType& type : kFileTypes)
        if (type.format == &format)
            return type;
    throw std::logic_error("no type reads this format");
}

} // namespace shellforge::test
