#if !defined(_WIN32)
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "CaseNames.h"
#include "StorageTest.h"
#include "UnderWine.h"
#include "support/Edition.h"
#include "support/Kernel32.h"

namespace storage_test {
namespace {

using casenames::operator<<;

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr const char *kWriteFailed = "CKivXml::SaveFile CKivFile Write FAILED";

std::string PlainSaveFailed(const std::u16string &target) {
    return "CKivXml::SaveFile xmlSaveFormatFile FAILED FileName=" + U8(target.c_str());
}
std::string CreateFailed(const std::u16string &target) {
    return "CKivXml::SaveFile CreateFile FAILED FileName=" + U8(target.c_str());
}

enum Mode { kPlain, kCompressed, kEncrypted, kBoth };

struct ModeCase {
    const char *name;
    Mode mode;
    BOOL bCompression;
    BOOL bEncryption;
};

const ModeCase kModes[] = {
    {"Plain", kPlain, FALSE, FALSE},
    {"Compressed", kCompressed, TRUE, FALSE},
    {"Encrypted", kEncrypted, FALSE, TRUE},
    {"CompressedAndEncrypted", kBoth, TRUE, TRUE},
};

class SaveModeTest : public StorageTest, public ::testing::WithParamInterface<ModeCase> {};

// Every mode writes the documented layout, in a folder and under a name
// beyond ASCII, and the file loads again into the same document.
TEST_P(SaveModeTest, WritesTheDocumentedLayoutAndLoadsAgain) {
    const std::string name = "d\u00f6ssier-\u4e2d/c\u00f8nfig-\u00e9.xml";
    fs::create_directories(File(name).parent_path());
    Saved(name, GetParam().bCompression, GetParam().bEncryption);
    EXPECT_THAT(log.errors(), IsEmpty());

    const std::string file = ReadBytes(File(name));
    const std::string text = kText;
    const uint32_t n = static_cast<uint32_t>(text.size());
    const std::string payload = file.size() >= 36 ? file.substr(36) : "";
    const uint32_t k = static_cast<uint32_t>(payload.size());
    KeyOf key(File(name).filename().u16string());
    switch (GetParam().mode) {
        case kPlain:
            EXPECT_EQ(file, text);
            break;
        case kCompressed: {
            Header expected;
            expected.compressed = 1, expected.compressedSize = k, expected.probeSize = k;
            EXPECT_EQ(HeaderOf(file), expected);
            EXPECT_EQ(Gunzip(payload), text);
            break;
        }
        case kEncrypted: {
            Header expected;
            expected.encrypted = 1, expected.cipherSize = n + 28, expected.plainSize = n;
            EXPECT_EQ(HeaderOf(file), expected);
            EXPECT_EQ(payload.size(), n + 28);
            EXPECT_EQ(key.Decrypt(payload), text);
            break;
        }
        case kBoth: {
            const std::string gzip = key.Decrypt(payload);
            const uint32_t gz = static_cast<uint32_t>(gzip.size());
            Header expected;
            expected.compressed = 1, expected.encrypted = 1, expected.compressedSize = gz, expected.probeSize = n,
            expected.cipherSize = gz + 28, expected.plainSize = gz;
            EXPECT_EQ(HeaderOf(file), expected);
            EXPECT_EQ(payload.size(), gz + 28);
            EXPECT_EQ(Gunzip(gzip), text);
            break;
        }
    }

    Document again = NewDocument();
    EXPECT_EQ(again->LoadFile(Path(name).c_str()), S_OK);
    EXPECT_THAT(log.errors(), IsEmpty());
    EXPECT_EQ(ContentOf(again.get()).text, text);
    EXPECT_THAT(Listing(File(name).parent_path()), ElementsAre(File(name).filename().u8string()));
}

// After LoadFromText there is no file name: every mode fails, and nothing
// is written, not even in the current folder.
TEST_P(SaveModeTest, NullPathAfterLoadFromTextFails) {
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    Document doc = Load(kText);
    doc->SetCompression(GetParam().bCompression);
    doc->SetEncryption(GetParam().bEncryption);
    log.clear();
    const HRESULT hr = doc->SaveFile(nullptr);
    fs::current_path(before);
    switch (GetParam().mode) {
        case kPlain:
            EXPECT_EQ(hr, E_FAIL);
            EXPECT_THAT(log.errors(), ElementsAre(PlainSaveFailed(u"")));
            break;
        case kCompressed:
            EXPECT_EQ(hr, E_FAIL);
            EXPECT_THAT(log.errors(), IsEmpty());
            break;
        case kEncrypted:
        case kBoth:
            EXPECT_EQ(hr, E_HANDLE);
            EXPECT_THAT(log.errors(), ElementsAre(CreateFailed(u"")));
            break;
    }
    EXPECT_THAT(Listing(), IsEmpty());
}

TEST_P(SaveModeTest, ReadOnlyTargetIsReplaced) {
    WriteBytes(File("ro.xml"), "<old/>");
    fs::permissions(File("ro.xml"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    Saved("ro.xml", GetParam().bCompression, GetParam().bEncryption);
    EXPECT_EQ(Decode(File("ro.xml")).text, kText);
    EXPECT_THAT(Listing(), ElementsAre("ro.xml"));
}

INSTANTIATE_TEST_SUITE_P(Modes, SaveModeTest, ::testing::ValuesIn(kModes),
                         [](const auto &info) { return std::string(info.param.name); });

// A save that cannot complete leaves the previous file byte for byte and no
// new file beside it.
enum Failure { kFileSizeLimit, kFolderVanished, kTargetIsFolder, kFolderIsFile, kNameTooLong, kPathTooLong, kLinkLoop };

struct FailureCase {
    const char *name;
    Failure failure;
};

class SaveFailureTest : public StorageTest, public ::testing::WithParamInterface<std::tuple<ModeCase, FailureCase>> {
protected:
    Mode mode() const { return std::get<0>(GetParam()).mode; }
    Failure failure() const { return std::get<1>(GetParam()).failure; }

    HRESULT ExpectedResult() const {
        if (mode() == kPlain || mode() == kCompressed || failure() == kFileSizeLimit) return E_FAIL;
        return E_HANDLE;
    }
    // How KivXmlGetLastError's reason ends: the system's words for the
    // failure (on Windows only that there is a reason).
    std::string ExpectedReasonEnd() const {
#if defined(_WIN32)
        return "";
#else
        switch (failure()) {
            case kFileSizeLimit: return std::strerror(EFBIG);
            case kFolderVanished: return std::strerror(ENOENT);
            case kTargetIsFolder: return "' is a folder";
            case kFolderIsFile: return std::strerror(ENOTDIR);
            case kNameTooLong:
            case kPathTooLong: return std::strerror(ENAMETOOLONG);
            case kLinkLoop: return std::strerror(ELOOP);
        }
        return "";
#endif
    }
    bool HasExpectedReason(IKivXml *doc) const {
        const std::string reason = LastError(doc).text;
        const std::string end = ExpectedReasonEnd();
        return reason != "<null>" && reason.size() >= end.size() &&
               reason.compare(reason.size() - end.size(), end.size(), end) == 0;
    }
    std::vector<std::string> ExpectedErrors(const std::u16string &target) const {
        if (mode() == kPlain) return {PlainSaveFailed(target)};
        if (mode() == kCompressed) return {};
        if (failure() == kFileSizeLimit) return {kWriteFailed};
        return {CreateFailed(target)};
    }

#if !defined(_WIN32)
    // Saves in a child process that may write no more than 40 bytes to any
    // file (enough for a header, not for a payload). The child reports
    // through its exit code whether the result and log were as expected.
    void SaveUnderFileSizeLimit(IKivXml *doc, const std::u16string &target) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {40, 40};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            log.clear();
            const HRESULT hr = doc->SaveFile(target.c_str());
            ::_exit(hr != ExpectedResult()                ? 1
                    : log.errors() != ExpectedErrors(target) ? 2
                    : !HasExpectedReason(doc)                ? 3
                                                             : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: wrong result, 2: wrong log, 3: wrong reason";
    }
#endif
};

TEST_P(SaveFailureTest, LeavesThePreviousFile) {
    const ModeCase &m = std::get<0>(GetParam());
    const std::string old = "<?xml version=\"1.0\"?>\n<old>previous content that must survive</old>\n";
    fs::create_directories(File("dir"));
    WriteBytes(File("dir/a.xml"), old);
    Document doc = NewDocument();
    ASSERT_EQ(doc->LoadFile(Path("dir/a.xml").c_str()), S_OK);
    ASSERT_EQ(doc->LoadFromText(U16(kText).c_str()), S_OK);
    doc->SetCompression(m.bCompression);
    doc->SetEncryption(m.bEncryption);
    log.clear();

    fs::path oldFolder = File("dir");
    std::u16string target = Path("dir/a.xml");
    switch (failure()) {
        case kFileSizeLimit:
#if !defined(_WIN32)
            SaveUnderFileSizeLimit(doc.get(), target);
#endif
            break;
        case kFolderVanished:
            fs::rename(File("dir"), File("moved"));
            oldFolder = File("moved");
            EXPECT_EQ(doc->SaveFile(target.c_str()), ExpectedResult());
            EXPECT_EQ(log.errors(), ExpectedErrors(target));
            EXPECT_TRUE(HasExpectedReason(doc.get())) << LastError(doc.get()).text;
            EXPECT_FALSE(fs::exists(File("dir")));
            break;
        case kTargetIsFolder: {
            // A read-only one: the attribute cleared for the replace comes
            // back when the replace fails. (Windows shows no permissions of
            // folders: a folder is never touched there.)
            const fs::perms readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read;
            fs::create_directories(File("dir/folder.xml"));
            fs::permissions(File("dir/folder.xml"), readOnly);
            target = Path("dir/folder.xml");
            EXPECT_EQ(doc->SaveFile(target.c_str()), ExpectedResult());
            EXPECT_EQ(log.errors(), ExpectedErrors(target));
            EXPECT_TRUE(HasExpectedReason(doc.get())) << LastError(doc.get()).text;
            EXPECT_TRUE(fs::is_directory(File("dir/folder.xml")));
#if !defined(_WIN32)
            EXPECT_EQ(fs::status(File("dir/folder.xml")).permissions(), readOnly);
#endif
            EXPECT_THAT(Listing(File("dir/folder.xml")), IsEmpty());
            break;
        }
        case kLinkLoop:
            fs::create_symlink("loop-b.xml", File("dir/loop-a.xml"));
            fs::create_symlink("loop-a.xml", File("dir/loop-b.xml"));
            target = Path("dir/loop-a.xml");
            EXPECT_EQ(doc->SaveFile(target.c_str()), ExpectedResult());
            EXPECT_EQ(log.errors(), ExpectedErrors(target));
            EXPECT_TRUE(HasExpectedReason(doc.get())) << LastError(doc.get()).text;
            EXPECT_EQ(fs::read_symlink(File("dir/loop-a.xml")), "loop-b.xml");
            EXPECT_EQ(fs::read_symlink(File("dir/loop-b.xml")), "loop-a.xml");
            break;
        case kFolderIsFile:
        case kNameTooLong:
        case kPathTooLong:
            target = failure() == kFolderIsFile ? Path("dir/a.xml/new.xml")
                     : failure() == kNameTooLong ? Path("dir/" + std::string(300, 'n') + ".xml")
                                                 // The file itself, by a path longer than the system takes.
                                                 : Path("dir/" + TooLongPathPrefix() + "a.xml");
            EXPECT_EQ(doc->SaveFile(target.c_str()), ExpectedResult());
            EXPECT_EQ(log.errors(), ExpectedErrors(target));
            EXPECT_TRUE(HasExpectedReason(doc.get())) << LastError(doc.get()).text;
            break;
    }
    EXPECT_EQ(ReadBytes(oldFolder / "a.xml"), old);
    std::vector<std::string> expected = {"a.xml"};
    if (failure() == kTargetIsFolder) expected.push_back("folder.xml");
    if (failure() == kLinkLoop) expected.insert(expected.end(), {"loop-a.xml", "loop-b.xml"});
    EXPECT_EQ(Listing(oldFolder), expected);
}

const FailureCase kFailures[] = {
    {"FolderVanished", kFolderVanished},
    {"TargetIsFolder", kTargetIsFolder},
    {"FolderIsFile", kFolderIsFile},
    {"NameTooLong", kNameTooLong},
#if !defined(_WIN32)
    // A file size limit for one process (setrlimit in a child) is POSIX's,
    // and so is a fixed limit on the length of a path.
    {"FileSizeLimit", kFileSizeLimit},
    {"PathTooLong", kPathTooLong},
    {"LinkLoop", kLinkLoop},
#endif
};

INSTANTIATE_TEST_SUITE_P(Modes, SaveFailureTest,
                         ::testing::Combine(::testing::ValuesIn(kModes), ::testing::ValuesIn(kFailures)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

#if !defined(_WIN32)
// A save keeps what the file it replaces was set up with: its permission
// bits, owner and group. A read-only file comes back writable by its owner
// (the read-only attribute goes so that Windows replaces the file) and
// otherwise as it was. The other owner and group need root to set up.
struct PermissionCase {
    const char *name;
    mode_t mode;
    bool bOtherOwner;
    mode_t expected;
};

const PermissionCase kPermissionCases[] = {
    {"Private", 0600, false, 0600},
    {"PrivateOtherOwner", 0600, true, 0600},
    {"GroupReadableOtherOwner", 0640, true, 0640},
    {"SetGroupOtherOwner", 02770, true, 02770},
    {"ReadOnly", 0444, false, 0644},
};

constexpr uid_t kOtherUser = 1234;
constexpr gid_t kOtherGroup = 5678;
constexpr uid_t kNobody = 65534;

class SavePermissionTest : public StorageTest,
                           public ::testing::WithParamInterface<std::tuple<ModeCase, PermissionCase>> {};

TEST_P(SavePermissionTest, KeepsModeOwnerAndGroup) {
    const ModeCase &m = std::get<0>(GetParam());
    const PermissionCase &c = std::get<1>(GetParam());
    if (c.bOtherOwner && ::geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
    WriteBytes(File("a.xml"), "<old/>");
    struct stat before;
    // The owner first: a change of owner clears the set-ID bits.
    if (c.bOtherOwner) {
        ASSERT_EQ(::chown(File("a.xml").c_str(), kOtherUser, kOtherGroup), 0);
    }
    ASSERT_EQ(::chmod(File("a.xml").c_str(), c.mode), 0);
    ASSERT_EQ(::stat(File("a.xml").c_str(), &before), 0);

    Saved("a.xml", m.bCompression, m.bEncryption);
    struct stat after;
    ASSERT_EQ(::stat(File("a.xml").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, c.expected);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(Decode(File("a.xml")).text, kText);
    EXPECT_THAT(Listing(), ElementsAre("a.xml"));
}

INSTANTIATE_TEST_SUITE_P(Modes, SavePermissionTest,
                         ::testing::Combine(::testing::ValuesIn(kModes), ::testing::ValuesIn(kPermissionCases)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// Saves doc to target in a child process running as nobody, in no group:
// 0 when the save succeeds, 1 when it fails, 2 when the child cannot become
// nobody, -1 when it ends otherwise.
int SaveAsNobody(IKivXml *doc, const std::u16string &target) {
    const pid_t child = ::fork();
    if (child == 0) {
        const bool bBecameNobody = ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
        ::_exit(!bBecameNobody ? 2 : doc->SaveFile(target.c_str()) == S_OK ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// A saver that may not give the file back to its owner keeps it: the new
// file is the saver's, and the group, which it cannot keep either, loses
// its access. Run as a user that owns nothing here (nobody), in a child.
TEST_F(StorageTest, UnprivilegedSaveOpensTheFileToNobodyNew) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to set up and to become another user";
    fs::create_directories(File("shared"));
    fs::permissions(File("shared"), fs::perms::all);
    WriteBytes(File("shared/a.xml"), "<old/>");
    ASSERT_EQ(::chmod(File("shared/a.xml").c_str(), 0640), 0);
    ASSERT_EQ(::chown(File("shared/a.xml").c_str(), 0, kOtherGroup), 0);
    Document doc = Load(kText);
    ASSERT_EQ(SaveAsNobody(doc.get(), Path("shared/a.xml")), 0) << "1: the save failed, 2: could not become nobody";
    struct stat after;
    ASSERT_EQ(::stat(File("shared/a.xml").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0600u);
    EXPECT_EQ(after.st_uid, kNobody);
    EXPECT_EQ(ReadBytes(File("shared/a.xml")), kText);
}

// A save through a symbolic link replaces the file at the end of the chain,
// with its temporary file beside it; the links stay as they were. A
// dangling link creates its file. An encrypted file takes the key of the
// name passed, so it loads through the link it was saved through.
struct LinkCase {
    const char *name;
    std::vector<std::pair<std::string, std::string>> links;  // link, what it holds
    const char *saved;                                         // the name passed
    const char *file;                                          // the file that changes
    bool bFileExists;
};

const LinkCase kLinkCases[] = {
    {"Relative", {{"conf.d/a.xml", "../shared/a.xml"}}, "conf.d/a.xml", "shared/a.xml", true},
    {"Absolute", {{"conf.d/a.xml", "<folder>/shared/a.xml"}}, "conf.d/a.xml", "shared/a.xml", true},
    {"Chain",
     {{"conf.d/a.xml", "../b.xml"}, {"b.xml", "shared/c.xml"}},
     "conf.d/a.xml",
     "shared/c.xml",
     true},
    {"Dangling", {{"conf.d/a.xml", "../shared/new.xml"}}, "conf.d/a.xml", "shared/new.xml", false},
};

class SaveLinkTest : public StorageTest, public ::testing::WithParamInterface<std::tuple<ModeCase, LinkCase>> {};

TEST_P(SaveLinkTest, ReplacesTheFileTheLinksEndAt) {
    const ModeCase &m = std::get<0>(GetParam());
    const LinkCase &c = std::get<1>(GetParam());
    fs::create_directories(File("conf.d"));
    fs::create_directories(File("shared"));
    if (c.bFileExists) WriteBytes(File(c.file), "<old/>");
    std::vector<fs::path> held;
    for (const auto &link : c.links) {
        std::string to = link.second;
        if (to.rfind("<folder>", 0) == 0) to = folder.string() + to.substr(8);
        fs::create_symlink(to, File(link.first));
        held.push_back(to);
    }

    Saved(c.saved, m.bCompression, m.bEncryption);
    for (size_t i = 0; i < c.links.size(); ++i) {
        EXPECT_TRUE(fs::is_symlink(File(c.links[i].first))) << c.links[i].first;
        EXPECT_EQ(fs::read_symlink(File(c.links[i].first)), held[i]);
    }
    EXPECT_FALSE(fs::is_symlink(File(c.file)));
    EXPECT_EQ(Decode(File(c.saved)).text, kText);
    Document again = NewDocument();
    EXPECT_EQ(again->LoadFile(Path(c.saved).c_str()), S_OK);
    EXPECT_THAT(log.errors(), IsEmpty());
    EXPECT_THAT(Listing(File(c.file).parent_path()), ElementsAre(File(c.file).filename().string()));
    EXPECT_THAT(Listing(File("conf.d")), ElementsAre("a.xml"));
}

INSTANTIATE_TEST_SUITE_P(Modes, SaveLinkTest,
                         ::testing::Combine(::testing::ValuesIn(kModes), ::testing::ValuesIn(kLinkCases)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// Who may open a file is more than its mode: its access ACL and the
// security and user attributes beside it. A save carries them all, takes
// nothing from the folder, leaves the replaced file itself alone, and
// follows in a sticky folder only the links the kernel would follow.
std::optional<std::string> Attribute(const fs::path &file, const char *name) {
    char value[4096];
    const ssize_t n = ::getxattr(file.c_str(), name, value, sizeof value);
    if (n < 0) return std::nullopt;
    return std::string(value, static_cast<size_t>(n));
}

// An ACL as the kernel keeps it: entries of tag, permissions and id.
struct AclEntry {
    uint16_t tag;
    uint16_t perm;
    uint32_t id;
};
enum : uint16_t { kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kMask = 0x10, kOther = 0x20 };
constexpr uint32_t kNoId = 0xFFFFFFFFu;

std::string Acl(std::initializer_list<AclEntry> entries) {
    std::string bytes("\x02\0\0\0", 4);
    for (const AclEntry &e : entries) {
        const unsigned char entry[8] = {static_cast<unsigned char>(e.tag), 0, static_cast<unsigned char>(e.perm), 0,
                                        static_cast<unsigned char>(e.id), static_cast<unsigned char>(e.id >> 8),
                                        static_cast<unsigned char>(e.id >> 16), static_cast<unsigned char>(e.id >> 24)};
        bytes.append(reinterpret_cast<const char *>(entry), sizeof entry);
    }
    return bytes;
}

constexpr uid_t kDaemon = 1;
// u::rw- u:daemon:rw- g::--- m::rw- o::---
const std::string kDaemonAcl =
    Acl({{kUserObj, 6, kNoId}, {kUser, 6, kDaemon}, {kGroupObj, 0, kNoId}, {kMask, 6, kNoId}, {kOther, 0, kNoId}});
// As a folder's default: u::rwx u:nobody:rw- g::r-x m::rwx o::r-x
const std::string kNobodyDefaultAcl =
    Acl({{kUserObj, 7, kNoId}, {kUser, 6, kNobody}, {kGroupObj, 5, kNoId}, {kMask, 7, kNoId}, {kOther, 5, kNoId}});

void Set(const fs::path &file, const char *name, const std::string &value) {
    ASSERT_EQ(::setxattr(file.c_str(), name, value.data(), value.size(), 0), 0) << name << ": " << std::strerror(errno);
}

mode_t ModeOf(const fs::path &file) {
    struct stat st = {};
    ::stat(file.c_str(), &st);
    return st.st_mode & 07777;
}

class SaveSecurityTest : public StorageTest, public ::testing::WithParamInterface<ModeCase> {
protected:
    void SetUp() override {
        StorageTest::SetUp();
        WriteBytes(File("probe"), "");
        if (::setxattr(File("probe").c_str(), "system.posix_acl_access", kDaemonAcl.data(), kDaemonAcl.size(), 0) != 0)
            GTEST_SKIP() << "the test folder's file system keeps no ACLs: " << std::strerror(errno);
        fs::remove(File("probe"));
    }
    HRESULT SaveTo(const std::string &name) {
        Document doc = Load(kText);
        doc->SetCompression(GetParam().bCompression);
        doc->SetEncryption(GetParam().bEncryption);
        return doc->SaveFile(Path(name).c_str());
    }
};

TEST_P(SaveSecurityTest, KeepsTheAclAndExtendedAttributes) {
    WriteBytes(File("a.xml"), "<old/>");
    ASSERT_EQ(::chmod(File("a.xml").c_str(), 0600), 0);
    Set(File("a.xml"), "system.posix_acl_access", kDaemonAcl);
    Set(File("a.xml"), "user.tag", "kept");
    const mode_t before = ModeOf(File("a.xml"));

    ASSERT_EQ(SaveTo("a.xml"), S_OK);
    EXPECT_EQ(Attribute(File("a.xml"), "system.posix_acl_access"), kDaemonAcl);
    EXPECT_EQ(Attribute(File("a.xml"), "user.tag"), "kept");
    EXPECT_EQ(ModeOf(File("a.xml")), before);
    EXPECT_EQ(Decode(File("a.xml")).text, kText);
    EXPECT_THAT(Listing(), ElementsAre("a.xml"));
}

// The folder hands its default ACL to new files, the temporary file among
// them; the replaced file had none, and its replacement has none either.
TEST_P(SaveSecurityTest, TakesNoAclFromTheFolder) {
    fs::create_directories(File("d"));
    WriteBytes(File("d/a.xml"), "<old/>");
    ASSERT_EQ(::chmod(File("d/a.xml").c_str(), 0640), 0);
    Set(File("d"), "system.posix_acl_default", kNobodyDefaultAcl);

    ASSERT_EQ(SaveTo("d/a.xml"), S_OK);
    EXPECT_EQ(Attribute(File("d/a.xml"), "system.posix_acl_access"), std::nullopt);
    EXPECT_EQ(ModeOf(File("d/a.xml")), 0640u);
    EXPECT_EQ(Decode(File("d/a.xml")).text, kText);
}

// A new file is private while it is written, and ends as any file made in
// its folder: the folder's default ACL, or the umask.
TEST_P(SaveSecurityTest, NewFileEndsAsTheFolderMakesFiles) {
    for (const bool bDefaultAcl : {false, true}) {
        const std::string sub = bDefaultAcl ? "acl" : "plain";
        fs::create_directories(File(sub));
        if (bDefaultAcl) Set(File(sub), "system.posix_acl_default", kNobodyDefaultAcl);
        const int fd = ::open(File(sub + "/reference").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0666);
        ASSERT_GE(fd, 0);
        ::close(fd);

        ASSERT_EQ(SaveTo(sub + "/new.xml"), S_OK);
        EXPECT_EQ(ModeOf(File(sub + "/new.xml")), ModeOf(File(sub + "/reference"))) << sub;
        EXPECT_EQ(Attribute(File(sub + "/new.xml"), "system.posix_acl_access"),
                  Attribute(File(sub + "/reference"), "system.posix_acl_access"))
            << sub;
    }
}

// Replacing a read-only file needs no change to it: its other links keep
// their mode and content; the new file is writable by its owner.
TEST_P(SaveSecurityTest, ReadOnlyFileLeavesItsOtherLinksAlone) {
    WriteBytes(File("a.xml"), "<old/>");
    ASSERT_EQ(::chmod(File("a.xml").c_str(), 0440), 0);
    fs::create_hard_link(File("a.xml"), File("b.xml"));

    ASSERT_EQ(SaveTo("a.xml"), S_OK);
    EXPECT_EQ(ModeOf(File("b.xml")), 0440u);
    EXPECT_EQ(ReadBytes(File("b.xml")), "<old/>");
    EXPECT_EQ(ModeOf(File("a.xml")), 0640u);
    EXPECT_EQ(Decode(File("a.xml")).text, kText);
}

// In a sticky folder anyone may write to, a link is followed only when the
// saver or the folder's owner owns it; otherwise anyone could make a
// privileged save write wherever the link points. A folder that is not
// sticky follows every link.
struct StickyCase {
    const char *name;
    mode_t folderMode;
    uid_t linkOwner;  // kFolderOwner: the folder's owner
    bool bFollowed;
};
constexpr uid_t kFolderOwner = 1234;

const StickyCase kStickyCases[] = {
    {"SaversLink", 01777, 0, true},
    {"FolderOwnersLink", 01777, kFolderOwner, true},
    {"AnotherUsersLink", 01777, kNobody, false},
    {"AnotherUsersLinkInAnOpenFolder", 0777, kNobody, true},
};

class SaveStickyTest : public StorageTest,
                       public ::testing::WithParamInterface<std::tuple<ModeCase, StickyCase>> {};

TEST_P(SaveStickyTest, FollowsTheLinksTheKernelWould) {
    const ModeCase &m = std::get<0>(GetParam());
    const StickyCase &c = std::get<1>(GetParam());
    if (::geteuid() != 0) GTEST_SKIP() << "giving a link away needs root";
    fs::create_directories(File("victim"));
    fs::create_directories(File("shared"));
    WriteBytes(File("victim/important.conf"), "<old/>");
    ASSERT_EQ(::chown(File("shared").c_str(), kFolderOwner, kFolderOwner), 0);
    ASSERT_EQ(::chmod(File("shared").c_str(), c.folderMode), 0);
    fs::create_symlink(File("victim/important.conf"), File("shared/report.xml"));
    ASSERT_EQ(::lchown(File("shared/report.xml").c_str(), c.linkOwner, c.linkOwner), 0);

    Document doc = Load(kText);
    doc->SetCompression(m.bCompression);
    doc->SetEncryption(m.bEncryption);
    const HRESULT hr = doc->SaveFile(Path("shared/report.xml").c_str());
    if (c.bFollowed) {
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(Decode(File("shared/report.xml")).text, kText);
    } else {
        EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
        EXPECT_EQ(ReadBytes(File("victim/important.conf")), "<old/>");
        EXPECT_EQ(LastError(doc.get()).text,
                  "cannot follow the links of '" + File("shared/report.xml").u8string() + "': " + std::strerror(EACCES));
    }
    EXPECT_TRUE(fs::is_symlink(File("shared/report.xml")));
    EXPECT_THAT(Listing(File("victim")), ElementsAre("important.conf"));
    EXPECT_THAT(Listing(File("shared")), ElementsAre("report.xml"));
}

INSTANTIATE_TEST_SUITE_P(Modes, SaveSecurityTest, ::testing::ValuesIn(kModes),
                         [](const auto &info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Modes, SaveStickyTest,
                         ::testing::Combine(::testing::ValuesIn(kModes), ::testing::ValuesIn(kStickyCases)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// A saver that cannot give the file its group cannot carry an ACL whose
// group entry would then name another group: the save fails and the file
// stays as it was, rather than open to the saver's group.
TEST_F(StorageTest, UnprivilegedSaveThatCannotCarryTheAclFails) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to set up and to become another user";
    fs::create_directories(File("shared"));
    fs::permissions(File("shared"), fs::perms::all);
    WriteBytes(File("shared/a.xml"), "<old/>");
    ASSERT_EQ(::chown(File("shared/a.xml").c_str(), 0, kOtherGroup), 0);
    const std::string acl =
        Acl({{kUserObj, 6, kNoId}, {kUser, 6, kNobody}, {kGroupObj, 0, kNoId}, {kMask, 6, kNoId}, {kOther, 0, kNoId}});
    if (::setxattr(File("shared/a.xml").c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "the test folder's file system keeps no ACLs";
    Document doc = Load(kText);
    EXPECT_EQ(SaveAsNobody(doc.get(), Path("shared/a.xml")), 1)
        << "0: the save widened access, 2: could not become nobody";
    EXPECT_EQ(ReadBytes(File("shared/a.xml")), "<old/>");
    EXPECT_EQ(Attribute(File("shared/a.xml"), "system.posix_acl_access"), acl);
    EXPECT_THAT(Listing(File("shared")), ElementsAre("a.xml"));
}
#endif

#if defined(_WIN32)
// Windows: the replaced file's attributes stay (ReplaceFileW), a read-only
// one comes back writable. Wine's ReplaceFileW carries no attributes over
// (wine 8), so under wine only the read-only attribute is checked.
class SaveAttributeTest : public StorageTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(SaveAttributeTest, KeepsHiddenAndClearsReadOnly) {
    constexpr kernel32::DWORD kHidden = 0x02;
    WriteBytes(File("a.xml"), "<old/>");
    const std::u16string target = Path("a.xml");
    ASSERT_TRUE(kernel32::SetFileAttributesW(target.c_str(), kHidden | kernel32::FILE_ATTRIBUTE_READONLY));
    const kernel32::DWORD dwBefore = kernel32::GetFileAttributesW(target.c_str());
    if (!(dwBefore & kHidden)) GTEST_SKIP() << "the file system keeps no hidden attribute here";
    Saved("a.xml", GetParam().bCompression, GetParam().bEncryption);
    const kernel32::DWORD dwAfter = kernel32::GetFileAttributesW(target.c_str());
    if (!UnderWine()) {
        EXPECT_TRUE(dwAfter & kHidden) << std::hex << dwAfter;
    }
    EXPECT_FALSE(dwAfter & kernel32::FILE_ATTRIBUTE_READONLY) << std::hex << dwAfter;
    EXPECT_EQ(Decode(File("a.xml")).text, kText);
    kernel32::SetFileAttributesW(target.c_str(), kernel32::FILE_ATTRIBUTE_NORMAL);
}

INSTANTIATE_TEST_SUITE_P(Modes, SaveAttributeTest, ::testing::ValuesIn(kModes),
                         [](const auto &info) { return std::string(info.param.name); });
#endif

class SaveFileTest : public StorageTest {};

TEST_F(SaveFileTest, ClosedDocumentIsRefused) {
    Document doc = NewDocument();
    EXPECT_EQ(doc->SaveFile(Path("a.xml").c_str()), E_HANDLE);
    EXPECT_THAT(log.errors(), ElementsAre(kNotOpen));
    EXPECT_THAT(Listing(), IsEmpty());
}

// SaveFile(NULL) writes to the file the document was loaded from.
TEST_F(SaveFileTest, NullPathSavesToTheLoadedFile) {
    WriteBytes(File("a.xml"), kText);
    Document doc = NewDocument();
    ASSERT_EQ(doc->LoadFile(Path("a.xml").c_str()), S_OK);
    doc->SetCompression(TRUE);
    EXPECT_EQ(doc->SaveFile(nullptr), S_OK);
    EXPECT_EQ(Decode(File("a.xml")).mode, "compressed");
    EXPECT_EQ(Decode(File("a.xml")).text, kText);
    EXPECT_THAT(Listing(), ElementsAre("a.xml"));
}

#if !defined(_WIN32)
// Tools nobody here wrote read what the library writes: the payload of a
// compressed-only container is a gzip file, and a plain save is XML. (The
// tools are run through a POSIX shell.)
TEST_F(SaveFileTest, ToolsReadTheFiles) {
    if (std::system("command -v gzip >/dev/null 2>&1 && command -v xmllint >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "gzip or xmllint missing";
    Saved("compressed.xml", TRUE, FALSE);
    Saved("plain.xml", FALSE, FALSE);
    const std::string dir = folder.string();
    ASSERT_EQ(std::system(("tail -c +37 '" + dir + "/compressed.xml' | gzip -dc > '" + dir + "/out.txt'").c_str()), 0);
    EXPECT_EQ(ReadBytes(File("out.txt")), kText);
    EXPECT_EQ(std::system(("xmllint --noout '" + dir + "/plain.xml'").c_str()), 0);
}
#endif

TEST_F(SaveFileTest, Traces) {
    Document doc = Load(kText);
    doc->SetEncryption(TRUE);
    log.clear();
    const std::u16string target = Path("e.xml");
    EXPECT_EQ(doc->SaveFile(target.c_str()), S_OK);
    if (edition::kTracesOperations) {
        EXPECT_THAT(log.traces(),
                    ElementsAre("> CKivXml::SaveFile(LPCWSTR pstrXMLFile = " + U8(target.c_str()) + ")",
                                "> CKivXml::SetCrypto(KIV_ENCRYPTION iCryptoAlgo=2,LPCTSTR pszPassword=e.xml,"
                                "KIV_KEYTYPE iKeyType=4)",
                                "< 0", "> CKivXml::DumpDocInMemory(void)", "< 1", "< 0"));
    } else {
        EXPECT_THAT(log.traces(), IsEmpty());
    }
}

#if defined(ORVANE_EDITION_X86)
// The dump of an encrypted-only save stays in the document.
TEST_F(SaveFileTest, EncryptedSaveKeepsItsDump) {
    Document doc = Saved("e.xml", FALSE, TRUE);
    CKivString text;
    doc->GetDumpText(text);
    EXPECT_EQ(U8(text), kText);
}
#endif

// The typical request: a protected configuration file is loaded, changed,
// switched to compression and saved in place, then loads again.
TEST_F(SaveFileTest, EditProtectedFileInPlace) {
    Saved("settings.xml", FALSE, TRUE);
    const std::u16string path = Path("settings.xml");

    Document doc = NewDocument();
    ASSERT_EQ(doc->LoadFile(path.c_str()), S_OK);
    const std::string edited = "<?xml version=\"1.0\"?>\n<config><item id=\"2\">changed</item></config>\n";
    ASSERT_EQ(doc->LoadFromText(U16(edited).c_str()), S_OK);  // the edit
    doc->SetCompression(TRUE);
    EXPECT_EQ(doc->SaveFile(path.c_str()), S_OK);
    doc.reset();
    EXPECT_THAT(log.errors(), IsEmpty());

    EXPECT_EQ(HeaderOf(ReadBytes(File("settings.xml"))).compressed, 1u);
    EXPECT_EQ(HeaderOf(ReadBytes(File("settings.xml"))).encrypted, 1u);
    Document again = NewDocument();
    ASSERT_EQ(again->LoadFile(path.c_str()), S_OK);
    EXPECT_EQ(ContentOf(again.get()).text, edited);
    EXPECT_THAT(Listing(), ElementsAre("settings.xml"));
}

}  // namespace
}  // namespace storage_test
