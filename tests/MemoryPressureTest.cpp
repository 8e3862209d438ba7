// A host close to its address-space limit loads a large document: the
// load either holds every element or fails, and a failure is reported as
// such. Each load runs in a child process whose address space is limited
// to what it already uses plus a margin; the margins run from far too
// little to enough.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif

#include "ProcessStatus.h"
#include "StorageTest.h"

namespace storage_test {
namespace {

constexpr LONG kChildren = 1000000;

void DropMessage(void *, int, const char16_t *) {}

class MemoryPressureTest : public StorageTest, public ::testing::WithParamInterface<bool> {
protected:
    // The outcome of one load with nMargin bytes of address space to spare:
    // "S_OK <children>", or the failure's code.
    std::string LoadUnderLimit(const std::u16string &text, size_t nMargin) {
        int channel[2];
        if (::pipe(channel) != 0) return "<no pipe>";
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(channel[0]);
            KivLogSetSink(&DropMessage, nullptr);
            Document doc = NewDocument();
            const size_t nLimit = ProcessStatusBytes("VmSize") + nMargin;
            const struct rlimit limit = {nLimit, nLimit};
            ::setrlimit(RLIMIT_AS, &limit);
            const HRESULT hr = GetParam() ? doc->LoadFromText(text.c_str()) : doc->LoadFile(Path("big.xml").c_str());
            char report[64];
            IKivXmlNode *root = nullptr;
            if (hr == S_OK && doc->GetRootNode(&root) == S_OK)
                std::snprintf(report, sizeof report, "S_OK %ld", static_cast<long>(root->GetChildCount()));
            else
                std::snprintf(report, sizeof report, "0x%08X", static_cast<unsigned>(static_cast<uint32_t>(hr)));
            const ssize_t nWritten = ::write(channel[1], report, std::strlen(report));
            ::_exit(nWritten > 0 ? 0 : 1);
        }
        ::close(channel[1]);
        char report[64] = {};
        const ssize_t nRead = ::read(channel[0], report, sizeof report - 1);
        ::close(channel[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!WIFEXITED(status)) return "<child died of signal " + std::to_string(WTERMSIG(status)) + ">";
        return nRead > 0 ? std::string(report) : "<no report>";
    }
};

TEST_P(MemoryPressureTest, LargeDocumentLoadsWholeOrFails) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit leaves";
#endif
#if defined(ORVANE_UNDER_EMULATOR)
    GTEST_SKIP() << "under a user-mode emulator the address space and its limit are the emulator's, not the program's";
#endif
#if __has_include(<valgrind/valgrind.h>)
    if (RUNNING_ON_VALGRIND) GTEST_SKIP() << "valgrind's own allocations meet the limit first";
#endif
    std::string xml = "<?xml version=\"1.0\"?>\n<r>";
    for (LONG i = 0; i < kChildren; ++i) xml += "<c>" + std::to_string(i % 1000) + "</c>";
    xml += "</r>";
    WriteBytes(File("big.xml"), xml);
    const std::u16string text = U16(xml);
    const std::string whole = "S_OK " + std::to_string(kChildren);
    std::vector<std::string> outcomes;
    for (size_t nMegabytes = 16; nMegabytes <= 512; nMegabytes += nMegabytes / 2) {
        const std::string outcome = LoadUnderLimit(text, nMegabytes << 20);
        outcomes.push_back(outcome);
        EXPECT_TRUE(outcome == whole || outcome == "0x80070057" || outcome == "0x8007000E")
            << nMegabytes << " MB to spare: " << outcome;
    }
    // The margins reach both ends: loads that failed, and one that held it all.
    EXPECT_NE(outcomes.front(), whole);
    EXPECT_EQ(outcomes.back(), whole);
}

INSTANTIATE_TEST_SUITE_P(Routes, MemoryPressureTest, ::testing::Bool(),
                         [](const auto &info) { return std::string(info.param ? "FromText" : "FromFile"); });

// A few kilobytes of gzip that inflate to millions of empty elements would
// take gigabytes of tree: the load fails at the memory budget instead, by
// every route that inflates, and says so.
TEST_F(StorageTest, InflatedElementsStopAtTheMemoryBudget) {
    std::string xml = "<r>";
    for (int i = 0; i < 5000000; ++i) xml += "<a/>";
    xml += "</r>";
    const std::string gzip = Gzip(xml, 9);
    ASSERT_LT(gzip.size(), 100u * 1024);
    WriteBytes(File("bomb.xml.gz"), gzip);
    WriteBytes(File("bomb.cfg"), CompressedContainer(gzip));
    for (const char *name : {"bomb.xml.gz", "bomb.cfg"}) {
        Document doc = NewDocument();
        EXPECT_EQ(doc->LoadFile(Path(name).c_str()), E_INVALIDARG) << name;
        EXPECT_EQ(LastError(doc.get()).text, "the tree needs more memory than its budget of 256 MiB") << name;
        IKivXmlNode *root = nullptr;
        EXPECT_EQ(doc->GetRootNode(&root), E_HANDLE);
    }
}

// A host sets its own budget, and goes back to the default with 0.
TEST_F(StorageTest, HostSetsTheMemoryBudget) {
    std::string xml = "<r>";
    for (int i = 0; i < 20000; ++i) xml += "<a>text</a>";
    xml += "</r>";
    const std::u16string text = U16(xml);
    Document doc = NewDocument();
    ASSERT_EQ(KivXmlSetMemoryBudget(doc.get(), 1 << 20), S_OK);
    EXPECT_EQ(doc->LoadFromText(text.c_str()), E_INVALIDARG);
    EXPECT_EQ(LastError(doc.get()).text, "the tree needs more memory than its budget of 1 MiB");
    ASSERT_EQ(KivXmlSetMemoryBudget(doc.get(), 8 << 20), S_OK);
    EXPECT_EQ(doc->LoadFromText(text.c_str()), S_OK);
    ASSERT_EQ(KivXmlSetMemoryBudget(doc.get(), 0), S_OK);
    EXPECT_EQ(doc->LoadFromText(text.c_str()), S_OK);

    EXPECT_EQ(KivXmlSetMemoryBudget(doc.get(), -1), E_INVALIDARG);
    EXPECT_EQ(KivXmlSetMemoryBudget(nullptr, 0), E_POINTER);
    EXPECT_EQ(log.errors(), (std::vector<std::string>{"CKivXml::LoadFromText Invalid XML buffer xmlParseMemory FAILED",
                                                      "CKivXml::SetMemoryBudget llBytes is negative",
                                                      "KivXmlSetMemoryBudget pXml=NULL"}));
}

}  // namespace
}  // namespace storage_test
