// The W3C XML conformance suite as a differential test. Every XML 1.0
// document its catalogues list (valid, invalid, not well-formed and error
// cases alike) is loaded by each route a host has: the plain file, the
// file's text as UTF-16 where its encoding lets it be one, and the file's
// bytes as the payload of a container of each mode. Each load must give the
// verdict of libxml2's own reading of the same bytes with the library's
// options, and a document both accept must save back to libxml2's
// serialisation of its own reading, byte for byte but for two things
// libxml2 itself does not keep fixed: the order it writes notations in,
// and CRs it leaves in a public identifier or (reading files) a CDATA
// section. The one designed difference: the x64 edition refuses a file too
// short for its 8-byte probe (two documents of the suite, `<doc/>`).
//
// scripts/install-deps fetches the suite into build/deps; without it the
// test is skipped.
#include <algorithm>
#include <regex>

#include <libxml/uri.h>

#include "StorageTest.h"
#include "support/Edition.h"
#include "support/LibXml.h"
#include "support/QuietLibXmlErrors.h"

namespace storage_test {
namespace {

const fs::path kSuiteFolder = ORVANE_XMLCONF_DIR;

// A test document of the suite; a catalogue that could not be read stands
// as one whose type is kUnreadCatalogue, and a missing suite as one
// without a file.
struct SuiteDocument {
    std::string id;
    std::string type;
    fs::path file;
};

constexpr const char *kUnreadCatalogue = "unread catalogue";

std::ostream &operator<<(std::ostream &os, const SuiteDocument &d) { return os << d.id << " (" << d.type << ")"; }

std::string Attribute(xmlNode *pNode, const char *pszName) {
    const XmlText value(xmlGetProp(pNode, BAD_CAST pszName));
    return value ? reinterpret_cast<const char *>(value.get()) : "";
}

// The XML 1.0 tests of one catalogue file: an external entity of the main
// catalogue, read as the content of an element so that its own xml:base
// attributes and location give each test's file.
void AddCatalogue(const fs::path &catalogue, std::vector<SuiteDocument> &documents) {
    std::string content = ReadBytes(catalogue);
    if (content.compare(0, 5, "<?xml") == 0) content.erase(0, content.find("?>") + 2);
    content = "<TESTCASES>" + content + "</TESTCASES>";
    XmlDocHandle doc(xmlReadMemory(content.data(), static_cast<int>(content.size()), catalogue.string().c_str(),
                                   nullptr, kParseOptions));
    const XPathContextHandle context = doc ? NewXPathContext(doc.get()) : nullptr;
    const XPathObjectHandle tests(
        context ? xmlXPathEvalExpression(BAD_CAST "//TEST[not(@VERSION) or @VERSION = '1.0']", context.get())
                : nullptr);
    if (!tests || !tests->nodesetval) {
        documents.push_back({catalogue.stem().string(), kUnreadCatalogue, catalogue});
        return;
    }
    for (int i = 0; i < tests->nodesetval->nodeNr; ++i) {
        xmlNode *pTest = tests->nodesetval->nodeTab[i];
        const XmlText base(xmlNodeGetBase(doc.get(), pTest));
        const XmlText file(xmlBuildURI(BAD_CAST Attribute(pTest, "URI").c_str(), base.get()));
        documents.push_back({Attribute(pTest, "ID"), Attribute(pTest, "TYPE"), reinterpret_cast<const char *>(file.get())});
    }
}

// The documents of the catalogues the main one includes, in its order. A
// single placeholder stands for a suite that is not there.
std::vector<SuiteDocument> SuiteDocuments() {
    std::vector<SuiteDocument> documents;
    const fs::path main = kSuiteFolder / "xmlconf.xml";
    XmlDocHandle doc(xmlReadFile(main.string().c_str(), nullptr, kParseOptions));
    if (!doc) return {{"SuiteNotInstalled", "", {}}};
    for (xmlNode *pSet = xmlDocGetRootElement(doc.get())->children; pSet; pSet = pSet->next) {
        for (xmlNode *pPart = pSet->children; pPart; pPart = pPart->next) {
            if (pPart->type != XML_ENTITY_REF_NODE) continue;
            const xmlEntity *pEntity = xmlGetDocEntity(doc.get(), pPart->name);
            if (pEntity && pEntity->URI) AddCatalogue(reinterpret_cast<const char *>(pEntity->URI), documents);
        }
    }
    return documents;
}

// libxml2's reading of bytes with the library's options, or NULL when it
// refuses them; what it reports outside the parser is not printed.
XmlDocHandle Reference(const std::string &bytes, int iExtraOptions = 0) {
    QuietLibXmlErrors quiet;
    ParserContextHandle context = NewParserContext();
    return XmlDocHandle(xmlCtxtReadMemory(context.get(), bytes.data(), static_cast<int>(bytes.size()), nullptr,
                                          nullptr, kParseOptions | iExtraOptions));
}

// libxml2's reading of UTF-8 that came as UTF-16 text: a declaration of
// another encoding is ignored, as it is for any text a host passes.
XmlDocHandle TextReference(const std::string &utf8) {
    XmlDocHandle doc = Reference(utf8);
    if (doc && (!doc->encoding || xmlStrcasecmp(doc->encoding, BAD_CAST "UTF-8") == 0 ||
                xmlStrcasecmp(doc->encoding, BAD_CAST "UTF8") == 0))
        return doc;
    return Reference(utf8, XML_PARSE_IGNORE_ENC);
}

std::string Serialised(xmlDoc *pDoc) {
    int nSize = 0;
    const XmlText bytes = SerialiseDocument(pDoc, nSize);
    return bytes ? std::string(reinterpret_cast<const char *>(bytes.get()), static_cast<size_t>(nSize)) : "<error>";
}

// The end of the notation declaration that starts at nAt, as libxml2 writes
// one: its name, then quoted literals, then " >" and a line end.
size_t NotationEnd(const std::string &text, size_t nAt) {
    for (size_t i = nAt; i < text.size(); ++i) {
        if (text[i] == '"' || text[i] == '\'') i = std::min(text.find(text[i], i + 1), text.size());
        else if (text.compare(i, 3, " >\n") == 0) return i + 3;
    }
    return text.size();
}

// libxml2 writes the notations of a document type from a hash table whose
// order changes from one table to the next; serialisations are compared
// with each run of notation declarations in sorted order.
std::string WithNotationsSorted(const std::string &text) {
    std::string sorted;
    size_t nAt = 0;
    for (size_t nRun = text.find("<!NOTATION "); nRun != std::string::npos; nRun = text.find("<!NOTATION ", nAt)) {
        sorted += text.substr(nAt, nRun - nAt);
        std::vector<std::string> declarations;
        for (nAt = nRun; text.compare(nAt, 11, "<!NOTATION ") == 0; nAt = NotationEnd(text, nAt))
            declarations.push_back(text.substr(nAt, NotationEnd(text, nAt) - nAt));
        std::sort(declarations.begin(), declarations.end());
        for (const std::string &declaration : declarations) sorted += declaration;
    }
    return sorted + text.substr(nAt);
}

// Text with its line ends made single LFs. The library reads line ends as
// XML does everywhere; libxml2 leaves CRs in a public identifier, and its
// push parser, which reads files, in a CDATA section too.
std::string WithLineEnds(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        out += text[i] == '\r' ? '\n' : text[i];
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    return out;
}

bool DeclaresUtf8OrNothing(const std::string &bytes) {
    static const std::regex declaration(R"(^<\?xml[^>]*encoding\s*=\s*["']([^"']*)["'])");
    // The declaration ends at the first '>': search no further.
    const std::string head = bytes.substr(0, bytes.find('>'));
    std::smatch match;
    if (!std::regex_search(head, match, declaration)) return true;
    return xmlStrcasecmp(BAD_CAST match[1].str().c_str(), BAD_CAST "UTF-8") == 0;
}

// Every surrogate in a pair.
bool IsWellFormedUtf16(const std::u16string &text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] >= 0xDC00 && text[i] <= 0xDFFF) return false;
        if (text[i] < 0xD800 || text[i] > 0xDBFF) continue;
        if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
        ++i;
    }
    return true;
}

