// The C exports beside GetLibXmlInterface that hosts such as the orvane tool
// use: the document's text in memory, the key name of renamed containers,
// and validation of the loaded tree.
#include "StorageTest.h"

namespace storage_test {
namespace {

using ::testing::Contains;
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

// A document without an XML declaration whose internal DTD takes four
// lines: its undeclared element is on line 7 of the file, line 8 of the
// text the library writes of it, which starts with a declaration.
const char kUndeclared[] = "<!DOCTYPE config [\n<!ELEMENT config (name)>\n<!ELEMENT name (#PCDATA)>\n]>\n"
                           "<config>\n<name>a</name>\n<extra/>\n</config>\n";

// One report of KivXmlValidate, "file:line: message", file "-" for the
// document itself.
void Collect(void *context, const char16_t *pstrFile, LONG lLine, const char16_t *pstrMessage) {
    static_cast<std::vector<std::string> *>(context)->push_back((pstrFile ? U8(pstrFile) : "-") + ":" +
                                                                std::to_string(lLine) + ": " + U8(pstrMessage));
}

class ValidateExportTest : public StorageTest {
protected:
    std::vector<std::string> Validated(IKivXml *doc, int iKind, const std::string &schema, HRESULT expected) {
        std::vector<std::string> reports;
        EXPECT_EQ(KivXmlValidate(doc, iKind, schema.empty() ? nullptr : Path(schema).c_str(), Collect, &reports),
                  expected)
            << iKind << " " << schema;
        return reports;
    }
};

// The lines are those of the text that was read, whatever its storage: a
// plain or gzip file, or the payload of a container, compressed,
// encrypted or both. The tree and its text stay as they were.
TEST_F(ValidateExportTest, LinesOfTheTextRead) {
    WriteBytes(File("plain.xml"), kUndeclared);
    WriteBytes(File("gzip.xml.gz"), Gzip(kUndeclared));
    WriteBytes(File("compressed.cfg"), CompressedContainer(Gzip(kUndeclared)));
    WriteBytes(File("encrypted.cfg"), EncryptedContainer("encrypted.cfg", kUndeclared, false));
    WriteBytes(File("both.cfg"), EncryptedContainer("both.cfg", Gzip(kUndeclared), true));
    for (const char *name : {"plain.xml", "gzip.xml.gz", "compressed.cfg", "encrypted.cfg", "both.cfg"}) {
        Document doc = NewDocument();
        ASSERT_EQ(doc->LoadFile(Path(name).c_str()), S_OK) << name;
        const std::string text = Take(KivXmlGetText(doc.get()));
        EXPECT_THAT(Validated(doc.get(), KIV_VALIDATE_OWN_DTD, "", S_FALSE),
                    ElementsAre("-:5: Element config content does not follow the DTD, expecting (name), got "
                                "(name extra )",
                                "-:7: No declaration for element extra"))
            << name;
        EXPECT_EQ(Take(KivXmlGetText(doc.get())), text) << name;
    }
    EXPECT_THAT(log.errors(), IsEmpty());
}

// Against the DTD the document names beside its file, a DTD, an XML Schema
// or a RELAX NG schema given; what cannot be read is said with E_FAIL, the
// file it is about named.
TEST_F(ValidateExportTest, EachKindOfSchema) {
    WriteBytes(File("config.dtd"), "<!ELEMENT config (name)>\n<!ELEMENT name (#PCDATA)>\n");
    WriteBytes(File("named.xml"), "<!DOCTYPE config SYSTEM \"config.dtd\">\n<config>\n<other/>\n</config>\n");
    WriteBytes(File("lost.xml"), "<!DOCTYPE config SYSTEM \"lost.dtd\">\n<config/>\n");
    WriteBytes(File("none.xml"), "<config>\n<name>a</name>\n</config>\n");
    WriteBytes(File("config.xsd"),
               "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element name=\"config\">"
               "<xs:complexType><xs:sequence><xs:element name=\"name\"/></xs:sequence></xs:complexType>"
               "</xs:element></xs:schema>\n");
    WriteBytes(File("config.rng"), "<element name=\"config\" xmlns=\"http://relaxng.org/ns/structure/1.0\">"
                                   "<element name=\"name\"><text/></element></element>\n");
    WriteBytes(File("broken.dtd"), "<!ELEMENT config (name>\n");
    Document doc = NewDocument();
    ASSERT_EQ(doc->LoadFile(Path("named.xml").c_str()), S_OK);
    EXPECT_THAT(Validated(doc.get(), KIV_VALIDATE_OWN_DTD, "", S_FALSE),
                Contains("-:3: No declaration for element other"));
    ASSERT_EQ(doc->LoadFile(Path("none.xml").c_str()), S_OK);
    EXPECT_THAT(Validated(doc.get(), KIV_VALIDATE_DTD, "config.dtd", S_OK), IsEmpty());
    EXPECT_THAT(Validated(doc.get(), KIV_VALIDATE_XML_SCHEMA, "config.xsd", S_OK), IsEmpty());
    EXPECT_THAT(Validated(doc.get(), KIV_VALIDATE_RELAX_NG, "config.rng", S_OK), IsEmpty());
    EXPECT_THAT(Validated(doc.get(), KIV_VALIDATE_OWN_DTD, "", E_FAIL),
                ElementsAre("-:0: no DTD to validate against: the document declares none"));
    EXPECT_THAT(Validated(doc.get(), KIV_VALIDATE_DTD, "broken.dtd", E_FAIL),
                Contains(::testing::StartsWith(U8(Path("broken.dtd").c_str()) + ":1: ")));
    ASSERT_EQ(doc->LoadFile(Path("named.xml").c_str()), S_OK);
    EXPECT_THAT(Validated(doc.get(), KIV_VALIDATE_XML_SCHEMA, "config.xsd", S_FALSE),
                ElementsAre("-:3: Element 'other': This element is not expected. Expected is ( name )."));
    EXPECT_THAT(Validated(doc.get(), KIV_VALIDATE_RELAX_NG, "config.rng", S_FALSE),
                Contains(::testing::StartsWith("-:3: ")));
    ASSERT_EQ(doc->LoadFile(Path("lost.xml").c_str()), S_OK);
    EXPECT_THAT(Validated(doc.get(), KIV_VALIDATE_OWN_DTD, "", E_FAIL),
                Contains(::testing::StartsWith("lost.dtd:0: failed to load external entity")));
}

// Bad arguments and a closed document are refused before anything is read.
TEST_F(ValidateExportTest, RefusesBadArguments) {
    Document doc = NewDocument();
    std::vector<std::string> reports;
    EXPECT_EQ(KivXmlValidate(nullptr, KIV_VALIDATE_OWN_DTD, nullptr, Collect, &reports), E_POINTER);
    EXPECT_EQ(KivXmlValidate(doc.get(), KIV_VALIDATE_OWN_DTD, nullptr, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(KivXmlValidate(doc.get(), 4, nullptr, Collect, &reports), E_INVALIDARG);
    EXPECT_EQ(KivXmlValidate(doc.get(), KIV_VALIDATE_XML_SCHEMA, nullptr, Collect, &reports), E_INVALIDARG);
    EXPECT_EQ(KivXmlValidate(doc.get(), KIV_VALIDATE_OWN_DTD, nullptr, Collect, &reports), E_HANDLE);
    EXPECT_THAT(reports, IsEmpty());
    EXPECT_EQ(log.errors().size(), 5u);
}

}  // namespace
}  // namespace storage_test
