// Edits that XML cannot hold are refused before anything changes: a name
// that is no XML name would be written as markup (a name holding
// `x="1" y` becomes two attributes on the next load), and a character XML
// 1.0 cannot carry makes the saved file unreadable, or libxml2 drops the
// text and prints on the host's standard error. After each refusal the
// document saves and loads again as it was.
#include <cstdio>

#include "CaseNames.h"
#include "StorageTest.h"

namespace storage_test {
namespace {

using casenames::operator<<;

using ::testing::ElementsAre;

class RefusedEditTest : public StorageTest {
protected:
    void SetUp() override {
        StorageTest::SetUp();
        doc = Load(kText);
        ASSERT_EQ(doc->GetRootNode(&pRoot), S_OK);
        root.reset(pRoot);
        ASSERT_EQ(root->GetChildAt(0, &pItem), S_OK);
        item.reset(pItem);
        ASSERT_EQ(root->GetAttribute(u"name", &pAttribute), S_OK);
        attribute.reset(pAttribute);
        log.clear();
    }

    // The document saved, loaded again, and serialised as it then is:
    // kText when the refused edit changed nothing.
    std::string SavedAndLoadedAgain() {
        EXPECT_EQ(doc->SaveFile(Path("after.xml").c_str()), S_OK);
        Document again = NewDocument();
        EXPECT_EQ(again->LoadFile(Path("after.xml").c_str()), S_OK);
        return ContentOf(again.get()).text;
    }

