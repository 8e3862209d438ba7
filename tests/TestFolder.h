// A fresh folder per test: named after the test with a random part, so that
// runs of other builds on the machine keep out, and removed with all it
// holds (read-only entries included) when the test ends.
#ifndef ORVANE_TEST_TESTFOLDER_H
#define ORVANE_TEST_TESTFOLDER_H

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

// Makes the running test's folder in base; prefix starts its name.
inline std::filesystem::path MakeTestFolder(const std::string &prefix,
                                            const std::filesystem::path &base = std::filesystem::temp_directory_path()) {
    // The "/" of a parameterised test's name would make a nested folder.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    const std::filesystem::path folder =
        base / (prefix + std::to_string(std::random_device{}()) + "-" + name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

inline void RemoveTestFolder(const std::filesystem::path &folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const auto &entry : fs::recursive_directory_iterator(folder, ec))
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(folder, ec);
}

#endif
