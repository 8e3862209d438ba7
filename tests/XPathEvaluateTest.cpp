// XPath evaluation beside the interfaces (orvane/KivXPath.h): what a host
// gets for node sets of every node type and for number, string and
// boolean results, the node objects made from a result, and the failures.
#include <orvane/KivXPath.h>

#include "CaseNames.h"
#include "NodeTest.h"

namespace {

using casenames::operator<<;

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string kConfig =
    "<config version=\"3\"><host port=\"80\">a<![CDATA[b]]></host><host port=\"81\">c</host>"
    "<!--note--><x:secret xmlns:x=\"urn:x\">s</x:secret></config>";

// One expression with the kind of result it gives. For a node set, types and strings each hold one
// entry per node in document order; for a number, string or boolean, types stays empty and strings
// holds the single result.
struct EvaluateCase {
    const char *name;
    std::u16string expression;
    LONG kind;
    std::vector<LONG> types;           // node sets: the type of each node
    std::vector<std::string> strings;  // each node's string value, or the one result
};

class XPathEvaluateTest : public NodeTest, public ::testing::WithParamInterface<EvaluateCase> {};

TEST_P(XPathEvaluateTest, GivesEveryItemWithItsTypeAndString) {
    const EvaluateCase &c = GetParam();
    Document doc = Load(kConfig);
    KivXPathResult *raw = nullptr;
    ASSERT_EQ(KivXmlEvaluate(doc.get(), c.expression.c_str(), &raw), S_OK);
    // From here the wrapper owns the result, so every exit, failed assertions included, frees it.
    XPathResult result(raw);
    EXPECT_EQ(KivXPathResultKind(raw), c.kind);
    std::vector<LONG> types;
    std::vector<std::string> strings;
    // A scalar result counts as one item, so KivXPathResultString(raw, 0) gives its text:
    // count(//host) reads "2" and 1 div 4 reads "0.25".
    const LONG count = c.kind == KIV_XPATH_NODES ? KivXPathResultCount(raw) : 1;
    for (LONG i = 0; i < count; ++i) {
        if (c.kind == KIV_XPATH_NODES) types.push_back(KivXPathResultNodeType(raw, i));
        strings.push_back(Take(KivXPathResultString(raw, i)));
    }
    EXPECT_EQ(types, c.types);
    EXPECT_EQ(strings, c.strings);
    // Index count is one past the last item, and 0 there is no node type. For a scalar result the
    // index is 1.
    EXPECT_EQ(KivXPathResultNodeType(raw, count), 0) << "past the end";
    EXPECT_THAT(log.errors(), IsEmpty());
}

// Short names for the case table below; a comment node is reported as kOther.
constexpr LONG kElement = KIV_XPATH_ELEMENT, kAttribute = KIV_XPATH_ATTRIBUTE, kText = KIV_XPATH_TEXT,
               kOther = KIV_XPATH_OTHER;

// Each CDATA section is a text node of its own, so //host/text() gives three nodes. An element's
// string value joins them, which gives "ab". The boolean is true because one of the two @port
// values equals 81.
INSTANTIATE_TEST_SUITE_P(
    Expressions, XPathEvaluateTest,
    ::testing::Values(
        EvaluateCase{"Elements", u"//host", KIV_XPATH_NODES, {kElement, kElement}, {"ab", "c"}},
        EvaluateCase{"Attributes", u"//host/@port", KIV_XPATH_NODES, {kAttribute, kAttribute}, {"80", "81"}},
        EvaluateCase{"TextAndCdata", u"//host/text()", KIV_XPATH_NODES, {kText, kText, kText}, {"a", "b", "c"}},
        EvaluateCase{"Comment", u"//comment()", KIV_XPATH_NODES, {kOther}, {"note"}},
        EvaluateCase{"PrefixedElementBySelection", u"/config/*[3]", KIV_XPATH_NODES, {kElement}, {"s"}},
        EvaluateCase{"EmptySet", u"//nothing", KIV_XPATH_NODES, {}, {}},
        EvaluateCase{"Number", u"count(//host)", KIV_XPATH_NUMBER, {}, {"2"}},
        EvaluateCase{"Fraction", u"1 div 4", KIV_XPATH_NUMBER, {}, {"0.25"}},
        EvaluateCase{"NotANumber", u"number('x')", KIV_XPATH_NUMBER, {}, {"NaN"}},
        EvaluateCase{"String", u"concat(name(/*), '-', /*/@version)", KIV_XPATH_STRING, {}, {"config-3"}},
        EvaluateCase{"Boolean", u"//host/@port = 81", KIV_XPATH_BOOLEAN, {}, {"true"}}),
    [](const auto &info) { return std::string(info.param.name); });

class XPathResultTest : public NodeTest {};

// The union comes back in document order: host[1], its @port, host[2], its @port. So indices 1 and
// 3 are attributes, and those two fail with E_INVALIDARG and a null node, as the two expected log
// lines show.
TEST_F(XPathResultTest, NodeObjectsOfElementsOutliveTheResult) {
    Document doc = Load(kConfig);
    KivXPathResult *raw = nullptr;
    ASSERT_EQ(KivXmlEvaluate(doc.get(), u"//host | //host/@port", &raw), S_OK);
    XPathResult result(raw);
    std::vector<Node> hosts;
    for (LONG i = 0; i < KivXPathResultCount(raw); ++i) {
        // kUntouchedNode is a sentinel, so a failed call is seen to write nullptr rather than
        // leave the out value alone.
        IKivXmlNode *node = kUntouchedNode;
        const HRESULT hr = KivXPathResultNode(raw, i, &node);
        if (KivXPathResultNodeType(raw, i) == KIV_XPATH_ELEMENT) {
            ASSERT_EQ(hr, S_OK);
            hosts.emplace_back(node);
        } else {
            EXPECT_EQ(hr, E_INVALIDARG);
            EXPECT_EQ(node, nullptr);
        }
    }
    // The result is freed before the host objects are used: they must still resolve, and one must
    // still take a new text.
    result.reset();
    ASSERT_EQ(hosts.size(), 2u);
    EXPECT_EQ(PathOf(hosts[1].get()), "/config/host[2]");
    EXPECT_EQ(hosts[1]->SetText(u"changed"), S_OK);
    EXPECT_EQ(Take(hosts[1]->GetText()), "changed");
    EXPECT_THAT(log.errors(), ElementsAre("KivXPathResultNode(...) No element at lIndex=1",
                                          "KivXPathResultNode(...) No element at lIndex=3"));
}

// The parent and index that RemoveChild takes: comments and text among
// the children take no position.
TEST_F(XPathResultTest, ParentAndIndexAsRemoveChildCountsThem) {
    Document doc = Load(kConfig);
    KivXPathResult *raw = nullptr;
    ASSERT_EQ(KivXmlEvaluate(doc.get(), u"/config | /config/* | //@port", &raw), S_OK);
    XPathResult result(raw);
    struct Expected {
        HRESULT hr;
        std::string parent;
        LONG index;
    };
    // Document order: config, host[1], its @port, host[2], its @port, x:secret.
    const Expected expected[] = {{E_INVALIDARG, "", -1}, {S_OK, "/config", 0}, {E_INVALIDARG, "", -1},
                                 {S_OK, "/config", 1},   {E_INVALIDARG, "", -1}, {S_OK, "/config", 2}};
    ASSERT_EQ(KivXPathResultCount(raw), 6);
    for (LONG i = 0; i < 6; ++i) {
        // Both outputs start as sentinels. A failure must set parent to null and index to -1. The
        // root /config has no parent and fails the same way an attribute does.
        IKivXmlNode *parent = kUntouchedNode;
        LONG index = 99;
        EXPECT_EQ(KivXPathResultParent(raw, i, &parent, &index), expected[i].hr) << i;
        // A parent is owned only on success. On failure nothing was handed over, and owned stays
        // empty.
        Node owned(SUCCEEDED(expected[i].hr) ? parent : nullptr);
        EXPECT_EQ(index, expected[i].index) << i;
        // A failure that left parent untouched reads "<untouched>" and so mismatches the expected
        // "".
        EXPECT_EQ(owned ? PathOf(owned.get()) : parent == nullptr ? "" : "<untouched>", expected[i].parent) << i;
    }
    result.reset();
    IKivXmlNode *root = nullptr;
    ASSERT_EQ(doc->GetRootNode(&root), S_OK);
    Node owned(root);
    // Index 1 is the one reported for host[2] at i = 3. After removal two children remain, because
    // the comment is not counted.
    EXPECT_EQ(root->RemoveChild(1), S_OK) << "the second host";
    EXPECT_EQ(root->GetChildCount(), 2);
    IKivXmlNode *gone = nullptr;
    EXPECT_EQ(doc->GetNode(u"/config/host[@port=81]", &gone), E_FAIL);
}

// Matches among many siblings and in nested elements, placed in document
// order, backwards and in a scattered order: the child at the index given
// is always the match itself.
TEST_F(XPathResultTest, ParentAndIndexHoldInAnyOrderOfAsking) {
    std::string xml = "<r>";
    for (int i = 0; i < 40; ++i) {
        xml += i % 3 == 0 ? "<a><b/><!--c--><b><b/></b></a>" : "<a/>";
        if (i % 7 == 0) xml += "text<!--c-->";
    }
    Document doc = Load(xml + "</r>");
    KivXPathResult *raw = nullptr;
    ASSERT_EQ(KivXmlEvaluate(doc.get(), u"/r//*", &raw), S_OK);
    XPathResult result(raw);
    const LONG nCount = KivXPathResultCount(raw);
    ASSERT_EQ(nCount, 40 + 14 * 3);
    std::vector<LONG> forward(static_cast<size_t>(nCount));
    for (LONG i = 0; i < nCount; ++i) forward[static_cast<size_t>(i)] = i;
    std::vector<LONG> backward(forward.rbegin(), forward.rend());
    std::vector<LONG> scattered;
    // Since 37 and 82 share no factor, each index comes up exactly once: 0, 37, 74, 29 (111 mod
    // 82), and so on.
    for (LONG i = 0; i < nCount; ++i) scattered.push_back((i * 37) % nCount);
    // The final forward pass asks again after three other orders, so any answer that depends on
    // earlier asks would show up as a mismatch.
    for (const std::vector<LONG> &order : {forward, backward, scattered, forward}) {
        for (LONG i : order) {
            IKivXmlNode *parent = nullptr;
            LONG index = -1;
            ASSERT_EQ(KivXPathResultParent(raw, i, &parent, &index), S_OK) << i;
            Node parentOwned(parent);
            IKivXmlNode *child = nullptr;
            // The index is used as GetChildAt's position, so KivXPathResultParent and GetChildAt
            // must count children the same way.
            ASSERT_EQ(parent->GetChildAt(index, &child), S_OK) << i;
            Node childOwned(child);
            IKivXmlNode *match = nullptr;
            ASSERT_EQ(KivXPathResultNode(raw, i, &match), S_OK) << i;
            Node matchOwned(match);
            EXPECT_EQ(PathOf(child), PathOf(match)) << i;
        }
    }
}

// The evaluation finds x:secret, as the PrefixedElementBySelection case shows, but no node object
// can be built for it. Two errors are logged, and the out pointer is cleared.
TEST_F(XPathResultTest, PrefixedElementHasNoNodeObject) {
    Document doc = Load(kConfig);
    KivXPathResult *raw = nullptr;
    ASSERT_EQ(KivXmlEvaluate(doc.get(), u"/config/*[3]", &raw), S_OK);
    XPathResult result(raw);
    IKivXmlNode *node = kUntouchedNode;
    EXPECT_EQ(KivXPathResultNode(raw, 0, &node), E_FAIL);
    EXPECT_EQ(node, nullptr);
    EXPECT_THAT(log.errors(),
                ElementsAre("CKivXmlNode::CKivXmlNode(xmlDocPtr XMLDoc,xmlNodePtr pNode) Node /config/x:secret Not found ",
                            "KivXPathResultNode(...) FAILED pNode->isOK()=FALSE Invalid return node"));
}

// A syntax error fails with E_INVALIDARG. An unknown function or a prefixed name fails only at
// evaluation, with E_FAIL. A document never opened gives E_HANDLE.
TEST_F(XPathResultTest, FailuresSayWhich) {
    struct Case {
        const char *name;
        bool bOpen;
        std::u16string expression;
        HRESULT hr;
        std::string error;
    };
    const Case cases[] = {
        {"syntax", true, u"//*[", E_INVALIDARG, "KivXmlEvaluate(...) Invalid XPath Expression //*["},
        {"function", true, u"frobnicate(1)", E_FAIL, "KivXmlEvaluate(...) XPath Expression frobnicate(1) cannot be evaluated"},
        {"prefix", true, u"//x:secret", E_FAIL, "KivXmlEvaluate(...) XPath Expression //x:secret cannot be evaluated"},
        {"closed", false, u"//host", E_HANDLE, "KivXmlEvaluate(...) m_bOpen=FALSE No document open ?"},
    };
    for (const Case &c : cases) {
        Document doc = c.bOpen ? Load(kConfig) : NewDocument();
        // The log is cleared so that each case's single expected error is not mixed with anything
        // its Load logged.
        log.clear();
        // A non-null starting value shows that every failure writes nullptr.
        KivXPathResult *raw = reinterpret_cast<KivXPathResult *>(0x10);
        EXPECT_EQ(KivXmlEvaluate(doc.get(), c.expression.c_str(), &raw), c.hr) << c.name;
        EXPECT_EQ(raw, nullptr) << c.name;
        EXPECT_THAT(log.errors(), ElementsAre(c.error)) << c.name;
    }
    // The nine calls below each get a null document, expression, result or out pointer. Between
    // them they log exactly six errors, and Free(nullptr) must simply return.
    log.clear();
    Document doc = Load(kConfig);
    KivXPathResult *raw = nullptr;
    EXPECT_EQ(KivXmlEvaluate(nullptr, u"/", &raw), E_POINTER);
    EXPECT_EQ(KivXmlEvaluate(doc.get(), nullptr, &raw), E_POINTER);
    EXPECT_EQ(KivXmlEvaluate(doc.get(), u"/", nullptr), E_POINTER);
    EXPECT_EQ(KivXPathResultString(nullptr, 0), nullptr);
    EXPECT_EQ(KivXPathResultNode(nullptr, 0, nullptr), E_POINTER);
    LONG index = 0;
    EXPECT_EQ(KivXPathResultParent(nullptr, 0, nullptr, &index), E_POINTER);
    EXPECT_EQ(KivXPathResultCount(nullptr), 0);
    EXPECT_EQ(KivXPathResultKind(nullptr), 0);
    KivXPathResultFree(nullptr);
    EXPECT_EQ(log.errors().size(), 6u);
}

// The library reports the same version string that its header defines.
TEST_F(XPathResultTest, VersionIsTheProjects) { EXPECT_STREQ(KivXmlVersion(), ORVANE_VERSION); }

}  // namespace
