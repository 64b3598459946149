#pragma once
// Raising a format's error about one file, for the readers that refuse at many places.
#include <string>

namespace shellforge {

// fail("problem") throws Error(fileName, "problem"): "The file X is not a usable ... save state:
// problem". The name must outlive it.
template <typename Error> class Problem {
public:
    explicit Problem(const std::string& fileName) : fileName_(fileName) {}
    [[noreturn]] void operator()(const std::string& problem) const {
        throw Error(fileName_, problem);
    }

private:
    const std::string& fileName_;
};

} // namespace shellforge
