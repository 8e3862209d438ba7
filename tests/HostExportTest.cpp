// The C exports beside GetLibXmlInterface that hosts such as the orvane tool
// use: the document's text in memory, and the key name of renamed
// containers.
#include "StorageTest.h"

namespace storage_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class HostExportTest : public StorageTest {};

// Each mode loads into the same text, the text a plain save writes of a
// document declared UTF-8; any other document is declared UTF-8, as the
// text now is, with its characters as they are. Nothing of the document
// reaches the folder.
TEST_F(HostExportTest, TextOfTheOpenDocument) {
    struct Case {
        const char *name;
        std::string bytes;
        std::string text;
    };
    const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a b=\"\xE9\">\xE0</a>\n";
    Saved("compressed.cfg", TRUE, FALSE);
    Saved("encrypted.cfg", FALSE, TRUE);
    Saved("both.cfg", TRUE, TRUE);
    const Case cases[] = {
        {"plain.xml", kText, kText},
        {"compressed.cfg", "", kText},
        {"encrypted.cfg", "", kText},
        {"both.cfg", "", kText},
        {"latin1.xml", latin1, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a b=\"\u00e9\">\u00e0</a>\n"},
        {"undeclared.xml", "<a>\u4e2d</a>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>\u4e2d</a>\n"},
    };
    for (const Case &c : cases) {
        if (!c.bytes.empty()) WriteBytes(File(c.name), c.bytes);
    }
    const std::vector<std::string> before = Listing();
    for (const Case &c : cases) {
        Document doc = NewDocument();
        ASSERT_EQ(doc->LoadFile(Path(c.name).c_str()), S_OK) << c.name;
        EXPECT_EQ(Take(KivXmlGetText(doc.get())), c.text) << c.name;
    }
    EXPECT_EQ(Listing(), before);
    EXPECT_THAT(log.errors(), IsEmpty());
}

TEST_F(HostExportTest, TextNeedsAnOpenDocument) {
    Document doc = NewDocument();
    EXPECT_EQ(KivXmlGetText(doc.get()), nullptr);
    EXPECT_EQ(KivXmlGetText(nullptr), nullptr);
    EXPECT_THAT(log.errors(), ElementsAre("CKivXml::GetText m_bOpen=FALSE No File Open ?", "KivXmlGetText pXml=NULL"));
}

// A container renamed outside the library opens under the name it was
// saved under, saves back with that key, and no longer opens once the key
// name is dropped.
TEST_F(HostExportTest, KeyNameOpensARenamedContainer) {
    for (const BOOL bCompression : {FALSE, TRUE}) {
        Saved("app.cfg", bCompression, TRUE);
        fs::rename(File("app.cfg"), File("renamed.cfg"));
        Document doc = NewDocument();
        ASSERT_EQ(doc->LoadFile(Path("renamed.cfg").c_str()), E_FAIL);
        ASSERT_EQ(KivXmlSetKeyName(doc.get(), u"/elsewhere/app.cfg"), S_OK);
        ASSERT_EQ(doc->LoadFile(Path("renamed.cfg").c_str()), S_OK);
        ASSERT_EQ(doc->SaveFile(nullptr), S_OK);
        const std::string bytes = ReadBytes(File("renamed.cfg"));
        const Header header = HeaderOf(bytes);
        std::string plain = KeyOf(u"app.cfg").Decrypt(bytes.substr(36)).substr(0, header.plainSize);
        EXPECT_EQ(header.compressed ? Gunzip(plain) : plain, kText) << bCompression;

        ASSERT_EQ(KivXmlSetKeyName(doc.get(), nullptr), S_OK);
        EXPECT_EQ(doc->LoadFile(Path("renamed.cfg").c_str()), E_FAIL);
    }
    EXPECT_THAT(log.errors(), IsEmpty());
}

TEST_F(HostExportTest, KeyNameNeedsAFileName) {
    Document doc = NewDocument();
    EXPECT_EQ(KivXmlSetKeyName(nullptr, u"app.cfg"), E_POINTER);
    EXPECT_EQ(KivXmlSetKeyName(doc.get(), u""), E_INVALIDARG);
    EXPECT_EQ(KivXmlSetKeyName(doc.get(), u"folder/"), E_INVALIDARG);
    EXPECT_THAT(log.errors(),
                ElementsAre("KivXmlSetKeyName pXml=NULL", "CKivXml::SetKeyName(...) pstrKeyName has no file name",
                            "CKivXml::SetKeyName(...) pstrKeyName has no file name"));
}

}  // namespace
}  // namespace storage_test
