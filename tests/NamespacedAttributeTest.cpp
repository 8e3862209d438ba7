// An attribute in a namespace, reached by position, is addressed by its
// local name, as libxml2 gives it. Every write through the object acts on
// that attribute: a new value is written in its namespace, a new name
// replaces it and nothing else, and RemoveAttribute of that name removes
// it. The document saves and loads again as the results say.
#include "CaseNames.h"
#include "StorageTest.h"

namespace storage_test {
namespace {

using casenames::operator<<;

struct NamespacedCase {
    const char *name;
    const char *xml;  // the element r; the attribute taken is at position 0
    const char *localName;
    const char *afterValue;  // r's attributes after SetStringValue("new")
    const char *afterName;   // r's attributes after SetName("renamed")
    const char *afterRemove; // r's attributes after RemoveAttribute(localName)
};

const NamespacedCase kCases[] = {
    {"XmlLang", "<r xml:lang=\"en\" b=\"2\"/>", "lang", "<r xml:lang=\"new\" b=\"2\"/>",
     "<r b=\"2\" renamed=\"en\"/>", "<r b=\"2\"/>"},
    {"Prefixed", "<r xmlns:p=\"urn:p\" p:a=\"1\" b=\"2\"/>", "a", "<r xmlns:p=\"urn:p\" p:a=\"new\" b=\"2\"/>",
     "<r xmlns:p=\"urn:p\" b=\"2\" renamed=\"1\"/>", "<r xmlns:p=\"urn:p\" b=\"2\"/>"},
    // The plain namesake is another attribute and stays.
    {"PrefixedBeforeItsNamesake", "<r xmlns:p=\"urn:p\" p:a=\"1\" a=\"2\"/>", "a",
     "<r xmlns:p=\"urn:p\" p:a=\"new\" a=\"2\"/>", "<r xmlns:p=\"urn:p\" a=\"2\" renamed=\"1\"/>",
     "<r xmlns:p=\"urn:p\" a=\"2\"/>"},
    {"Plain", "<r a=\"1\" b=\"2\"/>", "a", "<r a=\"new\" b=\"2\"/>", "<r b=\"2\" renamed=\"1\"/>",
     "<r b=\"2\"/>"},
};

class NamespacedAttributeTest : public StorageTest, public ::testing::WithParamInterface<NamespacedCase> {
protected:
    // The document's element as a saved and reloaded file holds it.
    std::string SavedElement(IKivXml *doc) {
        EXPECT_EQ(doc->SaveFile(Path("a.xml").c_str()), S_OK);
        Document again = NewDocument();
        EXPECT_EQ(again->LoadFile(Path("a.xml").c_str()), S_OK);
        const std::string text = ContentOf(again.get()).text;
        const size_t start = text.find("<r");
        return text.substr(start, text.find('>', start) + 1 - start);
    }

    struct Opened {
        Document doc;
        Node root;
        Attribute attribute;
    };
    Opened Open() {
        Opened o{Load(std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + GetParam().xml), nullptr, nullptr};
        IKivXmlNode *pRoot = nullptr;
        IKivXmlAttribute *pAttribute = nullptr;
        EXPECT_EQ(o.doc->GetRootNode(&pRoot), S_OK);
        o.root.reset(pRoot);
        EXPECT_EQ(o.root->GetAttributeAt(0, &pAttribute), S_OK);
        o.attribute.reset(pAttribute);
        EXPECT_EQ(Take(o.attribute->GetName()), GetParam().localName);
        log.clear();
        return o;
    }
};

TEST_P(NamespacedAttributeTest, ValuesAreWrittenToTheAttributeItself) {
    Opened o = Open();
    EXPECT_EQ(o.attribute->SetStringValue(u"new"), S_OK);
    EXPECT_EQ(Take(o.attribute->GetStringValue()), "new");
    EXPECT_EQ(SavedElement(o.doc.get()), GetParam().afterValue);
    EXPECT_EQ(o.attribute->SetLongValue(7), S_OK);
    EXPECT_EQ(o.attribute->GetLongValue(), 7);
    EXPECT_EQ(o.root->GetAttributeCount(), 2);
    EXPECT_THAT(log.errors(), ::testing::IsEmpty());
}

TEST_P(NamespacedAttributeTest, RenamingReplacesTheAttributeItself) {
    Opened o = Open();
    EXPECT_EQ(o.attribute->SetName(u"renamed"), S_OK);
    EXPECT_EQ(Take(o.attribute->GetName()), "renamed");
    EXPECT_EQ(o.root->GetAttributeCount(), 2);
    EXPECT_EQ(SavedElement(o.doc.get()), GetParam().afterName);
    EXPECT_THAT(log.errors(), ::testing::IsEmpty());
}

// The name removes the attribute that GetAttribute gives for it.
TEST_P(NamespacedAttributeTest, RemovingTheNameRemovesTheAttributeItGives) {
    Opened o = Open();
    const std::u16string name = U16(GetParam().localName);
    EXPECT_EQ(o.root->RemoveAttribute(name.c_str()), S_OK);
    EXPECT_EQ(o.root->GetAttributeCount(), 1);
    EXPECT_EQ(SavedElement(o.doc.get()), GetParam().afterRemove);
    EXPECT_THAT(log.errors(), ::testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Attributes, NamespacedAttributeTest, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace storage_test