    Document doc;
    IKivXmlNode *pRoot = nullptr, *pItem = nullptr;
    IKivXmlAttribute *pAttribute = nullptr;
    Node root, item;
    Attribute attribute;
};

// ------------------------------------------------------------------ names

enum NameOperation { kAddChild, kNodeSetName, kAddAttribute, kAttributeSetName };

struct NameOperationCase {
    const char *name;
    NameOperation operation;
    const char *message;
};

const NameOperationCase kNameOperations[] = {
    {"AddChild", kAddChild, "CKivXmlNode::AddChild(...) Invalid name "},
    {"NodeSetName", kNodeSetName, "CKivXmlNode::SetName(...) Invalid name "},
    {"AddAttribute", kAddAttribute, "CKivXmlNode::AddAttribute(...) Invalid name "},
    {"AttributeSetName", kAttributeSetName, "CKivXmlAttribute::SetName(...) Invalid name "},
};

// Names at and beyond libxml2's bound of 50,000 UTF-8 bytes, which a load
// takes and refuses: 50,000 and 50,001 ASCII letters, 25,000 and 25,001
// e-acutes of two bytes each.
const std::u16string kLongestName(50000, u'n'), kLongestWideName(25000, u'\u00e9');
const std::u16string kNameTooLong(50001, u'n'), kWideNameTooLong(25001, u'\u00e9');

const char16_t *const kRefusedNames[] = {
    u"my key", u"a b", u"1abc", u"a\"b", u"user name=\"mallory\" role=\"admin\"", u"role=\"admin\" comment", u"",
    u"<a", u"a>b", u"a&b", u"a/b", u"a[1]", u"*", u".", u"-a", u"\u00b7a", u"a\u0001", u"c\uFFFF", u"a\u00d7b",
    kNameTooLong.c_str(), kWideNameTooLong.c_str(),
};

// An object an operation made is released; one it refused to make must
// come back NULL.
template <typename T>
void ReleaseOrExpectNull(HRESULT hr, T *pObject) {
    if (SUCCEEDED(hr))
        pObject->Release();
    else
        EXPECT_EQ(pObject, nullptr);
}

class RefusedNameTest : public RefusedEditTest, public ::testing::WithParamInterface<NameOperationCase> {
protected:
    // The operation's result; out-parameters (NULL on failure) and stored
    // results checked.
    HRESULT Apply(const char16_t *pszName) {
        IKivXmlNode *pNode = reinterpret_cast<IKivXmlNode *>(&pNode);
        IKivXmlAttribute *pAdded = reinterpret_cast<IKivXmlAttribute *>(&pAdded);
        HRESULT hr = S_OK;
        switch (GetParam().operation) {
            case kAddChild:
                hr = root->AddChild(pszName, &pNode);
                ReleaseOrExpectNull(hr, pNode);
                EXPECT_EQ(root->isOK(), hr);
                break;
            case kNodeSetName:
                hr = item->SetName(pszName);
                break;
            case kAddAttribute:
                hr = root->AddAttribute(pszName, &pAdded);
                ReleaseOrExpectNull(hr, pAdded);
                EXPECT_EQ(root->isOK(), hr);
                break;
            case kAttributeSetName:
                hr = attribute->SetName(pszName);
                EXPECT_EQ(attribute->isOK(), hr);
                if (FAILED(hr)) {
                    EXPECT_EQ(Take(attribute->GetName()), "name");
                }
                break;
        }
        return hr;
    }
};

TEST_P(RefusedNameTest, ChangesNothing) {
    for (const char16_t *pszName : kRefusedNames) {
        SCOPED_TRACE(U8(pszName).substr(0, 40));
        log.clear();
        EXPECT_EQ(Apply(pszName), E_INVALIDARG);
        EXPECT_THAT(log.errors(), ElementsAre(GetParam().message + U8(pszName)));
        EXPECT_EQ(SavedAndLoadedAgain(), kText);
    }
}

// XML names beyond ASCII, or with a colon, a dot or a hyphen, stay
// accepted, and the document they go into loads again.
TEST_P(RefusedNameTest, XmlNamesAreTaken) {
    for (const char16_t *pszName : {u"caf\u00e9", u"\u4e2d\u6587", u"_a-b.c1", u"\U0001D49C", u"x:item",
                                     u"a\u00b7\u0301", kLongestName.c_str(), kLongestWideName.c_str()}) {
        SCOPED_TRACE(U8(pszName).substr(0, 40));
        log.clear();
        const HRESULT hr = Apply(pszName);
        EXPECT_NE(hr, E_INVALIDARG);
        EXPECT_EQ(doc->SaveFile(Path("after.xml").c_str()), S_OK);
        Document again = NewDocument();
        EXPECT_EQ(again->LoadFile(Path("after.xml").c_str()), S_OK);
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, RefusedNameTest, ::testing::ValuesIn(kNameOperations),
                         [](const auto &info) { return std::string(info.param.name); });

// ------------------------------------------------------------------- text

// With and without an encoding declaration: without one libxml2 writes
// characters as references, and reports those it cannot write on stderr.
struct DocumentCase {
    const char *name;
    const char *text;
};

const DocumentCase kDocuments[] = {
    {"Declared", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r v=\"old\">old</r>\n"},
    {"Undeclared", "<?xml version=\"1.0\"?>\n<r v=\"old\">old</r>\n"},
};

const char16_t kRefusedCharacters[] = {0x1, 0x8, 0xB, 0xC, 0xE, 0x1F, 0xFFFE, 0xFFFF};

class RefusedTextTest : public StorageTest, public ::testing::WithParamInterface<DocumentCase> {};

TEST_P(RefusedTextTest, CharactersXmlCannotCarryAreRefused) {
    const std::string original = GetParam().text;
    for (const char16_t c : kRefusedCharacters) {
        SCOPED_TRACE(static_cast<int>(c));
        const std::u16string text = std::u16string(u"a") + c + u"b";
        Document doc = Load(original);
        IKivXmlNode *pRoot = nullptr;
        IKivXmlAttribute *pValue = nullptr;
        ASSERT_EQ(doc->GetRootNode(&pRoot), S_OK);
        Node root(pRoot);
        ASSERT_EQ(root->GetAttribute(u"v", &pValue), S_OK);
        Attribute value(pValue);
        log.clear();
        EXPECT_EQ(root->SetText(text.c_str()), E_INVALIDARG);
        EXPECT_EQ(root->isOK(), E_INVALIDARG);
        EXPECT_EQ(value->SetStringValue(text.c_str()), E_INVALIDARG);
        EXPECT_EQ(value->isOK(), E_INVALIDARG);
        EXPECT_THAT(log.errors(), ElementsAre("CKivXmlNode::SetText(...) Invalid character, not allowed in XML",
                                              "CKivXmlAttribute::SetStringValue(...) Invalid character, not allowed in XML"));
        EXPECT_EQ(ContentOf(doc.get()).text, original);
    }
}

// Tab, line feed and carriage return stay; a lone surrogate becomes
// U+FFFD. The file holds them so that they load again, and nothing is
// printed.
TEST_P(RefusedTextTest, AllowedCharactersSurviveASave) {
    Document doc = Load(GetParam().text);
    IKivXmlNode *pRoot = nullptr;
    IKivXmlAttribute *pValue = nullptr;
    ASSERT_EQ(doc->GetRootNode(&pRoot), S_OK);
    Node root(pRoot);
    ASSERT_EQ(root->GetAttribute(u"v", &pValue), S_OK);
    Attribute value(pValue);
    const char16_t text[] = {u'a', u'\t', u'b', u'\n', u'c', u'\r', u'd', 0xD800, u'e', 0};
    EXPECT_EQ(root->SetText(text), S_OK);
    EXPECT_EQ(value->SetStringValue(text), S_OK);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(doc->SaveFile(Path("a.xml").c_str()), S_OK);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    Document again = NewDocument();
    ASSERT_EQ(again->LoadFile(Path("a.xml").c_str()), S_OK);
    IKivXmlNode *pAgain = nullptr;
    IKivXmlAttribute *pAgainValue = nullptr;
    ASSERT_EQ(again->GetRootNode(&pAgain), S_OK);
    Node rootAgain(pAgain);
    ASSERT_EQ(rootAgain->GetAttribute(u"v", &pAgainValue), S_OK);
    Attribute valueAgain(pAgainValue);
    const std::string expected = "a\tb\nc\rd\uFFFDe";
    EXPECT_EQ(Take(rootAgain->GetText()), expected);
    EXPECT_EQ(Take(valueAgain->GetStringValue()), expected);
    EXPECT_THAT(log.errors(), ElementsAre());
}

INSTANTIATE_TEST_SUITE_P(Documents, RefusedTextTest, ::testing::ValuesIn(kDocuments),
                         [](const auto &info) { return std::string(info.param.name); });

// ----------------------------------------------------------- load bounds

// What a save writes, a load takes: an edit that would take the document
// beyond a bound of the load is refused, and the document at the bound
// saves and loads again.
class LoadBoundEditTest : public StorageTest {
protected:
    // The root element of the document saved and loaded again, or null.
    Node RootAfterReload(Document &again) {
        EXPECT_EQ(doc->SaveFile(Path("bound.xml").c_str()), S_OK);
        again = NewDocument();
        IKivXmlNode *pAgain = nullptr;
        EXPECT_EQ(again->LoadFile(Path("bound.xml").c_str()), S_OK);
        EXPECT_EQ(again->GetRootNode(&pAgain), S_OK);
        return Node(pAgain);
    }

    Document doc;
};

constexpr const char *kTooManyAttributes = "CKivXmlNode::AddAttribute(...) Too many attributes, a load takes at most 5000";
constexpr const char *kTextTooLong = "CKivXmlNode::SetText(...) Text too long, a load takes at most 10000000 bytes";

TEST_F(LoadBoundEditTest, AttributesUpToTheBound) {
    // A namespace declaration counts as the load counts it.
    doc = Load("<r xmlns:p=\"urn:p\" p:x=\"1\"/>");
    IKivXmlNode *pRoot = nullptr;
    ASSERT_EQ(doc->GetRootNode(&pRoot), S_OK);
    Node root(pRoot);
    for (int i = 2; i < 5000; ++i) {
        IKivXmlAttribute *pAdded = nullptr;
        ASSERT_EQ(root->AddAttribute(U16("a" + std::to_string(i)).c_str(), &pAdded), S_OK) << i;
        Attribute(pAdded).reset();
    }
    EXPECT_EQ(root->GetAttributeCount(), 4999);
    IKivXmlAttribute *pAttribute = reinterpret_cast<IKivXmlAttribute *>(0x1);
    EXPECT_EQ(root->AddAttribute(u"one-more", &pAttribute), E_INVALIDARG);
    EXPECT_EQ(root->isOK(), E_INVALIDARG);
    EXPECT_EQ(pAttribute, nullptr);
    EXPECT_EQ(root->AddAttribute(u"q:y", &pAttribute), E_INVALIDARG) << "a prefix bound nowhere names a new one";
    EXPECT_THAT(log.errors(), ElementsAre(kTooManyAttributes, kTooManyAttributes));
    // An attribute the element holds is rewritten in its place (no object
    // can be made for one with a prefix, as ever).
    log.clear();
    EXPECT_EQ(root->AddAttribute(u"a2", &pAttribute), S_OK);
    Attribute(pAttribute).reset();
    EXPECT_EQ(root->AddAttribute(u"p:x", &pAttribute), E_FAIL);
    EXPECT_THAT(log.errors(), ::testing::Not(::testing::Contains(kTooManyAttributes)));
    EXPECT_EQ(root->GetAttributeCount(), 4999);
    Document again;
    Node reloaded = RootAfterReload(again);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->GetAttributeCount(), 4999);
}

TEST_F(LoadBoundEditTest, LevelsUpToTheBound) {
    doc = Load("<e/>");
    IKivXmlNode *pNode = nullptr;
    ASSERT_EQ(doc->GetRootNode(&pNode), S_OK);
    Node node(pNode);
    for (int level = 2; level <= 257; ++level) {
        IKivXmlNode *pChild = nullptr;
        ASSERT_EQ(node->AddChild(u"e", &pChild), S_OK) << level;
        node.reset(pChild);
    }
    IKivXmlNode *pChild = reinterpret_cast<IKivXmlNode *>(0x1);
    EXPECT_EQ(node->AddChild(u"e", &pChild), E_INVALIDARG);
    EXPECT_EQ(pChild, nullptr);
    EXPECT_EQ(node->isOK(), E_INVALIDARG);
    EXPECT_THAT(log.errors(), ElementsAre("CKivXmlNode::AddChild(...) Too deep, a load takes at most 257 levels"));
    EXPECT_EQ(node->GetChildCount(), 0);
    Document again;
    ASSERT_TRUE(RootAfterReload(again));
    IKivXmlNode *pDeepest = nullptr;
    std::u16string path;
    for (int level = 1; level <= 257; ++level) path += u"/e";
    EXPECT_EQ(again->GetNode(path.c_str(), &pDeepest), S_OK);
    Node(pDeepest).reset();
}

TEST_F(LoadBoundEditTest, TextUpToTheBound) {
    doc = Load("<r><t>old</t><c><![CDATA[old]]></c></r>");
    for (const char16_t *path : {u"/r/t", u"/r/c"}) {
        IKivXmlNode *pNode = nullptr;
        ASSERT_EQ(doc->GetNode(path, &pNode), S_OK);
        Node node(pNode);
        // Bytes are counted, not characters: 5,000,001 e-acutes take 10,000,002.
        for (const std::u16string &text : {std::u16string(10000001, u'x'), std::u16string(5000001, u'\u00e9')}) {
            EXPECT_EQ(node->SetText(text.c_str()), E_INVALIDARG) << U8(path);
            EXPECT_EQ(node->isOK(), E_INVALIDARG);
        }
        EXPECT_EQ(Take(node->GetText()), "old") << U8(path);
        ASSERT_EQ(node->SetText(std::u16string(10000000, u'x').c_str()), S_OK) << U8(path);
    }
    EXPECT_THAT(log.errors(), ElementsAre(kTextTooLong, kTextTooLong, kTextTooLong, kTextTooLong));
    Document again;
    ASSERT_TRUE(RootAfterReload(again));
    for (const char16_t *path : {u"/r/t", u"/r/c"}) {
        IKivXmlNode *pNode = nullptr;
        ASSERT_EQ(again->GetNode(path, &pNode), S_OK);
        const Bstr text(Node(pNode)->GetText());
        EXPECT_EQ(SysStringLen(text.get()), 10000000u) << U8(path);
    }
}

}  // namespace
}  // namespace storage_test