// The file's characters as UTF-16, when they can be one: UTF-16 with a
// byte order mark, or UTF-8 (ASCII whatever it declares). Empty when the
// file is in another encoding or holds a NUL, which would end the text.
std::u16string FileText(const std::string &bytes) {
    std::u16string text;
    const bool bLittle = bytes.compare(0, 2, "\xFF\xFE") == 0;
    if (bLittle || bytes.compare(0, 2, "\xFE\xFF") == 0) {
        if (bytes.size() % 2 != 0) return {};
        for (size_t i = 2; i < bytes.size(); i += 2) {
            const auto lo = static_cast<unsigned char>(bytes[bLittle ? i : i + 1]);
            const auto hi = static_cast<unsigned char>(bytes[bLittle ? i + 1 : i]);
            text += static_cast<char16_t>(lo | hi << 8);
        }
        if (!IsWellFormedUtf16(text)) return {};
    } else {
        const std::string utf8 = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? bytes.substr(3) : bytes;
        const bool bAscii = std::none_of(utf8.begin(), utf8.end(), [](char c) { return c & 0x80; });
        if (!bAscii && (!xmlCheckUTF8(BAD_CAST utf8.c_str()) || !DeclaresUtf8OrNothing(utf8))) return {};
        text = U16(utf8);
    }
    return text.find(u'\0') == std::u16string::npos ? text : std::u16string();
}

