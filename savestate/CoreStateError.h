#pragma once
// What is wrong with an emulator core's own state, as a phrase without the file's name. It never
// reaches the user as it is: the format that holds the state (a .nst file, RetroArch's container)
// turns it into its own error, which names the file.
#include <stdexcept>
#include <string>

namespace shellforge {

class CoreStateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the walks through a core's state call at each refusal.
[[noreturn]] inline void Fail(const std::string& problem) {
    throw CoreStateError(problem);
}

} // namespace shellforge
