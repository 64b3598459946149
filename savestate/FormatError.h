#pragma once
// A format's error about one file, and raising it at the many places where a reader refuses.
#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace shellforge {

// The kind of save state as a template argument, so that each format's error is a type of its
// own.
template <std::size_t N> struct StateKind {
    constexpr StateKind(const char (&name)[N]) { std::copy_n(name, N, text); }
    char text[N];
};

// "The file X is not a usable <Kind> save state: problem".
template <StateKind Kind> class EBadState : public std::runtime_error {
public:
    EBadState(const std::string& fileName, const std::string& problem)
        : std::runtime_error("The file " + fileName + " is not a usable " + Kind.text +
                             " save state: " + problem) {}
};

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