enum Route { kPlainFile, kFromText, kCompressed, kEncrypted, kCompressedEncrypted };
const char *const kRouteNames[] = {"plain file", "text", "compressed container", "encrypted container",
                                   "compressed and encrypted container"};

class ConformanceSuiteTest : public StorageTest, public ::testing::WithParamInterface<SuiteDocument> {
protected:
    // Some 6,000 saves: in memory where the system has a folder there, as
    // a save waits for the disk to hold the file, and what this test
    // compares is what the save wrote.
    void SetUp() override {
        const fs::path memory = "/dev/shm";
        folder = fs::is_directory(memory) ? MakeTestFolder("orvane-", memory) : MakeTestFolder("orvane-");
    }

    // Loads the document by one route, and when the load and libxml2 both
    // accept it, compares the plain save with libxml2's serialisation.
    void CheckRoute(Route route, const std::string &bytes, const std::u16string &text, xmlDoc *pReference) {
        SCOPED_TRACE(kRouteNames[route]);
        const std::string name = "doc.xml";
        switch (route) {
            case kPlainFile: WriteBytes(File(name), bytes); break;
            case kCompressed: WriteBytes(File(name), CompressedContainer(Gzip(bytes))); break;
            case kEncrypted: WriteBytes(File(name), EncryptedContainer(name, bytes, false)); break;
            case kCompressedEncrypted: WriteBytes(File(name), EncryptedContainer(name, Gzip(bytes), true)); break;
            case kFromText: break;
        }
        Document doc = NewDocument();
        const HRESULT hr = route == kFromText ? doc->LoadFromText(text.c_str()) : doc->LoadFile(Path(name).c_str());
        log.clear();
        // x64 refuses a file too short for its 8-byte probe; x86 reads it as
        // plain XML. Of the suite's short files, libxml2 reads two.
        if (route == kPlainFile && bytes.size() < 8 && !edition::kLoadsUnprobedFileAsPlain) {
            EXPECT_EQ(hr, E_FAIL);
            const bool bListed = GetParam().id == "o-p39pass1" || GetParam().id == "o-p44pass1";
            EXPECT_EQ(pReference != nullptr, bListed) << "the designed exception covers o-p39pass1 and o-p44pass1";
            return;
        }
        ASSERT_EQ(hr, pReference ? S_OK : E_INVALIDARG);
        if (!pReference) return;
        doc->SetCompression(FALSE);
        doc->SetEncryption(FALSE);
        ASSERT_EQ(doc->SaveFile(Path("saved.xml").c_str()), S_OK);
        EXPECT_EQ(WithLineEnds(WithNotationsSorted(ReadBytes(File("saved.xml")))),
                  WithLineEnds(WithNotationsSorted(Serialised(pReference))));
    }
};

TEST_P(ConformanceSuiteTest, LoadsAsLibXml2ReadsIt) {
    if (GetParam().file.empty()) GTEST_SKIP() << "the conformance suite is not in " << kSuiteFolder
                                              << "; scripts/install-deps fetches it";
    ASSERT_NE(GetParam().type, kUnreadCatalogue) << GetParam().file;
    const std::string bytes = ReadBytes(GetParam().file);
    ASSERT_TRUE(fs::is_regular_file(GetParam().file)) << GetParam().file;
    const XmlDocHandle reference = Reference(bytes);
    for (Route route : {kPlainFile, kCompressed, kEncrypted, kCompressedEncrypted})
        CheckRoute(route, bytes, {}, reference.get());
    const std::u16string text = FileText(bytes);
    if (text.empty()) return;
    const XmlDocHandle textReference = TextReference(Utf16ToUtf8String(text.c_str()));
    CheckRoute(kFromText, bytes, text, textReference.get());
}

INSTANTIATE_TEST_SUITE_P(Xmlconf, ConformanceSuiteTest, ::testing::ValuesIn(SuiteDocuments()),
                         [](const auto &info) {
                             std::string name = info.param.id;
                             for (char &c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
}  // namespace storage_test
