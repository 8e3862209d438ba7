// Documents written to hurt the reader: entity expansion, external
// entities pointing at local files and at the network, deep nesting, huge
// attribute counts and very long names. Each is loaded from text and from
// a file in a child process that is watched for time and memory, then read
// the way a host reads it: it either loads and reads back bounded, or is
// refused with the usual parse failure. Nothing the document names is
// opened, on disk or on the network.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif

#include "CaseNames.h"
#include "LoopbackListener.h"
#include "ProcessStatus.h"
#include "StorageTest.h"

namespace storage_test {
namespace {

using casenames::operator<<;

using ::testing::ElementsAre;

// Far beyond what any case needs on an emulated or instrumented build, far
// below what an unbounded expansion takes.
constexpr int kSecondsAllowed = 90;
constexpr long kMegabytesAllowed = 512;

// What a child process reported, and what it cost.
struct Measured {
    std::string report;
    long nMegabytes = 0;
    bool bTimedOut = false;
};

// Runs work in a child process with its peak memory reset, and returns
// what it reported and how much memory it took beyond what it started with.
// A child that runs past the time allowed is killed.
Measured InChild(const std::function<std::string()> &work) {
    int channel[2];
    if (::pipe(channel) != 0) return {"<no pipe>"};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        if (std::FILE *reset = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", reset);  // resets the peak to the present size
            std::fclose(reset);
        }
        const size_t nStart = ProcessStatusBytes("VmHWM");
        std::string report = work();
        report += "\n" + std::to_string((ProcessStatusBytes("VmHWM") - nStart) >> 20);
        const ssize_t nWritten = ::write(channel[1], report.data(), report.size());
        ::_exit(nWritten == static_cast<ssize_t>(report.size()) ? 0 : 1);
    }
    ::close(channel[1]);
    Measured measured;
    std::string bytes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kSecondsAllowed);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready = {channel[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) == 0) {
            measured.bTimedOut = true;
            ::kill(child, SIGKILL);
            break;
        }
        char block[4096];
        const ssize_t n = ::read(channel[0], block, sizeof block);
        if (n <= 0) break;
        bytes.append(block, static_cast<size_t>(n));
    }
    ::close(channel[0]);
    ::waitpid(child, nullptr, 0);
    const size_t lastLine = bytes.rfind('\n');
    if (lastLine == std::string::npos) return measured;
    measured.report = bytes.substr(0, lastLine);
    measured.nMegabytes = std::stol(bytes.substr(lastLine + 1));
    return measured;
}

// Watches files for being opened or read, by anyone.
class OpenWatch {
public:
    OpenWatch() : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~OpenWatch() { ::close(m_fd); }
    void Add(const fs::path &file) { EXPECT_GE(::inotify_add_watch(m_fd, file.c_str(), IN_OPEN | IN_ACCESS), 0); }
    bool Opened() const {
        char events[4096];
        return ::read(m_fd, events, sizeof events) > 0;
    }

private:
    int m_fd;
};

std::string Repeat(const std::string &text, size_t nTimes) {
    std::string out;
    out.reserve(text.size() * nTimes);
    for (size_t i = 0; i < nTimes; ++i) out += text;
    return out;
}

// Ten levels of ten references each: 10^9 copies of "lol".
std::string BillionLaughs(const std::string &use) {
    std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol0 \"lol\">\n";
    for (int i = 1; i < 10; ++i)
        xml += "<!ENTITY lol" + std::to_string(i) + " \"" + Repeat("&lol" + std::to_string(i - 1) + ";", 10) + "\">\n";
    return xml + "]>\n" + use + "\n";
}

