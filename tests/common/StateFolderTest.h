#pragma once
// A fresh folder holding one save state, for tests that check the file's bytes and that nothing
// else is left in the folder.
#include "TestPlatform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace shellforge::test {

class StateFolderTest : public ::testing::Test {
protected:
    explicit StateFolderTest(std::string fileName) : fileName_(std::move(fileName)) {}

    void SetUp() override { dir_ = MakeTempDir(); }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::permissions(path(), std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(dir_, ignored);
    }

    // Writes the save state and returns its name.
    std::string Create(const std::vector<std::uint8_t>& bytes) const {
        std::ofstream(path(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return Utf8(path());
    }
    // In one read: a byte at a time is slow for the states of tens of megabytes.
    std::vector<std::uint8_t> Contents() const {
        std::ifstream in(path(), std::ios::binary | std::ios::ate);
        if (!in)
            return {};
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
        in.seekg(0).read(reinterpret_cast<char*>(bytes.data()),
                         static_cast<std::streamsize>(bytes.size()));
        return bytes;
    }
    // Every name in the folder.
    std::set<std::string> Folder() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_))
            names.insert(Utf8(entry.path().filename()));
        return names;
    }
    std::filesystem::path path() const { return dir_ / fileName_; }

    std::filesystem::path dir_;

private:
    std::string fileName_;
};

} // namespace shellforge::test
