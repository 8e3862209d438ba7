// A save killed at any moment leaves the file it replaces whole: the target
// holds either the complete previous document or the complete new one.
//
// For each mode a child process saves a large document over and over, each
// save with a new round number in it, and reports every save it completes
// through a pipe; the parent kills it with SIGKILL at moments spread over
// two saves. After each kill the target must load and hold exactly the
// document of the last reported round or of the one after it (saved but
// killed before it could report). A killed save may leave its temporary
// file (".orvane-<16 hex digits>.tmp") beside the target, one at most;
// later saves carry on beside such files and never read them; it is
// private to its owner, as the file it would have replaced exists, unless
// it already had the permissions it takes just before the rename.
//
// The target is a plain file, a symbolic link to a file in another folder
// (the link stays, the file behind it is replaced, and its temporary file
// lies beside it), or a private file of another owner (mode, owner and
// group stay as they were).
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <thread>
#include <tuple>

#include "CaseNames.h"
#include "StorageTest.h"

namespace storage_test {
namespace {

using casenames::operator<<;

constexpr int kItems = 1500;

// Kill points per mode: 50, 10 under a user-mode emulator (where every
// save costs many times as much), or ORVANE_KILL_POINTS (runs under
// valgrind, where every save takes a second, use fewer).
int KillPoints() {
    if (const char *pszCount = std::getenv("ORVANE_KILL_POINTS")) return std::atoi(pszCount);
#if defined(ORVANE_UNDER_EMULATOR)
    return 10;
#else
    return 50;
#endif
}

struct ModeCase {
    const char *name;
    BOOL bCompression;
    BOOL bEncryption;
};

const ModeCase kModes[] = {
    {"Plain", FALSE, FALSE},
    {"Compressed", TRUE, FALSE},
    {"Encrypted", FALSE, TRUE},
    {"CompressedAndEncrypted", TRUE, TRUE},
};

enum Target { kFile, kLink, kPrivateOtherOwner };

struct TargetCase {
    const char *name;
    Target target;
};

const TargetCase kTargets[] = {
    {"File", kFile},
    {"Link", kLink},
    {"PrivateOtherOwner", kPrivateOtherOwner},
};

// The document of a round: some 250 kB of varied text, so that compressing
// and writing it take a while.
std::string DocumentText(int32_t iRound) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<data round=\"" + std::to_string(iRound) + "\">";
    uint32_t x = 12345;
    for (int i = 0; i < kItems; ++i) {
        xml += "<item id=\"" + std::to_string(i) + "\">";
        for (int word = 0; word < 12; ++word) {
            x = x * 1103515245u + 12345u;
            xml += "w" + std::to_string(x % 100000) + " ";
        }
        xml += "</item>";
    }
    return xml + "</data>\n";
}

bool IsTemporaryName(const std::string &name) {
    static const std::regex pattern(R"(\.orvane-[0-9a-f]{16}\.tmp)");
    return std::regex_match(name, pattern);
}

class CrashSafetyTest : public StorageTest,
                        public ::testing::WithParamInterface<std::tuple<ModeCase, TargetCase>> {
protected:
    const ModeCase &mode() const { return std::get<0>(GetParam()); }
    Target target() const { return std::get<1>(GetParam()).target; }

    // Saves round after round in a child until it is killed. Each completed
    // round goes down the pipe; a failed save sends -1 and ends the child.
    static pid_t StartSaving(IKivXml *doc, IKivXmlAttribute *round, int32_t iFirst, const std::u16string &target,
                             int fdReport) {
        const pid_t child = ::fork();
        if (child != 0) return child;
        for (int32_t i = iFirst;; ++i) {
            const bool bSaved = round->SetLongValue(i) == S_OK && doc->SaveFile(target.c_str()) == S_OK;
            const int32_t iReport = bSaved ? i : -1;
            if (::write(fdReport, &iReport, sizeof iReport) != sizeof iReport || !bSaved) ::_exit(1);
        }
    }

    // The last round the child reported, or iLast when it reported none;
    // -1 when it reported a failed save.
    static int32_t LastReported(int fdReport, int32_t iLast) {
        int32_t iRound;
        while (::read(fdReport, &iRound, sizeof iRound) == sizeof iRound) iLast = iRound;
        return iLast;
    }
};

TEST_P(CrashSafetyTest, KilledSaveLeavesOldOrNewDocument) {
    if (target() == kPrivateOtherOwner && ::geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
    const std::string text = DocumentText(0);
    Document doc = Load(text);
    doc->SetCompression(mode().bCompression);
    doc->SetEncryption(mode().bEncryption);
    IKivXmlNode *root = nullptr;
    IKivXmlAttribute *round = nullptr;
    ASSERT_EQ(doc->GetRootNode(&root), S_OK);
    Node rootOwned(root);
    ASSERT_EQ(root->GetAttribute(u"round", &round), S_OK);
    Attribute roundOwned(round);

    // The file that takes the saves, and the name they go to.
    const fs::path file = target() == kLink ? File("store/data.xml") : File("data.xml");
    const std::u16string targetName = Path("data.xml");
    fs::create_directories(file.parent_path());
    if (target() == kLink) fs::create_symlink("store/data.xml", File("data.xml"));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(doc->SaveFile(targetName.c_str()), S_OK);
    const auto saveTime = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(Decode(File("data.xml")).text, text);
    if (target() == kPrivateOtherOwner) {
        ASSERT_EQ(::chown(file.c_str(), 1234, 5678), 0);
        ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    }
    struct stat before;
    ASSERT_EQ(::stat(file.c_str(), &before), 0);

    const int nKillPoints = KillPoints();
    int32_t iLast = 0;
    int nKeptOld = 0;
    int nCompleteNew = 0;
    size_t nTemporary = 0;
    for (int k = 0; k < nKillPoints; ++k) {
        SCOPED_TRACE("kill point " + std::to_string(k));
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        const pid_t child = StartSaving(doc.get(), round, iLast + 1, targetName, report[1]);
        ASSERT_GT(child, 0);
        ::close(report[1]);
        // Spread over the first two saves of the child, and a little beyond.
        std::this_thread::sleep_for(saveTime * (2.2 * k / nKillPoints));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself";
        const int32_t iReported = LastReported(report[0], iLast);
        ::close(report[0]);
        ASSERT_GE(iReported, 0) << "a save failed in the child";

        const Decoded content = Decode(File("data.xml"));
        const bool bOld = content.text == DocumentText(iReported);
        const bool bNew = content.text == DocumentText(iReported + 1);
        ASSERT_TRUE(bOld || bNew) << "neither round " << iReported << " nor the next";
        Document check = NewDocument();
        ASSERT_EQ(check->LoadFile(targetName.c_str()), S_OK);
        iLast = bNew ? iReported + 1 : iReported;
        (bNew ? nCompleteNew : nKeptOld) += 1;

        struct stat now;
        ASSERT_EQ(::stat(file.c_str(), &now), 0);
        ASSERT_EQ(now.st_mode, before.st_mode);
        ASSERT_EQ(now.st_uid, before.st_uid);
        ASSERT_EQ(now.st_gid, before.st_gid);
        if (target() == kLink) {
            ASSERT_EQ(fs::read_symlink(File("data.xml")), "store/data.xml");
            ASSERT_THAT(Listing(), ::testing::ElementsAre("data.xml", "store"));
        }
        size_t nTemporaryNow = 0;
        for (const std::string &name : Listing(file.parent_path())) {
            if (name == "data.xml") continue;
            ASSERT_TRUE(IsTemporaryName(name)) << name;
            // Private, or already the target's (killed between taking them and
            // the rename).
            struct stat temporary;
            ASSERT_EQ(::stat((file.parent_path() / name).c_str(), &temporary), 0);
            ASSERT_TRUE((temporary.st_mode & 07777) == 0600 || temporary.st_mode == before.st_mode)
                << name << " " << std::oct << (temporary.st_mode & 07777);
            ++nTemporaryNow;
        }
        ASSERT_LE(nTemporaryNow, nTemporary + 1) << "more than one temporary file from one killed save";
        nTemporary = nTemporaryNow;
    }
    // The document is still whole in memory and saves beside the leftovers.
    ASSERT_EQ(round->SetLongValue(iLast + 1), S_OK);
    ASSERT_EQ(doc->SaveFile(targetName.c_str()), S_OK);
    EXPECT_EQ(Decode(File("data.xml")).text, DocumentText(iLast + 1));
    EXPECT_THAT(log.errors(), ::testing::IsEmpty());
    RecordProperty("kill_points", nKillPoints);
    RecordProperty("kept_old", nKeptOld);
    RecordProperty("complete_new", nCompleteNew);
    RecordProperty("temporary_files_left", static_cast<int>(nTemporary));
    std::printf("%s %s: %d kill points, %d kept the old document, %d the complete new one, %zu temporary files left\n",
                mode().name, std::get<1>(GetParam()).name, nKillPoints, nKeptOld, nCompleteNew, nTemporary);
}

INSTANTIATE_TEST_SUITE_P(Modes, CrashSafetyTest,
                         ::testing::Combine(::testing::ValuesIn(kModes), ::testing::ValuesIn(kTargets)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace storage_test