// One large entity referred to many times: no nesting for libxml2 to catch,
// 900 MB of text from 180 kB of document.
std::string QuadraticBlowup(bool bInAttribute) {
    const std::string refs = Repeat("&big;", 30000);
    std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE a [<!ENTITY big \"" + std::string(30000, 'x') + "\">]>\n";
    return xml + (bInAttribute ? "<a v=\"" + refs + "\"/>\n" : "<a>" + refs + "</a>\n");
}

std::string Nested(int nDepth) { return Repeat("<e>", nDepth) + "deep" + Repeat("</e>", nDepth); }

// An element a with attributes prefix0 ...
std::string ManyAttributes(int nCount, const std::string &prefix = "a") {
    std::string xml = "<a";
    for (int i = 0; i < nCount; ++i) xml += " " + prefix + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    return xml + "/>";
}

// Namespace declarations xmlns:prefix0 ... on a start tag.
std::string Declarations(const std::string &prefix, int nCount) {
    std::string xml;
    for (int i = 0; i < nCount; ++i) xml += " xmlns:" + prefix + std::to_string(i) + "=\"urn:" + prefix + std::to_string(i) + "\"";
    return xml;
}

// A DTD declaring attributes a0 ... with an empty default for element a
// (and any further declarations), then the elements.
std::string DefaultAttributes(int nCount, const std::string &elements, const std::string &declarations = "") {
    std::string xml = "<!DOCTYPE a [" + declarations + "<!ATTLIST a";
    for (int i = 0; i < nCount; ++i) xml += " a" + std::to_string(i) + " CDATA \"\"";
    return xml + ">]>\n" + elements;
}

// ------------------------------------------------------------ the cases

// What the child reads once the document is loaded.
using Reader = std::function<std::string(IKivXml *)>;

std::string RootText(IKivXml *doc) {
    IKivXmlNode *root = nullptr;
    if (doc->GetRootNode(&root) != S_OK) return "<no root>";
    return Take(Node(root)->GetText());
}

std::string RootNameLength(IKivXml *doc) {
    IKivXmlNode *root = nullptr;
    if (doc->GetRootNode(&root) != S_OK) return "<no root>";
    return std::to_string(Take(Node(root)->GetName()).size());
}

std::string RootName(IKivXml *doc) {
    IKivXmlNode *root = nullptr;
    if (doc->GetRootNode(&root) != S_OK) return "<no root>";
    return Take(Node(root)->GetName());
}

std::string RootAttribute(IKivXml *doc) {
    IKivXmlNode *root = nullptr;
    IKivXmlAttribute *value = nullptr;
    if (doc->GetRootNode(&root) != S_OK) return "<no root>";
    if (Node(root)->GetAttribute(u"v", &value) != S_OK) return "<no attribute>";
    return std::to_string(Take(Attribute(value)->GetStringValue()).size());
}

// The string value of the whole document, through an XPath predicate.
std::string FindsSecret(IKivXml *doc) {
    IKivXmlNode *node = nullptr;
    const HRESULT hr = doc->GetNode(u"/*[contains(string(/), 'SECRET')]", &node);
    Node owned(node);
    return hr == S_OK ? "found" : "not found";
}

struct HostileCase {
    const char *name;
    // The document, given the folder (which holds secret.txt) and a URL
    // no one may open.
    std::function<std::string(const fs::path &folder, const LoopbackListener &listener)> xml;
    bool bLoads;
    Reader read = nullptr;
    std::string expected = "";  // what read gives when the document loads
};

const HostileCase kCases[] = {
    {"BillionLaughsInText", [](const fs::path &, const LoopbackListener &) { return BillionLaughs("<lolz>&lol9;</lolz>"); },
     false},
    {"BillionLaughsInAttribute",
     [](const fs::path &, const LoopbackListener &) { return BillionLaughs("<lolz a=\"&lol9;\"/>"); }, false},
    // Refused: were they loaded, these reads would take gigabytes and hours.
    {"QuadraticBlowupInText", [](const fs::path &, const LoopbackListener &) { return QuadraticBlowup(false); }, false,
     FindsSecret},
    {"QuadraticBlowupInAttribute", [](const fs::path &, const LoopbackListener &) { return QuadraticBlowup(true); }, false,
     RootAttribute},
    // Entities in ordinary measure load, and read back.
    {"ModestEntities",
     [](const fs::path &, const LoopbackListener &) {
         return "<!DOCTYPE a [<!ENTITY co \"Orvane and Co\">]>\n<a v=\"&co; &co;\">" + Repeat("&co;", 10000) +
                "<b>text</b></a>";
     },
     true,
     [](IKivXml *doc) {
         IKivXmlNode *root = nullptr;
         IKivXmlAttribute *value = nullptr;
         if (doc->GetRootNode(&root) != S_OK) return std::string("<no root>");
         Node owned(root);
         if (owned->GetAttribute(u"v", &value) != S_OK) return std::string("<no attribute>");
         return Take(Attribute(value)->GetStringValue()) + " " + std::to_string(owned->GetChildCount());
     },
     "Orvane and Co Orvane and Co 1"},
    {"ExternalEntityToLocalFile",
     [](const fs::path &folder, const LoopbackListener &) {
         return "<!DOCTYPE a [<!ENTITY s SYSTEM \"file://" + (folder / "secret.txt").string() +
                "\"><!ENTITY r SYSTEM \"secret.txt\">]>\n<a>&s;&r;</a>";
     },
     true, FindsSecret, "not found"},
    {"ExternalDtdAndParameterEntity",
     [](const fs::path &folder, const LoopbackListener &) {
         return "<!DOCTYPE a SYSTEM \"" + (folder / "secret.txt").string() + "\" [<!ENTITY % p SYSTEM \"" +
                (folder / "secret.txt").string() + "\"> %p;]>\n<a>x</a>";
     },
     true, FindsSecret, "not found"},
    {"XIncludeOfLocalFile",
     [](const fs::path &, const LoopbackListener &) {
         return std::string(
             "<a xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include href=\"secret.txt\" parse=\"text\"/></a>");
     },
     true, FindsSecret, "not found"},
    {"ExternalEntitiesOverTheNetwork",
     [](const fs::path &, const LoopbackListener &listener) {
         return "<!DOCTYPE a SYSTEM \"" + listener.Url("a.dtd") + "\" [<!ENTITY n SYSTEM \"" + listener.Url("n.xml") +
                "\"><!ENTITY % p SYSTEM \"" + listener.Url("p.dtd") + "\"> %p;]>\n<a>&n;</a>";
     },
     true, RootText, ""},
    // libxml2 allows 257 levels of elements.
    {"NestedWithinTheLimit", [](const fs::path &, const LoopbackListener &) { return Nested(250); }, true,
     [](IKivXml *doc) {
         IKivXmlNode *node = nullptr;
         if (doc->GetNode(U16(Repeat("/e", 250)).c_str(), &node) != S_OK) return std::string("<not found>");
         return Take(Node(node)->GetText());
     },
     "deep"},
    {"NestedBeyondTheLimit", [](const fs::path &, const LoopbackListener &) { return Nested(300); }, false},
    {"NestedVeryDeep", [](const fs::path &, const LoopbackListener &) { return Nested(200000); }, false},
    {"ManyAttributes", [](const fs::path &, const LoopbackListener &) { return ManyAttributes(5000); }, true,
     [](IKivXml *doc) {
         IKivXmlNode *root = nullptr;
         IKivXmlAttribute *last = nullptr;
         if (doc->GetRootNode(&root) != S_OK) return std::string("<no root>");
         Node owned(root);
         if (owned->GetAttribute(u"a4999", &last) != S_OK) return std::string("<no attribute>");
         return std::to_string(owned->GetAttributeCount()) + " " + Take(Attribute(last)->GetStringValue());
     },
     "5000 4999"},
    // At most 5000 attributes and namespace declarations on one element, and
    // 5000 declarations in scope: libxml2 takes time n * n for n of them.
    {"AttributesBeyondTheBound", [](const fs::path &, const LoopbackListener &) { return ManyAttributes(5001); }, false},
    {"AttributesQuadratic", [](const fs::path &, const LoopbackListener &) { return ManyAttributes(200000); }, false},
    {"NamespacesBeyondTheBound",
     [](const fs::path &, const LoopbackListener &) { return "<a" + Declarations("p", 4000) + ManyAttributes(1001).substr(2); },
     false},
    {"NamespacesInScope",
     [](const fs::path &, const LoopbackListener &) {
         return "<a" + Declarations("p", 2500) + "><b" + Declarations("q", 2500) + "><p0:c/></b></a>";
     },
     true,
     [](IKivXml *doc) {
         IKivXmlNode *node = nullptr;
         if (doc->GetNode(u"/a/b/*", &node) != S_OK) return std::string("<not found>");
         return Take(Node(node)->GetName());
     },
     "c"},
    {"NamespacesInScopeBeyondTheBound",
     [](const fs::path &, const LoopbackListener &) {
         return "<a" + Declarations("p", 2500) + "><b" + Declarations("q", 2501) + "><p0:c/></b></a>";
     },
     false},
    // Attributes a DTD declares with a default count as well: libxml2 adds
    // them to every start tag of their element, comparing each with every
    // attribute before it, though it keeps them out of the tree.
    {"DefaultAttributes", [](const fs::path &, const LoopbackListener &) { return DefaultAttributes(5000, "<a/>"); }, true,
     [](IKivXml *doc) {
         IKivXmlNode *root = nullptr;
         if (doc->GetRootNode(&root) != S_OK) return std::string("<no root>");
         return std::to_string(Node(root)->GetAttributeCount());
     },
     "0"},
    {"DefaultAttributesBeyondTheBound",
     [](const fs::path &, const LoopbackListener &) { return DefaultAttributes(5001, "<a/>"); }, false},
    {"DefaultAttributesQuadratic",
     [](const fs::path &, const LoopbackListener &) { return DefaultAttributes(200000, "<a/>"); }, false},
    {"DefaultAndDirectAttributesBeyondTheBound",
     [](const fs::path &, const LoopbackListener &) {
         return DefaultAttributes(3000, ManyAttributes(2001, "b"));
     },
     false},
    // 5,000 defaults are allowed on one start tag, not on every one of a
    // document whose start tags are a few bytes each.
    {"DefaultAttributesOnEveryElement",
     [](const fs::path &, const LoopbackListener &) { return DefaultAttributes(5000, "<a>" + Repeat("<a/>", 100000) + "</a>"); },
     false},
    {"ModestDefaultsOnManyElements",
     [](const fs::path &, const LoopbackListener &) { return DefaultAttributes(10, "<a>" + Repeat("<a/>", 50000) + "</a>"); },
     true,
     [](IKivXml *doc) {
         IKivXmlNode *last = nullptr;
         if (doc->GetNode(u"/a/a[50000]", &last) != S_OK) return std::string("<not found>");
         return std::to_string(Node(last)->GetAttributeCount());
     },
     "0"},
    // The work so far is weighed against the document read so far, also
    // while an entity's elements are read.
    {"DefaultsThenElementsFromAnEntity",
     [](const fs::path &, const LoopbackListener &) {
         return DefaultAttributes(50, "<a>" + Repeat("<a/>", 50000) + "&e;</a>", "<!ENTITY e \"<a/><a/>\">");
     },
     true,
     [](IKivXml *doc) {
         IKivXmlNode *root = nullptr;
         if (doc->GetRootNode(&root) != S_OK) return std::string("<no root>");
         return std::to_string(Node(root)->GetChildCount());
     },
     "50000"},
    // A bound met inside an entity's content refuses the document, though
    // libxml2 parses that content apart and goes on after it.
    {"AttributesBeyondTheBoundInAnEntity",
     [](const fs::path &, const LoopbackListener &) {
         std::string tag = ManyAttributes(5001, "x");
         std::replace(tag.begin(), tag.end(), '"', '\'');
         return "<!DOCTYPE a [<!ENTITY e \"<b/>" + tag + "<c/>\">]>\n<a>&e;<after/></a>";
     },
     false},
    // Refused when the entity is declared: libxml2 would parse the start tag
    // whole, in time n * n, before its element could be counted.
    {"AttributesQuadraticInAnEntity",
     [](const fs::path &, const LoopbackListener &) {
         std::string tag = ManyAttributes(200000, "x");
         std::replace(tag.begin(), tag.end(), '"', '\'');
         return "<!DOCTYPE a [<!ENTITY e \"" + tag + "\">]>\n<a>&e;</a>";
     },
     false},
    {"EntityWithManyTagsWithinTheBound",
     [](const fs::path &, const LoopbackListener &) {
         std::string tag = ManyAttributes(5000, "x");
         std::replace(tag.begin(), tag.end(), '"', '\'');
         return "<!DOCTYPE a [<!ENTITY e \"" + tag + "<!-- it's = -->" + tag + "<?pi '?><![CDATA[=']]>\">]>\n<a>&e;</a>";
     },
     true, RootName, "a"},
    // A quote in a comment, a processing instruction or a CDATA section
    // does not hide the tag after it.
    {"AttributesInAnEntityAfterQuotes",
     [](const fs::path &, const LoopbackListener &) {
         std::string tag = ManyAttributes(5001, "x");
         std::replace(tag.begin(), tag.end(), '"', '\'');
         return "<!DOCTYPE a [<!ENTITY e \"<!-- it's -->" + tag + "\">]>\n<a>&e;</a>";
     },
     false},
    {"DefaultAttributesOnEveryElementOfAnEntity",
     [](const fs::path &, const LoopbackListener &) {
         return DefaultAttributes(5000, "<a>&e;</a>", "<!ENTITY e \"" + Repeat("<a/>", 1000) + "\">");
     },
     false},
    // libxml2 allows names of 50000 bytes and start tags of 10 MB.
    {"LongName", [](const fs::path &, const LoopbackListener &) { return "<" + std::string(40000, 'n') + "/>"; }, true,
     RootNameLength, "40000"},
    {"NameBeyondTheLimit", [](const fs::path &, const LoopbackListener &) { return "<" + std::string(60000, 'n') + "/>"; },
     false},
    {"AttributeValueBeyondTheLimit",
     [](const fs::path &, const LoopbackListener &) { return "<a v=\"" + std::string(11000000, 'v') + "\"/>"; }, false},
};

enum Route { kFromText, kFromFile };

class HostileXmlTest : public StorageTest, public ::testing::WithParamInterface<std::tuple<HostileCase, Route>> {
protected:
    const HostileCase &Case() const { return std::get<0>(GetParam()); }
    Route route() const { return std::get<1>(GetParam()); }
};

TEST_P(HostileXmlTest, LoadsBoundedOrIsRefused) {
    WriteBytes(File("secret.txt"), "SECRET");
    LoopbackListener listener;
    const std::string xml = Case().xml(folder, listener);
    WriteBytes(File("hostile.xml"), xml);
    OpenWatch watch;
    watch.Add(File("secret.txt"));

    const Measured measured = InChild([&] {
        log.clear();
        Document doc = NewDocument();
        const HRESULT hr = route() == kFromText ? doc->LoadFromText(U16(xml).c_str())
                                                : doc->LoadFile(Path("hostile.xml").c_str());
        if (hr == S_OK) return "loaded: " + Case().read(doc.get());
        std::string report = "refused";
        for (const std::string &error : log.errors()) report += "\n" + error;
        return report;
    });
    ASSERT_FALSE(measured.bTimedOut) << "still busy after " << kSecondsAllowed << " s";
    EXPECT_LT(measured.nMegabytes, kMegabytesAllowed);
    const std::string parseFailed = route() == kFromText
                                        ? "CKivXml::LoadFromText Invalid XML buffer xmlParseMemory FAILED"
                                        : "CKivXml::LoadFile Invalid File or FileName xmlParseFile FAILED";
    EXPECT_EQ(measured.report, Case().bLoads ? "loaded: " + Case().expected : "refused\n" + parseFailed);
    EXPECT_FALSE(watch.Opened()) << "secret.txt was opened";
    EXPECT_FALSE(listener.Connected()) << "a connection was made";
}

INSTANTIATE_TEST_SUITE_P(Documents, HostileXmlTest,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Values(kFromText, kFromFile)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == kFromText ? "_FromText" : "_FromFile");
                         });

