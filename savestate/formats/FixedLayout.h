#pragma once
// RockNES and NESten: the game's RAM as it is, at a fixed place in the file. The layout follows
// the type the user picked, never the file's content, so any file long enough parses.
#include "savestate/StateImage.h"

#include <string>

namespace shellforge {

extern const StateFormat kRockNESFormat;
extern const StateFormat kNEStenFormat;

// Why the layout does not take a file that a type with a signature reads: at its offsets, that
// file holds something else. "The file X is not a usable NESten save state: ...".
std::string NotALayoutState(const StateFormat& layout, const std::string& fileName);

} // namespace shellforge
