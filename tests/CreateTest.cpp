/*
 * Tests of Create, which writes an XML declaration and an empty root element to a new file, keeps
 * that document open under the file's name and hands out its root. The fixture records the
 * library's log, so each test checks both the result code and the exact error lines it expects. A
 * refused call leaves the output pointer as it was and writes no file. A bad root name also closes
 * whatever document was open before. A failed save keeps the new document open but records no file
 * name.
 */
#include "StorageTest.h"
#include "support/Edition.h"

namespace storage_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The line Create logs when it cannot load its template. After a name that fails to parse it
// follows LoadFromText's own error; after a name holding markup it is the only line.
constexpr const char *kCreateParseFailed =
    "CKivXml::Create(...) LoadFromText FAILED Invalid buffer -> (invalid root name ?)";

class CreateTest : public StorageTest {};

TEST_F(CreateTest, WritesDeclarationAndEmptyRootAndHandsItOut) {
    Document doc = NewDocument();
    IKivXmlNode *root = nullptr;
    ASSERT_EQ(doc->Create(Path("new.xml").c_str(), u"config", &root), S_OK);
    Node owned(root);
    EXPECT_EQ(Take(root->GetName()), "config");
    EXPECT_EQ(ReadBytes(File("new.xml")), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config>\n</config>\n");
    EXPECT_THAT(log.errors(), IsEmpty());

    // The document remembers its file: a save without a name goes there.
    IKivXmlNode *child = nullptr;
    ASSERT_EQ(root->AddChild(u"item", &child), S_OK);
    Node(child).reset();
    // With no name given, the save goes to the file Create recorded. The added child is written
    // right after the root's opening line, with no line break before the closing tag.
    ASSERT_EQ(doc->SaveFile(nullptr), S_OK);
    EXPECT_EQ(ReadBytes(File("new.xml")),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config>\n<item/></config>\n");
}

TEST_F(CreateTest, NonAsciiRootAndPath) {
    Document doc = NewDocument();
    IKivXmlNode *root = nullptr;
    ASSERT_EQ(doc->Create(Path("r\u00e9pertoire.xml").c_str(), u"r\u00e9glages\u4e2d", &root), S_OK);
    Node owned(root);
    EXPECT_EQ(Take(root->GetName()), "r\u00e9glages\u4e2d");
    EXPECT_EQ(Decode(File("r\u00e9pertoire.xml")).text,
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<r\u00e9glages\u4e2d>\n</r\u00e9glages\u4e2d>\n");
}

TEST_F(CreateTest, NullArgumentsChangeNothing) {
    Document doc = Load("<open/>");
    // A non-null sentinel, so the test can see that a refused call leaves the output pointer
    // alone.
    IKivXmlNode *root = reinterpret_cast<IKivXmlNode *>(0x1);
    EXPECT_EQ(doc->Create(nullptr, nullptr, &root), E_POINTER);
    EXPECT_EQ(doc->Create(Path("a.xml").c_str(), nullptr, &root), E_POINTER);
    EXPECT_EQ(doc->Create(Path("a.xml").c_str(), u"a", nullptr), E_POINTER);
    EXPECT_EQ(root, reinterpret_cast<IKivXmlNode *>(0x1));
    // The first call passes two nulls but logs only the file name. So the arguments are checked in
    // order (file, root name, output pointer) and the first null one stops the call.
    EXPECT_THAT(log.errors(), ElementsAre("CKivXml::Create(...) pstrXMLFile=NULL", "CKivXml::Create(...) pstrRootName=NULL",
                                          "CKivXml::Create(...) ppRootNode=NULL"));
    EXPECT_THAT(Listing(), IsEmpty());
    IKivXmlNode *open = nullptr;
    EXPECT_EQ(doc->GetRootNode(&open), S_OK) << "the open document stays open";
    Node(open).reset();
}

TEST_F(CreateTest, RootNameThatIsNoXmlNameLeavesTheDocumentClosed) {
    // The empty name, a space, a leading digit, markup and a trailing slash all fail to parse as a
    // root element.
    for (const char16_t *name : {u"", u"two words", u"1st", u"a><b", u"a/"}) {
        Document doc = Load("<open/>");
        IKivXmlNode *root = reinterpret_cast<IKivXmlNode *>(0x1);
        EXPECT_EQ(doc->Create(Path("bad.xml").c_str(), name, &root), E_FAIL) << U8(name);
        EXPECT_EQ(root, reinterpret_cast<IKivXmlNode *>(0x1));
        EXPECT_THAT(log.errors(),
                    ElementsAre("CKivXml::LoadFromText Invalid XML buffer xmlParseMemory FAILED", kCreateParseFailed));
        EXPECT_EQ(LastError(doc.get()).text, "the root name '" + U8(name) + "' is no XML name");
        log.clear();
        // E_HANDLE shows the document loaded from "<open/>" was closed by the failed Create.
        EXPECT_EQ(doc->GetRootNode(&root), E_HANDLE) << "closed";
        log.clear();
    }
    EXPECT_THAT(Listing(), IsEmpty());
}

// A root name holding markup can make the template another document that
// parses: it is refused as the names that fail to parse are, and nothing is
// written.
TEST_F(CreateTest, RootNameHoldingMarkupIsRefused) {
    // Each name would close or change the template's root and then open a comment.
    for (const char16_t *name : {u"x><y/></x><!--", u"r/><!--", u"r xmlns=\"urn:x\"/><!--", u"r>&lt;</r><!--"}) {
        Document doc = Load("<open/>");
        IKivXmlNode *root = reinterpret_cast<IKivXmlNode *>(0x1);
        EXPECT_EQ(doc->Create(Path("inj.xml").c_str(), name, &root), E_FAIL) << U8(name);
        EXPECT_EQ(root, reinterpret_cast<IKivXmlNode *>(0x1));
        EXPECT_THAT(log.errors(), ElementsAre(kCreateParseFailed)) << U8(name);
        EXPECT_EQ(LastError(doc.get()).text, "the root name '" + U8(name) + "' is no XML name");
        log.clear();
        EXPECT_EQ(doc->GetRootNode(&root), E_HANDLE) << "closed";
        log.clear();
    }
    EXPECT_THAT(Listing(), IsEmpty());
}

TEST_F(CreateTest, FailedSaveKeepsTheNewDocumentOpenWithoutAName) {
    Document doc = NewDocument();
    IKivXmlNode *root = reinterpret_cast<IKivXmlNode *>(0x1);
    const std::u16string target = Path("missing/new.xml");
    // The folder does not exist, so the save fails even though the template has already loaded.
    EXPECT_EQ(doc->Create(target.c_str(), u"config", &root), E_FAIL);
    EXPECT_EQ(root, reinterpret_cast<IKivXmlNode *>(0x1));
    EXPECT_THAT(log.errors(), ElementsAre("CKivXml::SaveFile xmlSaveFormatFile FAILED FileName=" + U8(target.c_str()),
                                          "CKivXml::Create(...) SaveFile FAILED"));
    EXPECT_THAT(LastError(doc.get()).text, ::testing::StartsWith("cannot create a new file beside '"));
    // The new document is still open after the failed save, so its root can be fetched here.
    ASSERT_EQ(doc->GetRootNode(&root), S_OK);
    Node owned(root);
    EXPECT_EQ(Take(root->GetName()), "config");
    log.clear();
    EXPECT_EQ(doc->SaveFile(nullptr), E_FAIL) << "no file name was recorded";
}

TEST_F(CreateTest, UsesTheProtectionSettingsAsTheyStand) {
    Document doc = Load("<earlier/>");
    // Compression and encryption set before Create apply to the file Create writes.
    doc->SetCompression(TRUE);
    doc->SetEncryption(TRUE);
    IKivXmlNode *root = nullptr;
    ASSERT_EQ(doc->Create(Path("new.cfg").c_str(), u"settings", &root), S_OK);
    Node(root).reset();
    const Decoded decoded = Decode(File("new.cfg"));
    EXPECT_EQ(decoded.mode, "compressed+encrypted");
    EXPECT_EQ(decoded.text, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<settings>\n</settings>\n");

    // A fresh document reloads the protected file, checking that what Create wrote can be read
    // back.
    Document again = NewDocument();
    ASSERT_EQ(again->LoadFile(Path("new.cfg").c_str()), S_OK);
    ASSERT_EQ(again->GetRootNode(&root), S_OK);
    EXPECT_EQ(Take(Node(root)->GetName()), "settings");
}

TEST_F(CreateTest, TracesHoldTheCallsItMakes) {
    if (!edition::kTracesOperations) GTEST_SKIP() << "the x86 edition does not trace Create";
    Document doc = NewDocument();
    IKivXmlNode *root = nullptr;
    const std::string path = U8(Path("t.xml").c_str());
    ASSERT_EQ(doc->Create(Path("t.xml").c_str(), u"r", &root), S_OK);
    Node(root).reset();
    // Calls nest inside Create's trace: LoadFromText with the template, then SaveFile, then
    // GetRootNode. The final "< 0" is Create's own return. The traced template lacks the trailing
    // line break that the saved file has.
    EXPECT_THAT(log.traces(),
                ElementsAre("> CKivXml::Create(LPCWSTR pstrXMLFile = " + path + ",LPCWSTR pstrRootName = r,IKivXmlNode **ppRootNode)",
                            "> CKivXml::LoadFromText pstrText=<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<r>\n</r>", "< 0",
                            "> CKivXml::SaveFile(LPCWSTR pstrXMLFile = " + path + ")", "< 0",
                            "> CKivXml::GetRootNode(IKivXmlNode **ppNode)", "< 0", "< 0"));
}

}  // namespace
}  // namespace storage_test
