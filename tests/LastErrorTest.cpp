// KivXmlGetLastError: the reason of the last failed load, save, create or
// lookup, in words and, for a text, with its line and column. A host reads
// it the same way after every failure; a success leaves none.
#include <cerrno>
#include <cstring>

#include "StorageTest.h"

namespace storage_test {
namespace {

using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The system's own words for an error, as the library passes them on; on
// Windows, where the test sees only the library's view of the system, a
// reason is all that is checked of them.
#if defined(_WIN32)
const std::string kMissingFile;
const std::string kMissingFolder;
const std::string kFolder;
#else
const std::string kMissingFile = std::strerror(ENOENT);
const std::string kMissingFolder = std::strerror(ENOENT);
const std::string kFolder = std::strerror(EISDIR);
#endif

class LastErrorTest : public StorageTest {};

TEST_F(LastErrorTest, NoReasonBeforeAFailureNorAfterASuccess) {
    Document doc = NewDocument();
    const Reason none = LastError(doc.get());
    EXPECT_EQ(none.hr, S_FALSE);
    EXPECT_EQ(none.text, "<null>");
    EXPECT_EQ(none.line, 0);
    EXPECT_EQ(none.column, 0);

    ASSERT_EQ(doc->LoadFromText(u"<r><a></r>"), E_INVALIDARG);
    EXPECT_EQ(LastError(doc.get()).hr, S_OK);
    ASSERT_EQ(doc->LoadFromText(u"<r/>"), S_OK);
    EXPECT_EQ(LastError(doc.get()).hr, S_FALSE);

    // Asking twice gives the same; other calls leave the reason alone.
    ASSERT_EQ(doc->SaveFile(Path("no-such-folder/a.xml").c_str()), E_FAIL);
    const Reason first = LastError(doc.get());
    doc->SetCompression(TRUE);
    const Reason second = LastError(doc.get());
    EXPECT_EQ(second.text, first.text);
    EXPECT_EQ(second.hr, S_OK);
}

TEST_F(LastErrorTest, Arguments) {
    Document doc = NewDocument();
    BSTR bstr = nullptr;
    LONG line = 0;
    EXPECT_EQ(KivXmlGetLastError(nullptr, &bstr, &line, &line), E_POINTER);
    EXPECT_EQ(KivXmlGetLastError(doc.get(), nullptr, &line, &line), E_POINTER);
    ASSERT_EQ(doc->LoadFromText(u"<root>"), E_INVALIDARG);
    EXPECT_EQ(KivXmlGetLastError(doc.get(), &bstr, nullptr, nullptr), S_OK);
    EXPECT_EQ(Take(bstr), "the text ends before the end tag of 'root'");
}

// A text that is no well-formed XML: libxml2's words, where it found the
// fault. The log keeps its one designed message.
TEST_F(LastErrorTest, NotWellFormedTextHasLineAndColumn) {
    struct Case {
        const char16_t *text;
        std::string reason;
        LONG line;
        LONG column;
    };
    const Case cases[] = {
        {u"<r>\n  <a>\n  </b>\n</r>", "Opening and ending tag mismatch: a line 2 and b", 3, 7},
        {u"<r a='1' a='2'/>", "Attribute a redefined", 1, 15},
        {u"<r>&undeclared;</r>", "Entity 'undeclared' not defined", 1, 16},
        {u"<r>\n  <a>text", "the text ends before the end tag of 'a'", 2, 10},
        {u"", "the text holds no whole element", 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(U8(c.text));
        Document doc = NewDocument();
        log.clear();
        ASSERT_EQ(doc->LoadFromText(c.text), E_INVALIDARG);
        const Reason reason = LastError(doc.get());
        EXPECT_EQ(reason.text, c.reason);
        EXPECT_EQ(reason.line, c.line);
        EXPECT_EQ(reason.column, c.column);
        EXPECT_EQ(log.errors(),
                  std::vector<std::string>{"CKivXml::LoadFromText Invalid XML buffer xmlParseMemory FAILED"});
    }
}

// A document refused for a bound names the bound, and where it was met.
TEST_F(LastErrorTest, BoundsAreNamed) {
    auto attributes = [](int nCount) {
        std::string tag;
        for (int i = 0; i < nCount; ++i) tag += " a" + std::to_string(i) + "=''";
        return tag;
    };
    std::string declarations = "<!DOCTYPE r [<!ATTLIST r";
    for (int i = 0; i < 5001; ++i) declarations += " d" + std::to_string(i) + " CDATA ''";
    // 4 MB of text from 21 kB of document.
    std::string blowup = "<!DOCTYPE r [<!ENTITY big '" + std::string(20000, 'x') + "'>]><r>";
    for (int i = 0; i < 200; ++i) blowup += "&big;";
    struct Case {
        std::string text;
        std::string reason;
        bool bPlaced;
    };
    const Case cases[] = {
        {"<r>\n<e" + attributes(5001) + "/></r>", "the element 'e' has more than 5000 attributes and namespace declarations",
         true},
        {declarations + ">]><r/>", "the document type declares more than 5000 attributes for the element 'r'", true},
        {blowup + "</r>",
         "the document's entity references stand for more text than a document of its size may", false},
    };
    for (const Case &c : cases) {
        Document doc = NewDocument();
        ASSERT_EQ(doc->LoadFromText(U16(c.text).c_str()), E_INVALIDARG);
        const Reason reason = LastError(doc.get());
        EXPECT_EQ(reason.text, c.reason);
        EXPECT_EQ(reason.line > 0, c.bPlaced) << reason.line;
    }
}

// Files that cannot be read give the system's words, whichever the edition
// (the x64 edition logs nothing for them).
TEST_F(LastErrorTest, FilesThatCannotBeRead) {
    fs::create_directories(File("folder.xml"));
    const std::pair<std::string, std::string> cases[] = {
        {"missing.xml", kMissingFile},
        {"no-such-folder/a.xml", kMissingFolder},
        {"folder.xml", kFolder},
    };
    for (const auto &[name, reason] : cases) {
        Document doc = NewDocument();
        EXPECT_NE(doc->LoadFile(Path(name).c_str()), S_OK) << name;
        const std::string text = LastError(doc.get()).text;
        EXPECT_THAT(text, EndsWith(reason)) << name;
        EXPECT_NE(text, "<null>") << name;
    }
}

// A plain file that is no well-formed XML names its line, as xmllint does.
TEST_F(LastErrorTest, BrokenFileHasItsLine) {
    std::string text = "<config>\n";
    for (int i = 0; i < 113; ++i) text += "  <item/>\n";
    text += "  <item>\n</config>\n";
    WriteBytes(File("broken.conf"), text);
    WriteBytes(File("broken.conf.gz"), Gzip(text));
    for (const char *name : {"broken.conf", "broken.conf.gz"}) {
        Document doc = NewDocument();
        ASSERT_EQ(doc->LoadFile(Path(name).c_str()), E_INVALIDARG);
        const Reason reason = LastError(doc.get());
        EXPECT_EQ(reason.text, "Opening and ending tag mismatch: item line 115 and config") << name;
        EXPECT_EQ(reason.line, 116) << name;
        EXPECT_EQ(reason.column, 10) << name;
    }
}

// Each protection mode fails a save into a missing folder, or onto a
// folder, with the same reason, though the log and the codes differ. The
// reason names the file as the system does (Windows by its final path).
TEST_F(LastErrorTest, SavesThatCannotBeWritten) {
    fs::create_directories(File("taken"));
    const std::string missing = "no-such-folder/a.cfg";
    for (const BOOL bCompression : {FALSE, TRUE}) {
        for (const BOOL bEncryption : {FALSE, TRUE}) {
            SCOPED_TRACE(std::to_string(bCompression) + std::to_string(bEncryption));
            Document doc = Load(kText);
            doc->SetCompression(bCompression);
            doc->SetEncryption(bEncryption);
            EXPECT_TRUE(FAILED(doc->SaveFile(Path(missing).c_str())));
            EXPECT_THAT(LastError(doc.get()).text,
                        AllOf(StartsWith("cannot create a new file beside '"), HasSubstr("a.cfg': " + kMissingFolder)));
            EXPECT_TRUE(FAILED(doc->SaveFile(Path("taken").c_str())));
            EXPECT_THAT(LastError(doc.get()).text, EndsWith("taken' is a folder"));
        }
    }
    EXPECT_THAT(Listing(), ::testing::ElementsAre("taken"));
}

TEST_F(LastErrorTest, SaveWithoutADocument) {
    Document doc = NewDocument();
    EXPECT_EQ(doc->SaveFile(Path("a.xml").c_str()), E_HANDLE);
    EXPECT_EQ(LastError(doc.get()).text, kNotOpen);
}

// Lookups: a path that is no XPath gives libxml2's words, one whose value
// is no node set or that matches nothing says so; the designed log stays.
TEST_F(LastErrorTest, Lookups) {
    struct Case {
        const char16_t *path;
        std::string reason;
    };
    const Case cases[] = {
        {u"//policy[", "the path is no XPath libxml2 can evaluate: Invalid expression"},
        {u"/r/@a = 1", "the value of the path '/r/@a = 1' is no node set"},
        {u"/r/missing", "no element matches the path '/r/missing'"},
        {u"//@a", "no element matches the path '//@a'"},
    };
    Document doc = Load("<r a='1'><b/></r>");
    for (const Case &c : cases) {
        SCOPED_TRACE(U8(c.path));
        IKivXmlNode *pNode = nullptr;
        EXPECT_EQ(doc->GetNode(c.path, &pNode), E_FAIL);
        Node node(pNode);
        const Reason reason = LastError(doc.get());
        EXPECT_EQ(reason.text, c.reason);
        EXPECT_EQ(reason.line, 0);
    }
    IKivXmlNode *pFound = nullptr;
    ASSERT_EQ(doc->GetNode(u"/r/b", &pFound), S_OK);
    Node found(pFound);
    EXPECT_EQ(LastError(doc.get()).hr, S_FALSE);
}

TEST_F(LastErrorTest, CreateNamesWhatIsWrong) {
    Document doc = NewDocument();
    IKivXmlNode *pRoot = nullptr;
    EXPECT_EQ(doc->Create(Path("new.xml").c_str(), u"no name", &pRoot), E_FAIL);
    EXPECT_EQ(LastError(doc.get()).text, "the root name 'no name' is no XML name");
    EXPECT_EQ(doc->Create(Path("no-such-folder/new.xml").c_str(), u"settings", &pRoot), E_FAIL);
    EXPECT_THAT(LastError(doc.get()).text, HasSubstr(kMissingFolder));
    ASSERT_EQ(doc->Create(Path("new.xml").c_str(), u"settings", &pRoot), S_OK);
    Node root(pRoot);
    EXPECT_EQ(LastError(doc.get()).hr, S_FALSE);
}

}  // namespace
}  // namespace storage_test
