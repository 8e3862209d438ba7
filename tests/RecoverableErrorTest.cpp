// Errors that libxml2 reports and recovers from, as XML lets a processor
// do, do not fail a load: the document loads by every route and holds what
// libxml2's own reading of the same bytes holds. Most reach libxml2's
// parser context; two (a predefined entity or a notation declared again)
// reach the thread's error handler, which also hears the errors that do
// cost part of the input. A fatal error still fails the load with its
// usual code and message.
#include "CaseNames.h"
#include "StorageTest.h"
#include "support/LibXml.h"
#include "support/QuietLibXmlErrors.h"

namespace storage_test {
namespace {

using casenames::operator<<;

using ::testing::ElementsAre;
using ::testing::IsEmpty;

enum Route { kFromText, kPlainFile, kCompressed, kEncrypted, kCompressedEncrypted };
const char *const kRouteNames[] = {"FromText", "PlainFile", "Compressed", "Encrypted", "CompressedEncrypted"};

struct RecoverableCase {
    const char *name;
    const char *xml;
    bool bLoads;
};

const RecoverableCase kCases[] = {
    // Reported outside the parser context.
    {"PredefinedEntityRedeclared", "<!DOCTYPE r [<!ENTITY lt \"<\">]><r>a &lt; b</r>", true},
    {"PredefinedEntityRedeclaredExternal", "<!DOCTYPE r [<!ENTITY quot SYSTEM \"q.ent\">]><r a=\"&quot;\">&quot;</r>",
     true},
    {"PredefinedEntityRedeclaredInParameterEntity",
     "<!DOCTYPE r [<!ENTITY % e \"<!ENTITY amp 'x'>\"> %e;]><r>a &amp; b</r>", true},
    {"NotationRedeclared", "<!DOCTYPE r [<!NOTATION n SYSTEM \"a\"><!NOTATION n PUBLIC \"b\">]><r/>", true},
    // Reported to the parser context.
    {"IdTwice", "<!DOCTYPE r [<!ATTLIST e id ID #IMPLIED>]><r><e id=\"a\"/><e id=\"a\"/></r>", true},
    {"XmlIdNotAName", "<r xml:id=\"1a\"/>", true},
    {"ElementRedeclared", "<!DOCTYPE r [<!ELEMENT r ANY><!ELEMENT r EMPTY>]><r/>", true},
    {"InvalidDefaultValue", "<!DOCTYPE r [<!ATTLIST r a NMTOKEN \" \">]><r/>", true},
    {"UndeclaredEntityWithExternalSubset", "<!DOCTYPE r SYSTEM \"r.dtd\"><r a=\"&e;\">&e;</r>", true},
    {"UndefinedPrefix", "<a:r b:x=\"1\"/>", true},
    {"EmptyNamespaceForPrefix", "<r xmlns:a=\"u\"><a:e xmlns:a=\"\"/></r>", true},
    {"NamespacedAttributeTwice", "<r xmlns:a=\"u\" xmlns:b=\"u\" a:x=\"1\" b:x=\"2\"/>", true},
    {"XmlPrefixRebound", "<r xmlns:xml=\"urn:other\"/>", true},
    // Fatal: the parse stops.
    {"UndeclaredEntityStandalone", "<?xml version=\"1.0\" standalone=\"yes\"?><r>&e;</r>", false},
    {"AttributeTwice", "<r xmlns:a=\"u\" a:x=\"1\" a:x=\"2\"/>", false},
    {"UnparsedEntityInContent", "<!DOCTYPE r [<!ENTITY e SYSTEM \"e\" NDATA n>]><r>&e;</r>", false},
};

// libxml2's reading of the bytes with the library's options, serialised;
// empty when libxml2 refuses them.
std::string LibXml2Reading(const std::string &xml) {
    QuietLibXmlErrors quiet;
    ParserContextHandle context = NewParserContext();
    const XmlDocHandle doc(
        xmlCtxtReadMemory(context.get(), xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, kParseOptions));
    if (!doc) return {};
    int nSize = 0;
    const XmlText bytes = SerialiseDocument(doc.get(), nSize);
    return std::string(reinterpret_cast<const char *>(bytes.get()), static_cast<size_t>(nSize));
}

class RecoverableErrorTest : public StorageTest,
                             public ::testing::WithParamInterface<std::tuple<RecoverableCase, Route>> {
protected:
    const RecoverableCase &Case() const { return std::get<0>(GetParam()); }
    Route route() const { return std::get<1>(GetParam()); }

    HRESULT LoadByRoute(IKivXml *doc, const std::string &xml) {
        const std::string name = "doc.xml";
        switch (route()) {
            case kFromText: return doc->LoadFromText(U16(xml).c_str());
            case kPlainFile: WriteBytes(File(name), xml); break;
            case kCompressed: WriteBytes(File(name), CompressedContainer(Gzip(xml))); break;
            case kEncrypted: WriteBytes(File(name), EncryptedContainer(name, xml, false)); break;
            case kCompressedEncrypted: WriteBytes(File(name), EncryptedContainer(name, Gzip(xml), true)); break;
        }
        return doc->LoadFile(Path(name).c_str());
    }

    std::string ParseFailure() const {
        if (route() == kFromText) return "CKivXml::LoadFromText Invalid XML buffer xmlParseMemory FAILED";
        return route() == kPlainFile ? kFileParseFailed : kPayloadParseFailed;
    }
};

TEST_P(RecoverableErrorTest, LoadsAsLibXml2ReadsIt) {
    const std::string reading = LibXml2Reading(Case().xml);
    ASSERT_EQ(!reading.empty(), Case().bLoads) << "libxml2 no longer reads this document as expected";
    Document doc = NewDocument();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const HRESULT hr = LoadByRoute(doc.get(), Case().xml);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    if (!Case().bLoads) {
        EXPECT_EQ(hr, E_INVALIDARG);
        EXPECT_THAT(log.errors(), ElementsAre(ParseFailure()));
        return;
    }
    ASSERT_EQ(hr, S_OK);
    EXPECT_THAT(log.errors(), IsEmpty());
    doc->SetCompression(FALSE);
    doc->SetEncryption(FALSE);
    ASSERT_EQ(doc->SaveFile(Path("saved.xml").c_str()), S_OK);
    EXPECT_EQ(ReadBytes(File("saved.xml")), reading);
}

INSTANTIATE_TEST_SUITE_P(Documents, RecoverableErrorTest,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(kFromText, kPlainFile, kCompressed, kEncrypted,
                                                              kCompressedEncrypted)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    kRouteNames[std::get<1>(info.param)];
                         });

}  // namespace
}  // namespace storage_test
