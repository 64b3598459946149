#pragma once
// RockNES and NESten: the game's RAM as it is, at a fixed place in the file. The layout follows
// the type the user picked, never the file's content, so any file reads.
#include "savestate/StateImage.h"

namespace shellforge {

extern const StateFormat kRockNESFormat;
extern const StateFormat kNEStenFormat;

} // namespace shellforge
