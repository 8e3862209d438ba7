/*
 * Tests the kernel32 file functions and CKivFile against real files in a fresh folder per test,
 * made in SetUp and removed in TearDown. Checks cover create dispositions, the read-only attribute
 * seen as owner write permission, replacing moves, and CKivFile's attach, open, read, write, seek
 * and close on destruction.
 */
#include <filesystem>
#include <fstream>
#include <random>

#include "OrvaneTest.h"
#include "TestFolder.h"
#include "support/CKivFile.h"

namespace fs = std::filesystem;
using namespace kernel32;

namespace {

class FileTest : public ::testing::Test {
protected:
    void SetUp() override { folder = MakeTestFolder("orvane-file-"); }
    void TearDown() override { RemoveTestFolder(folder); }
    // Gives the UTF-16 form of a path for the W functions.
    std::u16string Wide(const fs::path &p) { return p.u16string(); }

    fs::path folder;
};

TEST_F(FileTest, CreateDispositions) {
    // The é in the name checks that a non-ASCII path reaches the filesystem under the same name.
    const std::u16string path = Wide(folder / u"f\u00e9.bin");
    // OPEN_EXISTING fails while the file is missing; CREATE_NEW then creates it, and fails once it
    // exists.
    EXPECT_EQ(CreateFileW(path.c_str(), FILE_ALL_ACCESS, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
              INVALID_HANDLE_VALUE);
    HANDLE h = CreateFileW(path.c_str(), FILE_ALL_ACCESS, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_TRUE(fs::exists(folder / u"f\u00e9.bin"));
    EXPECT_EQ(CreateFileW(path.c_str(), FILE_ALL_ACCESS, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateFileW(Wide(folder).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE)
        << "a folder is not a file";
    EXPECT_TRUE(DeleteFileW(path.c_str()));
    // A second delete fails because the file is already gone.
    EXPECT_FALSE(DeleteFileW(path.c_str()));
}

TEST_F(FileTest, NormalAttributeClearsReadOnly) {
    const fs::path file = folder / "ro.xml";
    std::ofstream(file) << "x";
    // The file starts without owner write, which FILE_ATTRIBUTE_NORMAL must restore and
    // FILE_ATTRIBUTE_READONLY remove again.
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
    EXPECT_TRUE(SetFileAttributesW(Wide(file).c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_NE(fs::status(file).permissions() & fs::perms::owner_write, fs::perms::none);
    EXPECT_TRUE(SetFileAttributesW(Wide(file).c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::owner_write, fs::perms::none);
    // Cleared again, the file can be deleted (Windows refuses to delete a
    // read-only file): what replacing a file relies on.
    EXPECT_TRUE(SetFileAttributesW(Wide(file).c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(DeleteFileW(Wide(file).c_str()));
    EXPECT_FALSE(SetFileAttributesW(Wide(folder / "missing").c_str(), FILE_ATTRIBUTE_NORMAL));
}

TEST_F(FileTest, MoveReplacesAtomically) {
    std::ofstream(folder / "new") << "new";
    std::ofstream(folder / "old") << "old";
    // Without MOVEFILE_REPLACE_EXISTING the move fails, because the target exists.
    EXPECT_FALSE(MoveFileExW(Wide(folder / "new").c_str(), Wide(folder / "old").c_str(), 0));
    EXPECT_TRUE(MoveFileExW(Wide(folder / "new").c_str(), Wide(folder / "old").c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    std::ifstream in(folder / "old");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "new");
    EXPECT_FALSE(fs::exists(folder / "new"));
}

TEST_F(FileTest, KivFileReadsWritesAndSeeks) {
    const std::u16string path = Wide(folder / "data.bin");
    CKivFile file;
    EXPECT_FALSE(file.Open(FILE_ALL_ACCESS, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr))
        << "nothing attached";
    ASSERT_TRUE(file.Attach(path.c_str()));
    ASSERT_TRUE(file.Open(FILE_ALL_ACCESS, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_TRUE(file.Write("0123456789", 10));
    EXPECT_EQ(file.GetFileSize(), 10);
    EXPECT_TRUE(file.Close());

    // The path is attached again before the file is reopened for reading.
    ASSERT_TRUE(file.Attach(path.c_str()));
    ASSERT_TRUE(file.Open(GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    char buffer[16] = {};
    EXPECT_TRUE(file.Read(buffer, 8));
    EXPECT_EQ(std::string(buffer, 8), "01234567");
    DWORD dwRead = 0;
    // After the first 8 bytes only 2 of the 10 remain, so a read of 8 fails yet reports the 2 it
    // got.
    EXPECT_FALSE(file.Read(buffer, 8, &dwRead)) << "a short read fails";
    EXPECT_EQ(dwRead, 2u);
    // Seeking back to the start lets all 10 bytes be read in one call.
    file.SeekSimple(0, FILE_BEGIN);
    EXPECT_TRUE(file.Read(buffer, 10));
    EXPECT_FALSE(file.Write("x", 1)) << "opened for reading only";
}

TEST_F(FileTest, ClosesOnDestruction) {
    const std::u16string path = Wide(folder / "held.bin");
    {
        // The constructor attaches the path, and the destructor at the closing brace must close
        // the file, so its 3 bytes are on disk when the size is checked.
        CKivFile file(path.c_str());
        ASSERT_TRUE(file.Open(FILE_ALL_ACCESS, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        EXPECT_TRUE(file.Write("abc", 3));
    }
    EXPECT_EQ(fs::file_size(folder / "held.bin"), 3u);
}

}  // namespace
