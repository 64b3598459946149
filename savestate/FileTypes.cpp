/*
 * Matches file names against each FileType's extension patterns, builds the open dialog's filter
 * and the message for an unknown name, and picks a type for a file from its bytes. FileTypeOf
 * strips the folder, then for each pattern takes as many trailing extensions as the pattern has
 * parts and compares them with Matches. FileTypeByContent tries three rounds in order: types whose
 * format parses the file, then types whose signature check accepts it, then the type named by the
 * extension alone. It throws when none fits.
 */
#include "savestate/FileTypes.h"

#include <algorithm>
#include <cctype>
#include <exception>

namespace shellforge {
namespace {

// Calls f with each space-separated pattern until f returns true; says whether one did.
template <typename F> bool AnyPattern(std::string_view patterns, F f) {
    while (!patterns.empty()) {
        const std::size_t end = patterns.find(' ');
        if (f(patterns.substr(0, end)))
            return true;
        // With no space left, end is npos, so substr took the whole rest and patterns is emptied
        // to end the loop: "fc# fcs" calls f with "fc#" and then "fcs".
        patterns = end == std::string_view::npos ? std::string_view{} : patterns.substr(end + 1);
    }
    return false;
}

bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

bool IsDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), IsDigit);
}

bool Matches(std::string_view pattern, std::string_view extension) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // "#*" takes any run of digits, none included: "state#*" matches "state" and "state12",
        // but not "state1a".
        if (pattern.substr(i) == "#*")
            return IsDigits(extension.substr(std::min(i, extension.size())));
        // A trailing "*" accepts any rest, even none: "rs*" matches "rs" and "rs1".
        if (pattern[i] == '*' && i + 1 == pattern.size())
            return true;
        if (i >= extension.size())
            return false;
        if (pattern[i] == '#' ? !IsDigit(extension[i]) : pattern[i] != extension[i])
            return false;
    }
    // Without a wildcard the lengths must agree: "fc#" refuses "fc12".
    return pattern.size() == extension.size();
}

// The name's last extensions, as many as the pattern has parts, in lower case: "state.auto" for
// "Game.State.auto" and a two-part pattern. Nothing when the name has fewer.
std::optional<std::string> LastExtensions(std::string_view name, std::string_view pattern) {
    // dot starts past the end, and each round finds the dot before the last one found. For
    // "Game.State.auto" and "state.auto" (two parts), dot becomes 10, then 4, giving "state.auto".
    std::size_t dot = name.size();
    for (std::size_t parts = std::count(pattern.begin(), pattern.end(), '.') + 1; parts > 0;
         --parts) {
        // A dot already at position 0 leaves nothing before it to search, and dot - 1 would wrap
        // around.
        if (dot == 0)
            return std::nullopt;
        dot = name.rfind('.', dot - 1);
        if (dot == std::string_view::npos)
            return std::nullopt;
    }
    std::string extensions(name.substr(dot + 1));
    for (char& c : extensions)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extensions;
}

// "rs*" as ".rs*", "fc#" as ".fc0 to .fc9", "state#*" as ".state with or without a number".
std::string ShownExtensions(const FileType& type) {
    std::string shown;
    AnyPattern(type.extensions, [&shown](std::string_view pattern) {
        if (!shown.empty())
            shown += ", ";
        const std::size_t digit = pattern.find('#');
        if (pattern.ends_with("#*")) {
            pattern.remove_suffix(2);
            shown.append(".").append(pattern).append(" with or without a number");
        } else if (digit == std::string_view::npos) {
            shown.append(".").append(pattern);
        } else {
            // The "#" is replaced by each end of its range: "fc#" is shown as ".fc0 to .fc9".
            std::string first(pattern), last(pattern);
            first[digit] = '0';
            last[digit] = '9';
            shown += "." + first + " to ." + last;
        }
        // Returning false makes AnyPattern visit every pattern.
        return false;
    });
    return shown;
}

// Whether a Load under the format would show this file: it parses, and holds the whole RAM.
bool Reads(const StateFormat& format, std::span<const std::uint8_t> file,
           const std::string& fileName) {
    try {
        const auto image =
            format.parse(file.first(std::min(file.size(), format.maxFileSize + 1)), fileName);
        // Reading the first and last RAM addresses checks that the image holds the whole RAM; if
        // either throws, the catch below counts the file as not read.
        image->Ram(0);
        image->Ram(kNesRamSize - 1);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// A fixed layout reads any file long enough, so only the user's pick makes a file one.
bool HasSignature(const FileType& type) {
    return type.format->carriesSignature != nullptr;
}

// Among the types with a signature that take the file, the one that its name's extension picks,
// else the first in the dialog's order.
template <typename Takes>
const FileType* Pick(std::optional<int> named, std::span<const FileType> types, Takes takes) {
    // The named type wins as soon as it is seen, and first keeps the earliest match for when it is
    // not. An empty named never equals an index, so first is what comes back.
    const FileType* first = nullptr;
    for (const FileType& type : types) {
        if (!HasSignature(type) || !takes(type))
            continue;
        if (named == type.filterIndex)
            return &type;
        if (!first)
            first = &type;
    }
    return first;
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
    // "C:\\a.b\\Game" becomes "Game", which has no extension.
    if (folder != std::string_view::npos)
        fileName.remove_prefix(folder + 1);
    // Types are tried in the dialog's order; the first one with a matching pattern wins.
    for (const FileType& type : types)
        if (AnyPattern(type.extensions, [&](std::string_view pattern) {
                const auto extensions = LastExtensions(fileName, pattern);
                return extensions && Matches(pattern, *extensions);
            }))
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

std::size_t LargestStateFile(std::span<const FileType> types) {
    std::size_t largest = 0;
    for (const FileType& type : types)
        largest = std::max(largest, type.format->maxFileSize);
    return largest;
}

std::vector<const FileType*> OtherTypesReading(std::span<const std::uint8_t> file,
                                               const FileType& picked, const std::string& fileName,
                                               std::span<const FileType> types) {
    std::vector<const FileType*> others;
    for (const FileType& type : types)
        if (&type != &picked && type.format != picked.format && HasSignature(type) &&
            Reads(*type.format, file, fileName))
            others.push_back(&type);
    return others;
}

const FileType& FileTypeByContent(std::span<const std::uint8_t> file, const std::string& fileName,
                                  std::span<const FileType> types) {
    const std::optional<int> named = FileTypeOf(fileName, types);
    // Round one: the types whose format fully reads the file.
    if (const FileType* reading = Pick(named, types, [&](const FileType& type) {
            return Reads(*type.format, file, fileName);
        }))
        return *reading;
    // Round two: Pick has already dropped the types with a null carriesSignature, so this call is
    // never made through a null pointer.
    if (const FileType* carried = Pick(named, types, [&](const FileType& type) {
            return type.format->carriesSignature(file);
        }))
        return *carried;
    // Round three goes by the extension alone, signature or not; this is where RockNES and NESten
    // files land.
    for (const FileType& type : types)
        if (named == type.filterIndex)
            return type;
    throw std::runtime_error(UnknownFileTypeMessage(fileName, types));
}

std::string WithTypesToOpenAs(const std::string& refusal, std::span<const FileType* const> types) {
    if (types.empty())
        return refusal;
    std::string message = refusal + ". Open it as ";
    for (std::size_t i = 0; i < types.size(); ++i)
        message.append(i == 0 ? "" : i + 1 == types.size() ? " or " : ", ").append(types[i]->name);
    return message;
}

} // namespace shellforge
