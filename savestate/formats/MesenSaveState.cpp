#include "savestate/formats/MesenSaveState.h"

#include "savestate/Bytes.h"
#include "savestate/formats/Mesen2State.h"
#include "savestate/formats/MesenState.h"

#include <cstring>
#include <stdexcept>

namespace shellforge {
namespace {

constexpr std::size_t kRamSize = 0x800;

// An old Mesen .mst: nothing in it is packed, so the RAM is edited in place.
class MesenStandaloneState final : public StateImage {
public:
    MesenStandaloneState(std::span<const std::uint8_t> file, const std::string& fileName)
        : file_(file.begin(), file.end()) {
        try {
            ramOffset_ = FindMesenRam(file, MesenHeader::Standalone);
        } catch (const CoreStateError& error) {
            // Mesen crashed on such a state; say what it is rather than where the walk failed.
            if (IsLibretro(file))
                throw EBadMesenSaveState(fileName,
                                         "it is a state of RetroArch's Mesen core, which has no "
                                         "screenshot, and Mesen itself cannot load it");
            throw EBadMesenSaveState(fileName, error.what());
        }
        if (ramOffset_ > file_.size() || file_.size() - ramOffset_ < kRamSize)
            throw std::logic_error("the Mesen state's RAM lies outside it");
    }

    std::uint8_t Ram(std::int32_t address) const override {
        return file_[ramOffset_ + RamIndex(address)];
    }
    std::optional<std::int64_t> RamFileOffset() const override {
        return static_cast<std::int64_t>(ramOffset_);
    }
    std::vector<std::uint8_t> WithRam(std::span<const RamByte> changes) const override {
        std::vector<std::uint8_t> file = file_;
        for (const RamByte& change : changes)
            file[ramOffset_ + RamIndex(change.address)] = change.value;
        return file;
    }

private:
    static bool IsLibretro(std::span<const std::uint8_t> file) {
        try {
            FindMesenRam(file, MesenHeader::Libretro);
            return true;
        } catch (const CoreStateError&) {
            return false;
        }
    }

    std::vector<std::uint8_t> file_;
    std::size_t ramOffset_ = 0;
};

} // namespace

bool CarriesMesenSaveState(std::span<const std::uint8_t> file) {
    return Begins(file, "MSS") || Begins(file, "MST");
}

std::unique_ptr<StateImage> ParseMesenSaveState(std::span<const std::uint8_t> file,
                                                const std::string& fileName) {
    if (file.size() > kMesenSaveStateMaxFileSize)
        throw EBadMesenSaveState(fileName, "it is " + std::to_string(file.size()) +
                                               " bytes long, larger than any save state");
    if (Begins(file, "MSS"))
        return ParseMesen2State(file, fileName);
    if (Begins(file, "MST"))
        return std::make_unique<MesenStandaloneState>(file, fileName);
    throw EBadMesenSaveState(
        fileName,
        "it begins with neither MSS, as Mesen 2's states do, nor MST, as the old Mesen's do");
}

} // namespace shellforge
