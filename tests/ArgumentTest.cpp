// Refused arguments and objects that failed construction: each call gets
// its code and one message, and nothing in the document changes.
#include <functional>
#include <memory>

#include "CaseNames.h"
#include "NodeTest.h"
#include "attribute/CKivXmlAttribute.h"
#include "node/CKivXmlNode.h"

namespace {

using casenames::operator<<;

using ::testing::ElementsAre;

// Describes one refused call. The name becomes the GoogleTest case name, so it must be unique and
// made only of letters, digits and underscores. The call receives the loaded document, its root
// and the root's attribute k, and may ignore any of them. hr and error are the expected code and
// the single expected error message.
struct NullCase {
    const char *name;
    std::function<HRESULT(IKivXml *, IKivXmlNode *, IKivXmlAttribute *)> call;
    HRESULT hr;
    const char *error;
};

// By name: GoogleTest would otherwise print the case's bytes, padding
// included.

class NullArgumentTest : public NodeTest, public ::testing::WithParamInterface<NullCase> {};

// The root has a name, an attribute, text and a child, so every part a refused call could touch is
// checked afterwards. The log is cleared after the setup lookups so that only the refused call's
// messages are compared. ElementsAre with one entry also fails if the call logged twice or not at
// all.
TEST_P(NullArgumentTest, IsRefusedWithoutChanges) {
    const NullCase &c = GetParam();
    Document doc = Load("<r k=\"v\">t<c/></r>");
    Node r = Root(doc.get());
    Attribute k = AttributeOf(r.get(), u"k");
    log.clear();
    EXPECT_EQ(c.call(doc.get(), r.get(), k.get()), c.hr);
    EXPECT_THAT(log.errors(), ElementsAre(c.error));

    EXPECT_EQ(NameOf(r.get()), "r");
    EXPECT_EQ(TextOf(r.get()), "t");
    EXPECT_THAT(AttributesOf(r.get()), ElementsAre("k=v"));
    EXPECT_THAT(ChildNamesOf(r.get()), ElementsAre("c"));
    EXPECT_EQ(Take(k->GetName()), "k");
    // The cursors did not move either.
    IKivXmlNode *child = nullptr;
    // ASSERT rather than EXPECT, because child is used on the next line. A fresh cursor giving the
    // first child "c" shows that a refused GetFirstChild or GetNextChild did not advance it.
    ASSERT_EQ(r->GetNextChild(&child), S_OK);
    EXPECT_EQ(NameOf(Node(child).get()), "c");
    IKivXmlAttribute *attribute = nullptr;
    // Likewise for the attribute cursor: the first GetNextAttribute must still give k.
    ASSERT_EQ(r->GetNextAttribute(&attribute), S_OK);
    EXPECT_EQ(Take(Attribute(attribute)->GetName()), "k");
}

// These give the calls a real out-parameter, so that only the NULL argument under test can cause
// the refusal. As namespace-scope pointers they start null, and their values are never read.
IKivXmlNode *unusedNode;
IKivXmlAttribute *unusedAttribute;

// Each case passes NULL in exactly one argument. Most give E_POINTER, but the node's SetName gives
// E_INVALIDARG. Each message names the class, the method and the parameter that was NULL, and some
// carry "(...)" and some do not. Messages are matched exactly, so each text must stay as listed.
// The last lambda turns each case's name into its test name.
INSTANTIATE_TEST_SUITE_P(
    Calls, NullArgumentTest,
    ::testing::Values(
        NullCase{"GetNodeOut", [](IKivXml *d, auto, auto) { return d->GetNode(u"/r", nullptr); }, E_POINTER,
                 "CKivXml::GetNode(...) ppNode=NULL"},
        NullCase{"GetRootNodeOut", [](IKivXml *d, auto, auto) { return d->GetRootNode(nullptr); }, E_POINTER,
                 "CKivXml::GetRootNode(...) ppNode=NULL"},
        NullCase{"SetNameName", [](auto, IKivXmlNode *n, auto) { return n->SetName(nullptr); }, E_INVALIDARG,
                 "CKivXmlNode::SetName pstrNewName=NULL"},
        NullCase{"AddChildName", [](auto, IKivXmlNode *n, auto) { return n->AddChild(nullptr, &unusedNode); },
                 E_POINTER, "CKivXmlNode::AddChild pstrName=NULL"},
        NullCase{"AddChildOut", [](auto, IKivXmlNode *n, auto) { return n->AddChild(u"x", nullptr); }, E_POINTER,
                 "CKivXmlNode::AddChild(...) ppNode=NULL"},
        NullCase{"GetChildAtOut", [](auto, IKivXmlNode *n, auto) { return n->GetChildAt(0, nullptr); }, E_POINTER,
                 "CKivXmlNode::GetChildAt(...) ppNode=NULL"},
        NullCase{"GetFirstChildOut", [](auto, IKivXmlNode *n, auto) { return n->GetFirstChild(nullptr); }, E_POINTER,
                 "CKivXmlNode::GetFirstChild(...) ppNode=NULL"},
        NullCase{"GetNextChildOut", [](auto, IKivXmlNode *n, auto) { return n->GetNextChild(nullptr); }, E_POINTER,
                 "CKivXmlNode::GetNextChild(...) ppNode=NULL"},
        NullCase{"GetFirstAttributeOut", [](auto, IKivXmlNode *n, auto) { return n->GetFirstAttribute(nullptr); },
                 E_POINTER, "CKivXmlNode::GetFirstAttribute(...) ppAttribute=NULL"},
        NullCase{"GetNextAttributeOut", [](auto, IKivXmlNode *n, auto) { return n->GetNextAttribute(nullptr); },
                 E_POINTER, "CKivXmlNode::GetNextAttribute(...) ppAttribute=NULL"},
        NullCase{"GetAttributeAtOut", [](auto, IKivXmlNode *n, auto) { return n->GetAttributeAt(0, nullptr); },
                 E_POINTER, "CKivXmlNode::GetAttributeAt(...) ppAttribute=NULL"},
        NullCase{"GetAttributeName",
                 [](auto, IKivXmlNode *n, auto) { return n->GetAttribute(nullptr, &unusedAttribute); }, E_POINTER,
                 "CKivXmlNode::GetAttribute pstrName=NULL"},
        NullCase{"GetAttributeOut", [](auto, IKivXmlNode *n, auto) { return n->GetAttribute(u"k", nullptr); },
                 E_POINTER, "CKivXmlNode::GetAttribute(...) ppAttribute=NULL"},
        NullCase{"AddAttributeName",
                 [](auto, IKivXmlNode *n, auto) { return n->AddAttribute(nullptr, &unusedAttribute); }, E_POINTER,
                 "CKivXmlNode::AddAttribute pstrName=NULL"},
        NullCase{"AddAttributeOut", [](auto, IKivXmlNode *n, auto) { return n->AddAttribute(u"k", nullptr); },
                 E_POINTER, "CKivXmlNode::AddAttribute(...) ppAttribute=NULL"},
        NullCase{"RemoveAttributeName", [](auto, IKivXmlNode *n, auto) { return n->RemoveAttribute(nullptr); },
                 E_POINTER, "CKivXmlNode::RemoveAttribute pstrName=NULL"},
        NullCase{"SetTextText", [](auto, IKivXmlNode *n, auto) { return n->SetText(nullptr); }, E_POINTER,
                 "CKivXmlNode::SetText pstrText=NULL"},
        NullCase{"SetStringValueValue", [](auto, auto, IKivXmlAttribute *a) { return a->SetStringValue(nullptr); },
                 E_POINTER, "CKivXmlAttribute::SetStringValue pstrValue=NULL"},
        NullCase{"AttributeSetNameName", [](auto, auto, IKivXmlAttribute *a) { return a->SetName(nullptr); }, E_POINTER,
                 "CKivXmlAttribute::SetName pstrName=NULL"}),
    [](const auto &info) { return std::string(info.param.name); });

// The document's operations as KivXml.h gives their codes: NULL arguments
// on an open document, which stays open as it was, and calls on a closed
// one, which stays closed with its settings untouched. Each gets its code
// and exactly its message.
struct DocumentCase {
    const char *name;
    // Picks the starting state. True loads a one-element document. False keeps a new document that
    // was never opened.
    bool bOpen;
    std::function<HRESULT(IKivXml *)> call;
    HRESULT hr;
    const char *error;
};

class DocumentRefusalTest : public OrvaneTest, public ::testing::WithParamInterface<DocumentCase> {};

// For an open document the text must equal the load exactly, including the declaration and the
// trailing newline, so any change to the tree would show. For a closed document, protection is
// read first to prove it is still closed. The document is then loaded to prove that a setting
// refused while closed was not kept.
TEST_P(DocumentRefusalTest, GivesItsCodeAndLeavesTheDocument) {
    const DocumentCase &c = GetParam();
    Document doc = c.bOpen ? Load("<r k=\"v\"/>") : NewDocument();
    log.clear();
    EXPECT_EQ(c.call(doc.get()), c.hr);
    EXPECT_THAT(log.errors(), ElementsAre(c.error));

    if (c.bOpen) {
        EXPECT_EQ(Take(KivXmlGetText(doc.get())), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r k=\"v\"/>\n");
        return;
    }
    // Both flags are preset to TRUE. The FALSE values read after loading must therefore have been
    // written by KivXmlGetProtection, not left over, and a refused SetCompression(TRUE) or
    // SetEncryption(TRUE) would show as TRUE.
    BOOL bCompression = TRUE;
    BOOL bEncryption = TRUE;
    EXPECT_EQ(KivXmlGetProtection(doc.get(), &bCompression, &bEncryption), E_HANDLE) << "still closed";
    // A setting refused while closed shows in none of the next saves.
    ASSERT_EQ(doc->LoadFromText(u"<r/>"), S_OK);
    EXPECT_EQ(KivXmlGetProtection(doc.get(), &bCompression, &bEncryption), S_OK);
    EXPECT_FALSE(bCompression);
    EXPECT_FALSE(bEncryption);
}

// Open cases pass NULL to one argument of LoadFile, LoadFromText, Create or GetNode. Closed cases
// call operations that need an open document. SaveFile with a NULL path on a closed document gives
// E_HANDLE and the "m_bOpen=FALSE" message, so the open check comes before any argument check
// there.
INSTANTIATE_TEST_SUITE_P(
    Calls, DocumentRefusalTest,
    ::testing::Values(
        DocumentCase{"LoadFileNull", true, [](IKivXml *d) { return d->LoadFile(nullptr); }, E_INVALIDARG,
                     "CKivXml::LoadFile pstrXMLFile=NULL"},
        DocumentCase{"LoadFromTextNull", true, [](IKivXml *d) { return d->LoadFromText(nullptr); }, E_INVALIDARG,
                     "CKivXml::LoadFromText pstrText=NULL"},
        DocumentCase{"CreateFileNull", true, [](IKivXml *d) { return d->Create(nullptr, u"r", &unusedNode); },
                     E_POINTER, "CKivXml::Create(...) pstrXMLFile=NULL"},
        DocumentCase{"CreateRootNameNull", true,
                     [](IKivXml *d) { return d->Create(u"unused.xml", nullptr, &unusedNode); }, E_POINTER,
                     "CKivXml::Create(...) pstrRootName=NULL"},
        DocumentCase{"CreateOutNull", true, [](IKivXml *d) { return d->Create(u"unused.xml", u"r", nullptr); },
                     E_POINTER, "CKivXml::Create(...) ppRootNode=NULL"},
        DocumentCase{"GetNodePathNull", true, [](IKivXml *d) { return d->GetNode(nullptr, &unusedNode); },
                     E_POINTER, "CKivXml::GetNode(...) pstrNodePath=NULL"},
        DocumentCase{"SaveFileClosed", false, [](IKivXml *d) { return d->SaveFile(u"unused.xml"); }, E_HANDLE,
                     "CKivXml::SaveFile m_bOpen=FALSE No File Open ?"},
        DocumentCase{"SaveFileNullClosed", false, [](IKivXml *d) { return d->SaveFile(nullptr); }, E_HANDLE,
                     "CKivXml::SaveFile m_bOpen=FALSE No File Open ?"},
        DocumentCase{"GetNodeClosed", false, [](IKivXml *d) { return d->GetNode(u"/r", &unusedNode); }, E_HANDLE,
                     "CKivXml::GetNode(...) m_bOpen=FALSE No document open ?"},
        DocumentCase{"GetRootNodeClosed", false, [](IKivXml *d) { return d->GetRootNode(&unusedNode); }, E_HANDLE,
                     "CKivXml::GetRootNode(...) m_bOpen=FALSE No document open ?"},
        DocumentCase{"SetEncryptionClosed", false,
                     [](IKivXml *d) {
                         // The lambda ignores whatever SetEncryption gives back and returns S_OK
                         // itself. This case therefore checks only the logged message and, through
                         // the test body, that TRUE did not stick.
                         d->SetEncryption(TRUE);
                         return S_OK;
                     },
                     S_OK, "CKivXml::SetEncryption(...) m_bOpen=FALSE No File Open ?"},
        DocumentCase{"SetCompressionClosed", false,
                     [](IKivXml *d) {
                         // Same as the SetEncryption case: only the message and the later FALSE
                         // compression flag are checked.
                         d->SetCompression(TRUE);
                         return S_OK;
                     },
                     S_OK, "CKivXml::SetCompression(...) m_bOpen=FALSE No File Open ?"}),
    [](const auto &info) { return std::string(info.param.name); });

// Objects that failed construction never leave the library; made here
// directly, every operation that tests validity refuses them.
class InvalidObjectTest : public OrvaneTest {
protected:
    // A root with one attribute and one child, so that the lookups the objects make have something
    // real to miss.
    static constexpr char kXml[] = "<r k=\"v\"><c/></r>";
    // sizeof counts the terminating NUL, so subtracting 1 passes exactly the text's length.
    XmlDocHandle m_doc = ParseXmlMemory(kXml, sizeof kXml - 1, nullptr);
    // Members are initialised in declaration order, so m_doc is parsed before the node and
    // attribute use it. They are destroyed in reverse order, so both objects go before the
    // document. The path names no element of kXml, which leaves the node invalid.
    std::unique_ptr<CKivXmlNode> m_node{new CKivXmlNode(m_doc.get(), u"/missing")};
    // The root r has no attribute named missing, so this constructor fails and logs. That message
    // is already in the log when each test body starts.
    std::unique_ptr<CKivXmlAttribute> m_attribute{
        new CKivXmlAttribute(m_doc.get(), xmlDocGetRootElement(m_doc.get()), u"missing")};
};

// Each operation on the invalid node logs one "Invalid CKivXmlNode" message, in call order.
// Getters of strings give NULL and counts give 0. isOK logs nothing but reports E_HANDLE from the
// latest call. child and attr start as sentinel values, so the test shows which calls write their
// out-parameter.
TEST_F(InvalidObjectTest, NodeOperationsGiveEHandle) {
    IKivXmlNode *n = m_node.get();
    IKivXmlNode *child = kUntouchedNode;
    IKivXmlAttribute *attr = kUntouchedAttribute;
    log.clear();
    EXPECT_EQ(n->GetName(), nullptr);
    EXPECT_EQ(n->GetXPath(), nullptr);
    EXPECT_EQ(n->GetText(), nullptr);
    EXPECT_EQ(n->SetText(u"x"), E_HANDLE);
    EXPECT_EQ(n->GetChildCount(), 0);
    EXPECT_EQ(n->GetAttributeCount(), 0);
    EXPECT_EQ(n->RemoveChild(0), E_HANDLE);
    EXPECT_EQ(n->RemoveAttribute(u"k"), E_HANDLE);
    // Some leave the out-parameter as it was...
    EXPECT_EQ(n->GetFirstChild(&child), E_HANDLE);
    EXPECT_EQ(n->GetNextChild(&child), E_HANDLE);
    EXPECT_EQ(n->GetFirstAttribute(&attr), E_HANDLE);
    EXPECT_EQ(n->GetNextAttribute(&attr), E_HANDLE);
    EXPECT_EQ(n->GetAttributeAt(0, &attr), E_HANDLE);
    EXPECT_EQ(child, kUntouchedNode);
    EXPECT_EQ(attr, kUntouchedAttribute);
    // ...the others set it to NULL.
    EXPECT_EQ(n->GetChildAt(0, &child), E_HANDLE);
    EXPECT_EQ(child, nullptr);
    // Reset to the sentinel, so the NULL checked after AddChild is AddChild's own write and not a
    // leftover from GetChildAt.
    child = kUntouchedNode;
    EXPECT_EQ(n->AddChild(u"x", &child), E_HANDLE);
    EXPECT_EQ(child, nullptr);
    EXPECT_EQ(n->GetAttribute(u"k", &attr), E_HANDLE);
    EXPECT_EQ(attr, nullptr);
    // Reset for the same reason before AddAttribute.
    attr = kUntouchedAttribute;
    EXPECT_EQ(n->AddAttribute(u"k", &attr), E_HANDLE);
    EXPECT_EQ(attr, nullptr);
    EXPECT_EQ(n->isOK(), E_HANDLE);
    EXPECT_THAT(
        log.errors(),
        ElementsAre(
            "CKivXmlNode::GetName(...) Invalid CKivXmlNode", "CKivXmlNode::GetXPath(...) Invalid CKivXmlNode",
            "CKivXmlNode::GetText(...) Invalid CKivXmlNode", "CKivXmlNode::SetText(...) Invalid CKivXmlNode",
            "CKivXmlNode::GetChildCount(...) Invalid CKivXmlNode",
            "CKivXmlNode::GetAttributeCount(...) Invalid CKivXmlNode",
            "CKivXmlNode::RemoveChild(...) Invalid CKivXmlNode",
            "CKivXmlNode::RemoveAttribute(...) Invalid CKivXmlNode",
            "CKivXmlNode::GetFirstChild(...) Invalid CKivXmlNode", "CKivXmlNode::GetNextChild(...) Invalid CKivXmlNode",
            "CKivXmlNode::GetFirstAttribute(...) Invalid CKivXmlNode",
            "CKivXmlNode::GetNextAttribute(...) Invalid CKivXmlNode",
            "CKivXmlNode::GetAttributeAt(...) Invalid CKivXmlNode", "CKivXmlNode::GetChildAt(...) Invalid CKivXmlNode",
            "CKivXmlNode::AddChild(...) Invalid CKivXmlNode", "CKivXmlNode::GetAttribute(...) Invalid CKivXmlNode",
            "CKivXmlNode::AddAttribute(...) Invalid CKivXmlNode"));
}

// isOK reports the latest result. Before any call it gives E_FAIL from the failed constructor, and
// after GetStringValue it gives E_HANDLE. The integer getters give 0. isOK adds no message, so
// eight calls give eight messages.
TEST_F(InvalidObjectTest, AttributeOperationsGiveEHandle) {
    IKivXmlAttribute *a = m_attribute.get();
    EXPECT_EQ(a->isOK(), E_FAIL) << "a failed construction";
    log.clear();
    EXPECT_EQ(a->GetStringValue(), nullptr);
    EXPECT_EQ(a->isOK(), E_HANDLE);
    EXPECT_EQ(a->GetLongValue(), 0);
    EXPECT_EQ(a->GetLong64Value(), 0);
    EXPECT_EQ(a->SetStringValue(u"x"), E_HANDLE);
    EXPECT_EQ(a->SetLongValue(1), E_HANDLE);
    EXPECT_EQ(a->SetLong64Value(1), E_HANDLE);
    EXPECT_EQ(a->GetName(), nullptr);
    EXPECT_EQ(a->SetName(u"y"), E_HANDLE);
    EXPECT_EQ(a->isOK(), E_HANDLE);
    EXPECT_THAT(log.errors(), ElementsAre("CKivXmlAttribute::GetStringValue(...) Invalid CKivXmlAttribute",
                                          "CKivXmlAttribute::GetLongValue(...) Invalid CKivXmlAttribute",
                                          "CKivXmlAttribute::GetLong64Value(...) Invalid CKivXmlAttribute",
                                          "CKivXmlAttribute::SetStringValue(...) Invalid CKivXmlAttribute",
                                          "CKivXmlAttribute::SetLongValue(...) Invalid CKivXmlAttribute",
                                          "CKivXmlAttribute::SetLong64Value(...) Invalid CKivXmlAttribute",
                                          "CKivXmlAttribute::GetName(...) Invalid CKivXmlAttribute",
                                          "CKivXmlAttribute::SetName(...) Invalid CKivXmlAttribute"));
    // When operations are not traced in general, GetStringValue still logs its entry and a "return
    // NULL" exit, and those must be the only traces.
    if (!edition::kTracesOperations) {
        EXPECT_THAT(log.traces(), ElementsAre("> CKivXmlAttribute::GetStringValue(void)",
                                              "< CKivXmlAttribute::GetStringValue(void) return NULL"));
    }
}

// The attribute constructor reports the element that lacks the attribute.
TEST_F(InvalidObjectTest, AttributeConstructorMessages) {
    // The fixture's attribute constructor logged this before the body ran. Only one message is
    // listed, so the node built with a missing path must log nothing on construction.
    EXPECT_THAT(log.errors(),
                ElementsAre("CKivXmlAttribute::CKivXmlAttribute(xmlDocPtr XMLDoc,xmlNodePtr pNode,LPCTSTR "
                            "strAttrName) Attribute missing Not found"));
    log.clear();
    // A NULL element makes the constructor fail while getting the node path. HandOut given a NULL
    // object then returns E_FAIL, writes NULL over the sentinel, and logs under the caller name
    // passed as its third argument, here "Creator".
    CKivXmlAttribute noElement(m_doc.get(), nullptr, u"k");
    IKivXmlAttribute *attr = kUntouchedAttribute;
    EXPECT_EQ(CKivXmlAttribute::HandOut(nullptr, &attr, u"Creator"), E_FAIL);
    EXPECT_EQ(attr, nullptr);
    EXPECT_THAT(log.errors(),
                ElementsAre("CKivXmlAttribute::CKivXmlAttribute(xmlDocPtr XMLDoc,xmlNodePtr pNode,LPCTSTR "
                            "strAttrName) xmlGetNodePath FAILED Invalid node path",
                            "Creator(...) FAILED create new CKivXmlAttribute pAttr=NULL"));
}

}  // namespace
