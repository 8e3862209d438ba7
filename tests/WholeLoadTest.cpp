// A load gives the whole document or fails, whichever way the document
// arrives: as text, as a plain or gzip file, or in a container of each
// mode. libxml2 stops before the end of its input in several cases without
// calling the document malformed; each such case here fails with the
// load's usual code and message, leaves no document open, and prints
// nothing on the host's streams. A document that loads holds all of its
// input.
#include <memory>

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif

#include "CaseNames.h"
#include "StorageTest.h"
#include "storage/GzipInflater.h"

namespace storage_test {
namespace {

using casenames::operator<<;

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr const char *kTextParseFailed = "CKivXml::LoadFromText Invalid XML buffer xmlParseMemory FAILED";
// libxml2's limit for one text node, without XML_PARSE_HUGE.
constexpr size_t kTextLimit = 10000000;

enum Route { kFromText, kPlainFile, kBareGzip, kCompressed, kEncrypted, kCompressedEncrypted };

const char *RouteName(Route route) {
    static const char *const kNames[] = {"FromText",  "PlainFile", "BareGzip", "Compressed",
                                         "Encrypted", "CompressedEncrypted"};
    return kNames[route];
}

// A document: its bytes (a file's, or UTF-8 for the text route), and the
// routes it can take.
struct WholeCase {
    const char *name;
    std::function<std::string()> bytes;
    std::vector<Route> routes;
    // Loads, or fails with each route's parse failure.
    bool bLoads;
    // When it loads: the text of /r/t, and whether /r/after is there.
    size_t nText = 0;
};

const std::vector<Route> kFileRoutes = {kPlainFile, kBareGzip, kCompressed, kEncrypted, kCompressedEncrypted};
const std::vector<Route> kAllRoutes = {kFromText,  kPlainFile, kBareGzip,
                                       kCompressed, kEncrypted, kCompressedEncrypted};

std::string WithText(size_t nLength) { return "<r><t>" + std::string(nLength, 'x') + "</t><after/></r>"; }

// Elements of EUC-JP text over more than one parser chunk, with a byte
// that is no EUC-JP halfway.
std::string EucJpWithBadByte() {
    std::string elements;
    while (elements.size() < 35 * 1024) elements += "<e>\xA4\xA2\xA4\xA4</e>";
    return "<?xml version=\"1.0\" encoding=\"EUC-JP\"?>\n<r>" + elements + "<e>\xA4\x20</e>" + elements + "</r>";
}

const WholeCase kCases[] = {
    {"Windows1252UndefinedByte",
     [] {
         return std::string("<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<r><a/>text\x81more<b/>tail</r>");
     },
     kFileRoutes, false},
    {"EucJpBadByteHalfway", EucJpWithBadByte, kFileRoutes, false},
    // Text and file agree on libxml2's limit for a text node.
    {"TextAtTheLimit", [] { return WithText(kTextLimit); }, kAllRoutes, true, kTextLimit},
    {"TextBeyondTheLimit", [] { return WithText(kTextLimit + 1); }, kAllRoutes, false},
    // libxml2's push parser takes these in a CDATA section, its pull parser
    // does not: an overlong form of "W", and U+FFFE.
    {"OverlongUtf8InCData", [] { return std::string("<r><t><![CDATA[a\xC1\x97" "b]]></t><after/></r>"); },
     kFileRoutes, false},
    {"NonCharacterInCData", [] { return std::string("<r><t><![CDATA[a\xEF\xBF\xBE" "b]]></t><after/></r>"); },
     kFileRoutes, false},
    {"CDataBeyondTheLimit",
     [] { return "<r><t><![CDATA[" + std::string(kTextLimit + 1, 'x') + "]]></t><after/></r>"; }, kAllRoutes,
     false},
};

// Documents written as the file of a route, and loaded by it.
class RouteTest : public StorageTest {
protected:
    void WriteRoute(Route route, const std::string &name, const std::string &bytes) {
        switch (route) {
            case kPlainFile: return WriteBytes(File(name), bytes);
            case kBareGzip: return WriteBytes(File(name), Gzip(bytes));
            case kCompressed: return WriteBytes(File(name), CompressedContainer(Gzip(bytes)));
            case kEncrypted: return WriteBytes(File(name), EncryptedContainer(name, bytes, false));
            case kCompressedEncrypted: return WriteBytes(File(name), EncryptedContainer(name, Gzip(bytes), true));
            case kFromText: return;
        }
    }
    HRESULT LoadRoute(IKivXml *doc, Route route, const std::string &name, const std::string &bytes) {
        return route == kFromText ? doc->LoadFromText(U16(bytes).c_str()) : doc->LoadFile(Path(name).c_str());
    }
};

class WholeLoadTest : public RouteTest, public ::testing::WithParamInterface<std::tuple<WholeCase, Route>> {
protected:
    const WholeCase &Case() const { return std::get<0>(GetParam()); }
    Route route() const { return std::get<1>(GetParam()); }

