#include "savestate/FileTypes.h"

#include <cctype>

namespace shellforge {
namespace {

// Calls f with each space-separated pattern until f returns true; says whether one did.
template <typename F> bool AnyPattern(std::string_view patterns, F f) {
    while (!patterns.empty()) {
        const std::size_t end = patterns.find(' ');
        if (f(patterns.substr(0, end)))
            return true;
        patterns = end == std::string_view::npos ? std::string_view{} : patterns.substr(end + 1);
    }
    return false;
}

bool Matches(std::string_view pattern, std::string_view extension) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '*' && i + 1 == pattern.size())
            return true;
        if (i >= extension.size())
            return false;
        const bool digit = std::isdigit(static_cast<unsigned char>(extension[i])) != 0;
        if (pattern[i] == '#' ? !digit : pattern[i] != extension[i])
            return false;
    }
    return pattern.size() == extension.size();
}

// "rs*" as ".rs*", "fc#" as ".fc0 to .fc9".
std::string ShownExtensions(const FileType& type) {
    std::string shown;
    AnyPattern(type.extensions, [&shown](std::string_view pattern) {
        if (!shown.empty())
            shown += ", ";
        const std::size_t digit = pattern.find('#');
        if (digit == std::string_view::npos) {
            shown.append(".").append(pattern);
        } else {
            std::string first(pattern), last(pattern);
            first[digit] = '0';
            last[digit] = '9';
            shown += "." + first + " to ." + last;
        }
        return false;
    });
    return shown;
}

} // namespace

const FileType* FileTypeAt(int filterIndex) {
    for (const FileType& type : kFileTypes)
        if (type.filterIndex == filterIndex)
            return &type;
    return nullptr;
}

std::optional<int> FileTypeOf(std::string_view fileName, std::span<const FileType> types) {
    // Only the name itself counts, not a dot in a folder's name.
    const std::size_t folder = fileName.find_last_of("\\/");
    if (folder != std::string_view::npos)
        fileName.remove_prefix(folder + 1);
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    std::string extension(fileName.substr(dot + 1));
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const FileType& type : types)
        if (AnyPattern(type.extensions, [&](std::string_view p) { return Matches(p, extension); }))
            return type.filterIndex;
    return std::nullopt;
}

std::string FileTypeFilter() {
    std::string filter;
    for (const FileType& type : kFileTypes) {
        if (!filter.empty())
            filter += '|';
        filter.append(type.name).append("|").append(type.filter);
    }
    return filter;
}

std::string UnknownFileTypeMessage(const std::string& fileName, std::span<const FileType> types) {
    std::string message = "Shellforge cannot tell from its last extension which kind of save "
                          "state this is: " +
                          fileName + "\r\nIt knows:";
    for (const FileType& type : types)
        message.append("\r\n")
            .append(type.name)
            .append(" (")
            .append(ShownExtensions(type))
            .append(")");
    return message + "\r\nTo open the file anyway, use Load and pick its type";
}

} // namespace shellforge