// Attributes from a DTD's defaults are refused as soon as they go beyond a
// bound, not after libxml2 has spent its quadratic time on them (the first
// case took 40 s and more to fail before, the second would take hours).
class DefaultAttributeTest : public StorageTest {};

TEST_F(DefaultAttributeTest, RefusedAtOnce) {
#if __has_include(<valgrind/valgrind.h>)
    if (RUNNING_ON_VALGRIND) GTEST_SKIP() << "timing";
#endif
    const std::pair<const char *, std::string> cases[] = {
        {"200,000 defaults declared", DefaultAttributes(200000, "<a/>")},
        {"5,000 defaults on 100,000 elements", DefaultAttributes(5000, "<a>" + Repeat("<a/>", 100000) + "</a>")},
    };
    for (const auto &[name, xml] : cases) {
        WriteBytes(File("defaults.xml"), CompressedContainer(Gzip(xml)));
        Document doc = NewDocument();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(doc->LoadFile(Path("defaults.xml").c_str()), E_INVALIDARG) << name;
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        RecordProperty(name, std::to_string(elapsed.count()) + " ms");
        EXPECT_LT(elapsed.count(), 5000) << name;
        EXPECT_THAT(log.errors(), ElementsAre("CKivXml::LoadFile Invalid XML buffer xmlParseMemory FAILED")) << name;
        log.clear();
    }
}

// Entity references that loaded are kept as references: a save writes them
// back as they were, never the text they stand for.
class EntityTest : public StorageTest {};

TEST_F(EntityTest, ReferencesAreSavedAsReferences) {
    const std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE a [\n<!ENTITY co \"Orvane\">\n]>\n<a v=\"&co;\">&co;</a>\n";
    Document doc = Load(xml);
    EXPECT_EQ(ContentOf(doc.get()).text, xml);
}

}  // namespace
}  // namespace storage_test