    std::string ParseFailure() const {
        if (route() == kFromText) return kTextParseFailed;
        return route() == kPlainFile || route() == kBareGzip ? kFileParseFailed : kPayloadParseFailed;
    }
};

TEST_P(WholeLoadTest, LoadsWholeOrFails) {
    if (std::find(Case().routes.begin(), Case().routes.end(), route()) == Case().routes.end())
        GTEST_SKIP() << "the document cannot take this route";
    const std::string name = "doc.xml";
    const std::string bytes = Case().bytes();
    WriteRoute(route(), name, bytes);
    Document doc = Load("<open/>");
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const HRESULT hr = LoadRoute(doc.get(), route(), name, bytes);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    if (!Case().bLoads) {
        EXPECT_EQ(hr, E_INVALIDARG);
        EXPECT_THAT(log.errors(), ElementsAre(ParseFailure()));
        EXPECT_EQ(doc->SaveFile(nullptr), E_HANDLE);
        return;
    }
    ASSERT_EQ(hr, S_OK);
    IKivXmlNode *text = nullptr;
    IKivXmlNode *after = nullptr;
    ASSERT_EQ(doc->GetNode(u"/r/t", &text), S_OK);
    const Bstr value(Node(text)->GetText());
    EXPECT_EQ(value ? SysStringLen(value.get()) : 0u, Case().nText);
    EXPECT_EQ(doc->GetNode(u"/r/after", &after), S_OK);
    Node(after).reset();
    EXPECT_THAT(log.errors(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Documents, WholeLoadTest,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::ValuesIn(kAllRoutes)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    RouteName(std::get<1>(info.param));
                         });

// Every route reads line ends as XML reads them: each CR LF pair and each
// lone CR is one LF, CDATA sections included (which libxml2's push parser
// leaves alone). A section longer than what the parser is given at a time
// reaches it in pieces, the first of 300 bytes: lines of 299 characters put
// a CR at the end of that piece and its LF at the start of the next.
class LineEndTest : public RouteTest, public ::testing::WithParamInterface<Route> {
protected:
    static std::string LongSection() {
        std::string lines;
        for (int i = 0; i < 1000; ++i) lines += std::string(299, 'x') + (i % 5 == 4 ? "\r" : "\r\n");
        return lines;
    }
    static std::string WithLineFeeds(const std::string &text) {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
            out += text[i] == '\r' ? '\n' : text[i];
        }
        return out;
    }
    std::string TextAt(IKivXml *doc, const char16_t *path) {
        IKivXmlNode *node = nullptr;
        EXPECT_EQ(doc->GetNode(path, &node), S_OK) << U8(path);
        return node ? Take(Node(node)->GetText()) : "<no node>";
    }
};

TEST_P(LineEndTest, LineEndsBecomeLineFeeds) {
    const std::string name = "line-ends.xml";
    const std::string bytes = "<r a=\"1\r\n2\"><t>x\r\ny</t><c><![CDATA[a\r\nb\rc]]></c>"
                              "<twice><![CDATA[\r\nc\rd\r\r\ne]]></twice><split><![CDATA[a\r]]><![CDATA[\nb]]></split>"
                              "<long><![CDATA[" + LongSection() + "!]]></long></r>";
    WriteRoute(GetParam(), name, bytes);
    Document doc = NewDocument();
    ASSERT_EQ(LoadRoute(doc.get(), GetParam(), name, bytes), S_OK);
    IKivXmlNode *root = nullptr;
    IKivXmlAttribute *a = nullptr;
    ASSERT_EQ(doc->GetRootNode(&root), S_OK);
    Node owned(root);
    ASSERT_EQ(owned->GetAttribute(u"a", &a), S_OK);
    EXPECT_EQ(Take(Attribute(a)->GetStringValue()), "1 2");
    EXPECT_EQ(TextAt(doc.get(), u"/r/t"), "x\ny");
    EXPECT_EQ(TextAt(doc.get(), u"/r/c"), "a\nb\nc");
    EXPECT_EQ(TextAt(doc.get(), u"/r/twice"), "\nc\nd\n\ne");
    // A CR that ends one section and an LF that starts the next are no pair.
    EXPECT_EQ(TextAt(doc.get(), u"/r/split"), "a\n\nb");
    EXPECT_EQ(TextAt(doc.get(), u"/r/long"), WithLineFeeds(LongSection()) + "!");
    EXPECT_THAT(log.errors(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Routes, LineEndTest, ::testing::ValuesIn(kAllRoutes),
                         [](const auto &info) { return std::string(RouteName(info.param)); });

// Gzip that inflates beyond the bound fails as it streams, whatever the
// ratio: here a small document followed by more than a gigabyte of blanks,
// in gzip members of 16 MiB each (some 16 KB of gzip apiece). Bare gzip
// files and both compressed modes inflate through the same reader; a bare
// gzip file, which may hold many members where a container's payload holds
// one, stands for them. Inflating a gigabyte takes minutes under valgrind,
// so the test runs everywhere else.
class InflationBoundTest : public StorageTest {};

TEST_F(InflationBoundTest, GzipBeyondTheBoundIsRefused) {
#if __has_include(<valgrind/valgrind.h>)
    if (RUNNING_ON_VALGRIND) GTEST_SKIP() << "a gigabyte to inflate";
#endif
    const size_t nMember = 16u << 20;
    const std::string blanks = Gzip(std::string(nMember, ' '), 9);
    std::string gzip = Gzip("<?xml version=\"1.0\"?>\n<r/>");
    for (size_t nInflated = 0; nInflated <= GzipInflater::kMaxInflatedBytes; nInflated += nMember) gzip += blanks;
    ASSERT_LT(gzip.size(), 2u << 20);
    WriteBytes(File("bare.xml.gz"), gzip);
    Document doc = NewDocument();
    EXPECT_EQ(doc->LoadFile(Path("bare.xml.gz").c_str()), E_INVALIDARG);
    EXPECT_THAT(log.errors(), ElementsAre(kFileParseFailed));
}

// There is no ratio bound: deflate's best ratio (about 1,032) is reached by
// documents of the library's own, which load back.
TEST_F(InflationBoundTest, MostRepetitiveDocumentsLoadBack) {
    std::string xml = "<r>";
    for (int i = 0; i < 1000000; ++i) xml += "<a/>";
    xml += "</r>";
    Document source = Load(xml);
    source->SetCompression(TRUE);
    ASSERT_EQ(source->SaveFile(Path("compressed.xml").c_str()), S_OK);
    EXPECT_GT(xml.size() / (fs::file_size(File("compressed.xml")) - 36), 1000u);
    Document doc = NewDocument();
    ASSERT_EQ(doc->LoadFile(Path("compressed.xml").c_str()), S_OK);
    IKivXmlNode *root = nullptr;
    ASSERT_EQ(doc->GetRootNode(&root), S_OK);
    EXPECT_EQ(Node(root)->GetChildCount(), 1000000);
}

}  // namespace
}  // namespace storage_test
