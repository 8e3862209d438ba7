// Namespace bindings: how the host's string is read, and proof by
// difference that paths under bindings see a namespaced document as plain
// paths see the same document without its namespace.
#include <orvane/KivXPath.h>

#include <map>
#include <string>
#include <vector>

#include "NodeTest.h"
#include "TestFolder.h"
#include "TestRandom.h"

namespace {

using NamespaceTest = NodeTest;

// Each case is applied on top of a known-good binding of p, so a refused string can be shown to
// leave that binding in force.
TEST_F(NamespaceTest, BindingsStringsAreReadOrRefusedWithTheirFault) {
    struct Case {
        const char16_t *bindings;
        HRESULT hr;
        // For a refused string, a fragment the logged message must contain; for an accepted one, a
        // path that must select p:x under the new bindings.
        const char *fault;  // valid: the path that must then find <p:x>
    };
    // Character positions count from 1: in "xmlns:p" the '=' is expected at character 8, just past
    // its seven characters. A prefix must begin like an XML name, so "_" is accepted while "1p" is
    // refused.
    const Case cases[] = {
        {u"xmlns:p='urn:p'", S_OK, "//p:x"},
        {u"  xmlns:p = \"urn:p\"\txmlns:q='urn:q'  ", S_OK, "//q:y/p:x"},
        {u"xmlns='urn:q' xmlns:p='urn:p'", S_OK, "/*/y/p:x"},
        {u"xmlns:p='urn:p' xmlns:xml='http://www.w3.org/XML/1998/namespace'", S_OK, "//p:x[@xml:lang='de']"},
        {u"xmlns:_='urn:q' xmlns:p='urn:p' xmlns=''", S_OK, "/r/_:y/p:x"},
        {u"xmlns:p", E_INVALIDARG, "at character 8: '=' expected after xmlns:p"},
        {u"xmlns:p=urn:p", E_INVALIDARG, "at character 9: the namespace of xmlns:p is not in quotes"},
        {u"xmlns:p='urn:p", E_INVALIDARG, "the namespace of xmlns:p has no closing quote"},
        {u"xmlns:p='urn:p\"", E_INVALIDARG, "the namespace of xmlns:p has no closing quote"},
        {u"xmlns:p='a'xmlns:q='b'", E_INVALIDARG, "at character 12: a blank expected between two bindings"},
        {u"xmlns:p='a' xmlns:p='b'", E_INVALIDARG, "the prefix p is bound twice"},
        {u"xmlns='a' xmlns='b'", E_INVALIDARG, "the default namespace is bound twice"},
        {u"xmlns:='a'", E_INVALIDARG, "at character 7: no prefix after xmlns:"},
        {u"xmlns:1p='a'", E_INVALIDARG, "no prefix after xmlns:"},
        {u"xmlns:p=''", E_INVALIDARG, "xmlns:p is bound to an empty namespace"},
        {u"xmlns:xml='urn:x'", E_INVALIDARG, "the prefix xml is bound to http://www.w3.org/XML/1998/namespace only"},
        {u"xmlns:xmlns='urn:x'", E_INVALIDARG, "'xmlns' cannot be bound as a prefix"},
        {u"xmlns:_orvane.default='urn:x'", E_INVALIDARG, "'_orvane.default' cannot be bound as a prefix"},
        {u"xmlns:p:q='urn:x'", E_INVALIDARG, "'=' expected after xmlns:p"},
        {u"ns:p='urn:p'", E_INVALIDARG, "at character 1: a binding starts with xmlns= or xmlns:prefix="},
        {u"xmlns:p='urn:p' ,", E_INVALIDARG, "at character 17: a binding starts with"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(U8(c.bindings));
        Document doc = Load("<r xmlns:p='urn:p' xmlns:q='urn:q'><q:y><p:x xml:lang='de'/></q:y></r>");
        // The baseline binding is set before log.clear, so the log holds only what the call under
        // test reports.
        ASSERT_EQ(KivXmlSetSelectionNamespaces(doc.get(), u"xmlns:p='urn:p'"), S_OK);
        log.clear();
        EXPECT_EQ(KivXmlSetSelectionNamespaces(doc.get(), c.bindings), c.hr);
        IKivXmlNode *node = nullptr;
        if (c.hr == S_OK) {
            EXPECT_THAT(log.errors(), ::testing::IsEmpty());
            EXPECT_EQ(doc->GetNode(U16(c.fault).c_str(), &node), S_OK) << c.fault;
            EXPECT_EQ(NameOf(Node(node).get()), "p:x");
            continue;
        }
        ASSERT_EQ(log.errors().size(), 1u);
        // The message quotes the whole bindings string as given, then the fault.
        EXPECT_THAT(log.errors()[0], ::testing::StartsWith("CKivXml::SetSelectionNamespaces(...) Invalid bindings " +
                                                           U8(c.bindings) + " "));
        EXPECT_THAT(log.errors()[0], ::testing::HasSubstr(c.fault));
        // A refused string leaves the bindings as they were.
        EXPECT_EQ(doc->GetNode(u"//p:x", &node), S_OK);
        // Wrapping the found object in a Node releases it at the end of the pass.
        Node kept(node);
    }
}

TEST_F(NamespaceTest, SettingsClearAndNeedADocumentObject) {
    // Each entry point checks for a null document first and returns E_POINTER; the getter returns
    // null, which Take renders as "<null>".
    EXPECT_EQ(KivXmlSetSelectionNamespaces(nullptr, u"xmlns:p='urn:p'"), E_POINTER);
    EXPECT_EQ(KivXmlUseDocumentNamespaces(nullptr, TRUE), E_POINTER);
    EXPECT_EQ(Take(KivXmlGetDocumentNamespaces(nullptr)), "<null>");
    Document closed = NewDocument();
    // A document with nothing loaded has no declarations to list, so the getter returns null here
    // as well.
    EXPECT_EQ(Take(KivXmlGetDocumentNamespaces(closed.get())), "<null>");
    // Set before the load: the settings outlive loads.
    EXPECT_EQ(KivXmlSetSelectionNamespaces(closed.get(), u"xmlns:p='urn:p'"), S_OK);
    ASSERT_EQ(closed->LoadFromText(u"<r xmlns:p='urn:p'><p:x/></r>"), S_OK);
    IKivXmlNode *node = nullptr;
    EXPECT_EQ(closed->GetNode(u"/r/p:x", &node), S_OK);
    Node{node};
    // An empty string, a null pointer and a string of blanks each clear the bindings.
    for (const char16_t *cleared : {u"", static_cast<const char16_t *>(nullptr), u"  "}) {
        ASSERT_EQ(KivXmlSetSelectionNamespaces(closed.get(), u"xmlns:p='urn:p'"), S_OK);
        ASSERT_EQ(KivXmlSetSelectionNamespaces(closed.get(), cleared), S_OK);
        log.clear();
        // This document never turns on its own namespaces, so after clearing, p is bound nowhere
        // and /r/p:x finds nothing.
        EXPECT_EQ(closed->GetNode(u"/r/p:x", &node), E_FAIL);
        // Off again: the message is the one without bindings.
        EXPECT_THAT(log.errors(), ::testing::ElementsAre(
                                      "CKivXmlNode::CKivXmlNode(xmlDocPtr XMLDoc,LPCWSTR pstrNodePath) Node /r/p:x Not Found",
                                      "CKivXml::GetNode(...) FAILED pNode->isOK()=FALSE Invalid return node"));
    }
}

// The document's declarations: every prefix with one namespace, the
// root's default namespace, and what a path that uses a prefix declared
// twice, or bound nowhere, is told.
TEST_F(NamespaceTest, DocumentNamespacesAndTheFaultsOfPrefixes) {
    Document doc = Load(
        "<r xmlns='urn:d' xmlns:a='urn:a'><x xmlns:c='urn:c1'><c:y/></x><x xmlns:c='urn:c2' xmlns:b='urn:b'>"
        "<b:y/><c:y/></x></r>");
    // Only prefixes with a single namespace across the whole document are listed: c is declared
    // with both urn:c1 and urn:c2, so it is absent.
    EXPECT_EQ(Take(KivXmlGetDocumentNamespaces(doc.get())), "xmlns='urn:d' xmlns:a='urn:a' xmlns:b='urn:b'");
    ASSERT_EQ(KivXmlUseDocumentNamespaces(doc.get(), TRUE), S_OK);
    Node found = NodeAt(doc.get(), u"/r/x[2]/b:y");
    // The path PathOf writes back uses the prefix the bindings know, and selects the same element
    // again.
    EXPECT_EQ(PathOf(found.get()), "/r/x[2]/b:y");
    log.clear();
    IKivXmlNode *node = nullptr;
    // //c:y fails because c, with two namespaces, is left unbound rather than bound to either one.
    EXPECT_EQ(doc->GetNode(u"//c:y", &node), E_FAIL);
    EXPECT_THAT(log.errors(), ::testing::Contains(
                                  "CKivXmlNode::CKivXmlNode(xmlDocPtr XMLDoc,LPCWSTR pstrNodePath) Node //c:y Not Found: "
                                  "the prefix c is declared with two different namespaces in the document, so it is "
                                  "bound to neither"));
    log.clear();
    KivXPathResult *result = nullptr;
    // Every faulty prefix in the expression is reported in a single message, in the order they
    // appear.
    EXPECT_EQ(KivXmlEvaluate(doc.get(), u"count(//z:y | //c:y)", &result), E_FAIL);
    EXPECT_THAT(log.errors(),
                ::testing::ElementsAre("KivXmlEvaluate(...) XPath Expression count(//z:y | //c:y) cannot be evaluated: "
                                       "the prefix z is bound to no namespace; the prefix c is declared with two "
                                       "different namespaces in the document, so it is bound to neither"));
    // The host settles the conflict; its bindings go over the document's.
    ASSERT_EQ(KivXmlSetSelectionNamespaces(doc.get(), u"xmlns:c='urn:c2'"), S_OK);
    // Once the host binds c to urn:c2, only the c:y under the second x matches, so its path names
    // x[2].
    found = NodeAt(doc.get(), u"//c:y");
    EXPECT_EQ(PathOf(found.get()), "/r/x[2]/c:y");
    // xmlns='' from the host: plain names select elements in no namespace
    // again, over the document's default.
    ASSERT_EQ(KivXmlSetSelectionNamespaces(doc.get(), u"xmlns='' xmlns:c='urn:c2' xmlns:d='urn:d'"), S_OK);
    // With the host's xmlns='', the bare r means an element in no namespace, but the root is in
    // urn:d, so /r fails and the d: prefix is needed.
    EXPECT_EQ(doc->GetNode(u"/r", &node), E_FAIL);
    EXPECT_EQ(PathOf(NodeAt(doc.get(), u"/d:r/d:x[2]/c:y").get()), "/d:r/d:x[2]/c:y");
    ASSERT_EQ(KivXmlSetSelectionNamespaces(doc.get(), u"xmlns:c='urn:c2'"), S_OK);
    // The children of both x: the first c:y has no binding of its own, so
    // its path says "*".
    Node first = NodeAt(doc.get(), u"/r/x[1]");
    // NameOf still gives the name as written in the document, even though the path has to fall
    // back to "*".
    EXPECT_EQ(PathOf(ChildAt(first.get(), 0).get()), "/r/x[1]/*");
    EXPECT_EQ(NameOf(ChildAt(first.get(), 0).get()), "c:y");
}

// Only element name tests take the default namespace: operator names,
// the multiplication, functions, node type tests, axes, attributes,
// variables and literals read the same as on the plain twin.
TEST_F(NamespaceTest, DefaultNamespaceLeavesTheRestOfAnExpressionAlone) {
    // The child names div, mod, and and text are also XPath operators or node-type tests, so a
    // misreading in the spaced document would give a different result from the plain one.
    const std::string body = "<div x='6'>6</div><mod>4</mod><and>1</and><text>t</text><?div pi?></r>";
    Document plain = Load("<r>" + body);
    Document spaced = Load("<r xmlns='urn:d'>" + body);
    // The document's own xmlns on r and the host's default both name urn:d, so bare element names
    // in spaced select what they select in plain.
    ASSERT_EQ(KivXmlSetSelectionNamespaces(spaced.get(), u"xmlns='urn:d'"), S_OK);
    // In "/r/div div /r/mod", the middle div is the division operator: 6 div 4 gives 1.5 in both
    // documents. In "/r/div -1", the minus is subtraction, not part of a name.
    const char *const expressions[] = {
        "/r/div div /r/mod", "/r/div mod /r/mod", "/r/div*/r/mod", "/r/div * 2", "2*/r/mod", "/r/*[1] * /r/*[2]",
        "string(/r/and)", "/r/and and /r/div", "/r/div or false()", "count(/r/text)", "string(/r/text/text())",
        "count(/r/div/attribute::x)", "sum(/r/div/@x | /r/mod)", "count(/r/processing-instruction('div'))",
        "local-name(/r/*[1])", "count(/r/div/self::div)", "count(/r/child::mod/parent::r)", "'/r/div'",
        "concat(\"a:b\", '/r', string(/r/div))", "count(/r/div[. = 6]/following-sibling::*)",
        "count(//node())", "boolean(/r/div/ancestor-or-self::r)", "/r/div - 1", "/r/div -1", "number(/r/div)-/r/mod",
        "count(/r/namespace::*) > 0", "count(/ r / div)", "count(//div|//mod)"};
    for (const char *expression : expressions) {
        KivXPathResult *expected = nullptr;
        KivXPathResult *answered = nullptr;
        ASSERT_EQ(KivXmlEvaluate(plain.get(), U16(expression).c_str(), &expected), S_OK) << expression;
        const XPathResult expectedOwner(expected);
        ASSERT_EQ(KivXmlEvaluate(spaced.get(), U16(expression).c_str(), &answered), S_OK) << expression;
        const XPathResult answeredOwner(answered);
        // Results are compared by kind, count and the string of their first item; these three are
        // enough to tell a changed selection apart.
        EXPECT_EQ(KivXPathResultKind(answered), KivXPathResultKind(expected)) << expression;
        EXPECT_EQ(KivXPathResultCount(answered), KivXPathResultCount(expected)) << expression;
        EXPECT_EQ(Take(KivXPathResultString(answered, 0)), Take(KivXPathResultString(expected, 0))) << expression;
    }
}

// AddChild under bindings: a bound prefix and the default element namespace
// give the new element its namespace, declared where it is not in scope.
TEST_F(NamespaceTest, AddChildMakesElementsInBoundNamespaces) {
    // s resets the default namespace to none, so elements added under it can be checked for an
    // explicit declaration.
    Document doc = Load("<r xmlns='urn:d' xmlns:p='urn:p'><s xmlns=''/></r>");
    ASSERT_EQ(KivXmlUseDocumentNamespaces(doc.get(), TRUE), S_OK);
    ASSERT_EQ(KivXmlSetSelectionNamespaces(doc.get(), u"xmlns:q='urn:q'"), S_OK);
    Node root = Root(doc.get());
    Node plain = NodeAt(doc.get(), u"/*/*");
    struct Case {
        IKivXmlNode *parent;
        const char16_t *name;
        const char *path;
    };
    // Under s, a bare x takes the document default urn:d, which s has reset, so the saved text
    // declares xmlns="urn:d" on it. q is bound only by the host, so q:x carries its own xmlns:q. z
    // is bound nowhere, so z:x is reachable only as the fifth child of r.
    const Case cases[] = {
        {plain.get(), u"x", "/r/*/x"}, {plain.get(), u"p:x", "/r/*/p:x"}, {root.get(), u"p:x", "/r/p:x"},
        {root.get(), u"q:x", "/r/q:x"}, {root.get(), u"x", "/r/x"},         {root.get(), u"z:x", "/r/*[5]"},
    };
    for (const Case &c : cases) {
        IKivXmlNode *added = nullptr;
        ASSERT_EQ(c.parent->AddChild(c.name, &added), S_OK) << U8(c.name);
        Node owned(added);
        EXPECT_EQ(PathOf(added), c.path);
        Node again = NodeAt(doc.get(), U16(c.path).c_str());
        // The underlying elements are compared, because separate node objects for one element are
        // distinct pointers.
        EXPECT_EQ(static_cast<CKivXmlNode *>(again.get())->Element(), static_cast<CKivXmlNode *>(added)->Element());
    }
    EXPECT_EQ(Take(KivXmlGetText(doc.get())),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r xmlns=\"urn:d\" xmlns:p=\"urn:p\"><s xmlns=\"\">"
              "<x xmlns=\"urn:d\"/><p:x/></s><p:x/><q:x xmlns:q=\"urn:q\"/><x/><z:x/></r>\n");
}

// ---------------------------------------------------------------- proof by difference

// A generated document in the abstract: each element is in the namespace
// or out of it, and carries a unique k.
struct Element {
    std::string name;
    // Whether the element is in urn:d; Render turns this into a suffix, a default declaration or a
    // prefix.
    bool bInside = true;
    // Attribute text ready to append to a start tag, each attribute with its leading space.
    std::string attributes;
    std::string text;
    std::vector<Element> children;
};

// next numbers elements in the order they are created, parent before children, so after the call
// it equals the number of elements. Elements deeper than four levels get no children, so the tree
// has at most five levels.
Element MakeTree(Random &random, int &next, bool bInside, int depth, const std::string &name) {
    static const std::vector<std::string> names = {"a", "a", "b", "b", "item", "c"};
    static const std::vector<std::string> values = {"1", "2", ""};
    // k is unique per element. It is the key by which answers from two renderings of one tree are
    // compared.
    Element element{name, bInside, " k=\"" + std::to_string(next++) + "\"", "", {}};
    if (random.OneIn(3)) element.attributes += " x=\"" + random.Pick(values) + "\"";
    if (random.OneIn(4)) element.attributes += " id=\"" + random.Pick(values) + "\"";
    // next has already been incremented for this element, so an element with k=2 gets the text
    // "t3", which the shape "//~b[.='t3']" looks for.
    if (random.OneIn(3)) element.text = "t" + std::to_string(next);
    const int children = depth > 4 ? 0 : random.Below(depth == 1 ? 6 : 4);
    for (int i = 0; i < children; ++i) {
        // When OneIn(6) holds, the child flips to the other side of the namespace from its parent.
        const bool bChildInside = random.OneIn(6) ? !bInside : bInside;
        element.children.push_back(MakeTree(random, next, bChildInside, depth + 1, random.Pick(names)));
    }
    return element;
}

// How a variant writes the tree.
enum class Form {
    kStripped,  // no namespace: elements out of it named "<name>-none"
    kDefault,   // a default namespace on the root, xmlns="" (and back) inside
    kPrefixed,  // prefix p declared on the root and again here and there
    kOtherPrefix,  // prefix d, which the host does not use
};

// bParentInside lets the default form declare a namespace only where membership changes. The
// random source is drawn on only in the prefixed forms.
void Render(const Element &element, Form form, bool bParentInside, bool bRoot, Random &random, std::string &xml) {
    std::string name = element.name;
    std::string declarations;
    switch (form) {
        case Form::kStripped:
            // The suffix keeps out-of-namespace elements from ever matching a bare name such as a
            // or b, just as such elements can't match a prefixed name in the namespaced
            // renderings.
            if (!element.bInside) name += "-none";
            break;
        case Form::kDefault:
            if (bRoot) declarations = " xmlns=\"urn:d\"";
            // An inside child of an outside parent needs xmlns="urn:d" again, and an outside child
            // of an inside parent needs xmlns="", so each element lands in the right scope.
            if (!bRoot && element.bInside != bParentInside)
                declarations = element.bInside ? " xmlns=\"urn:d\"" : " xmlns=\"\"";
            break;
        case Form::kPrefixed:
        case Form::kOtherPrefix: {
            const std::string prefix = form == Form::kPrefixed ? "p" : "d";
            // The root always declares the prefix; extra declarations lower down must change
            // nothing. Outside elements keep unprefixed names and, with no default declared, sit
            // in no namespace.
            if (bRoot || random.OneIn(5)) declarations = " xmlns:" + prefix + "=\"urn:d\"";
            if (element.bInside) name = prefix + ":" + name;
            break;
        }
    }
    xml += "<" + name + declarations + element.attributes + ">" + element.text;
    for (const Element &child : element.children) Render(child, form, element.bInside, false, random, xml);
    xml += "</" + name + ">";
}

// Expressions with "~" before each element name: removed for the plain
// document, a prefix in its place for the prefixed ones.
const std::vector<std::string> &Shapes() {
    // For example, "//~a/@x" is spelled "//a/@x" for the plain twin and "//p:a/@x" with prefix p.
    // Wildcards, attributes and functions carry no "~" and read the same in every variant.
    static const std::vector<std::string> shapes = {
        "/~r", "~r", "/~r/~a", "//~a", "//~a/~b", "//~a//~b", "/~r//~item", "//*", "/*", "/~r/*[2]", "//~a[2]",
        "//~a[1]/~b[2]", "//~item[@id]", "//~a[@x='1']", "//~a[@x][2]", "//~b[0]", "~r//~a/~item", "//~a[last()]",
        "(//~b)[2]", "count(//~a)", "count(//*)", "//~a | //~b", "//~b/parent::~a", "//~b/ancestor::*",
        "//~a/preceding-sibling::~a", "//~a/following::~b", "//~a/self::~a", "//~a/descendant::~b",
        "//~a/child::~b", "/descendant-or-self::~a", "//~a/..", "//~a[~b]", "//~a[~b/~c]", "//~a[not(~c)]",
        "//~a/@x", "//@x", "//~item/text()", "//~a[@x='1' or @id]", "boolean(//~c)", "local-name(//~a[2])",
        "//~a[count(~b)=1]", "//*[~item]", "//~c/following-sibling::*[1]", "//*/~b", "//~a/*", "//~b[.='t3']",
        "//~a[@x=//~b/@x]", "sum(//~a/@id)", "//~a[2]/~b | //~c", "/~r/~a/~b/~c", "//~item[1][@x]"};
    return shapes;
}

std::string RandomShape(Random &random) {
    static const std::vector<std::string> names = {"~a", "~b", "~item", "~c", "~r", "*"};
    static const std::vector<std::string> predicates = {"[1]", "[2]", "[@id]", "[@x='1']", "[@x='']", "[last()]",
                                                        "[~b]"};
    // A path starts at the root or searches from it, then adds one to four steps joined by "/" or
    // "//", each with zero or more predicates.
    std::string path = random.OneIn(3) ? "/" : "//";
    const int steps = 1 + random.Below(4);
    for (int i = 0; i < steps; ++i) {
        if (i > 0) path += random.OneIn(3) ? "//" : "/";
        path += random.Pick(names);
        while (random.OneIn(3)) path += random.Pick(predicates);
    }
    return path;
}

// The expression with each "~" replaced by what pick() gives.
template <typename Pick>
std::string Spell(const std::string &shape, Pick pick) {
    std::string out;
    for (char c : shape) {
        if (c == '~') {
            // pick is called once per "~", so with prefixes {"p:", "q:"} the shape "//~a/~b" may
            // be spelled "//q:a/p:b".
            out += pick();
        } else {
            out += c;
        }
    }
    return out;
}

class NamespaceDifferentialTest : public NodeTest {
protected:
    // The k of an element's node object, and a check that its path leads
    // back to it under the same bindings.
    std::string KeyOf(IKivXml *doc, IKivXmlNode *node) {
        // The k attribute ties the element to the plain twin; the path round trip is checked along
        // the way, as a side assertion.
        Attribute key = AttributeOf(node, u"k");
        const std::string path = PathOf(node);
        IKivXmlNode *again = nullptr;
        EXPECT_EQ(doc->GetNode(U16(path).c_str(), &again), S_OK) << path;
        Node owned(again);
        EXPECT_TRUE(again && static_cast<CKivXmlNode *>(again)->Element() == static_cast<CKivXmlNode *>(node)->Element())
            << path;
        return key ? ValueOf(key.get()) : "<no k>";
    }

    // What GetNode and KivXmlEvaluate give, by the k of each element.
    std::string Answer(IKivXml *doc, const std::string &expression) {
        std::string out;
        IKivXmlNode *first = nullptr;
        const HRESULT hrFirst = doc->GetNode(U16(expression).c_str(), &first);
        Node owned(first);
        // A failed GetNode shows its code as a signed number, so "first -" marks an expression
        // that found nothing; the differential test counts the others.
        out = "first " + (first ? KeyOf(doc, first) : std::to_string(static_cast<int32_t>(hrFirst)));
        KivXPathResult *result = nullptr;
        const HRESULT hr = KivXmlEvaluate(doc, U16(expression).c_str(), &result);
        const XPathResult owner(result);
        // Both documents must produce the same text. Keys match across twins, so equal text means
        // the same elements in the same order, plus the same codes and values.
        out += "; evaluated " + std::to_string(static_cast<int32_t>(hr));
        // When evaluation fails, only the code is compared.
        if (FAILED(hr)) return out;
        out += " kind " + std::to_string(KivXPathResultKind(result)) + ":";
        // Node sets get no scalar string; their items are listed one by one after the colon.
        if (KivXPathResultKind(result) != KIV_XPATH_NODES) out += " " + Take(KivXPathResultString(result, 0));
        for (LONG i = 0; i < KivXPathResultCount(result); ++i) {
            out += " ";
            // Items other than elements, such as attributes or text, are written as their type and
            // string, since they carry no k.
            if (KivXPathResultNodeType(result, i) != KIV_XPATH_ELEMENT) {
                out += std::to_string(KivXPathResultNodeType(result, i)) + "=" + Take(KivXPathResultString(result, i));
                continue;
            }
            IKivXmlNode *node = nullptr;
            EXPECT_EQ(KivXPathResultNode(result, i, &node), S_OK) << expression;
            Node element(node);
            out += node ? KeyOf(doc, node) : "<no node>";
        }
        return out;
    }
};

// Each variant: the form the document takes, how the bindings are set, and
// the prefixes its expressions use in place of "~".
struct Variant {
    const char *name;
    Form form;
    // Whether the document's own declarations act as bindings.
    bool bDocument;
    // The host's bindings string, or null for none.
    const char16_t *host;
    // Prefixes picked at random for each "~", one pick per name.
    std::vector<std::string> prefixes;
};

TEST_F(NamespaceDifferentialTest, NamespacedDocumentsAnswerAsTheirPlainTwins) {
    // "prefixes of both" mixes the document's p and the host's q for one namespace within one
    // expression. "host default over a prefixed document" lets a bare name and p: name the same
    // elements.
    const Variant variants[] = {
        {"default namespace of the document", Form::kDefault, true, nullptr, {""}},
        {"default namespace from the host", Form::kDefault, false, u"xmlns='urn:d'", {""}},
        {"default namespace as a host prefix", Form::kDefault, false, u"xmlns:_='urn:d'", {"_:"}},
        {"prefix of the document", Form::kPrefixed, true, nullptr, {"p:"}},
        {"prefix of the host", Form::kOtherPrefix, false, u"xmlns:p='urn:d'", {"p:"}},
        {"prefixes of both", Form::kPrefixed, true, u"xmlns:q='urn:d'", {"p:", "q:"}},
        {"host default over a prefixed document", Form::kPrefixed, true, u"xmlns='urn:d'", {"", "p:"}},
    };
    size_t nNonEmpty = 0;
    for (uint32_t seed = 0; seed < 120; ++seed) {
        Random random(seed);
        int next = 0;
        // One seed gives one tree, rendered once plain and once per variant, so the k values line
        // up across all of them.
        const Element tree = MakeTree(random, next, true, 1, "r");
        std::string plainXml;
        Render(tree, Form::kStripped, true, true, random, plainXml);
        Document plain = Load(plainXml);
        std::vector<std::string> shapes = Shapes();
        // Fifteen random shapes join the 51 fixed ones, giving 66 expressions for every document
        // built from this seed.
        for (int i = 0; i < 15; ++i) shapes.push_back(RandomShape(random));
        for (const Variant &variant : variants) {
            std::string xml;
            Render(tree, variant.form, true, true, random, xml);
            Document doc = Load(xml);
            ASSERT_EQ(KivXmlUseDocumentNamespaces(doc.get(), variant.bDocument), S_OK);
            ASSERT_EQ(KivXmlSetSelectionNamespaces(doc.get(), variant.host), S_OK);
            for (const std::string &shape : shapes) {
                // The plain expression draws nothing from random; the prefixed spelling does, so
                // its choices vary from shape to shape.
                const std::string expected = Answer(plain.get(), Spell(shape, [] { return ""; }));
                const std::string expression = Spell(shape, [&] { return random.Pick(variant.prefixes); });
                EXPECT_EQ(Answer(doc.get(), expression), expected)
                    << variant.name << "\nexpression " << expression << "\ndocument " << xml;
                // Counts answers where GetNode found an element, so the final check sees that the
                // comparisons were not mostly of empty results.
                nNonEmpty += expected.find("first -") == std::string::npos;
            }
            // Stops at the first variant with a failure, so one fault doesn't repeat thousands of
            // times in the output.
            if (HasFailure()) return;
        }
    }
    // The shapes find elements in most documents.
    EXPECT_GT(nNonEmpty, 120u * 7 * 25);
}

// Node objects under bindings reach every element: enumerating the tree
// hands out an object for each, prefixed or not, whose path finds it.
TEST_F(NamespaceDifferentialTest, EveryElementHasANodeObjectUnderBindings) {
    // A depth-first walk of the node objects must visit one per generated element, and each
    // visited element's path must find it again under the document's bindings.
    for (uint32_t seed = 0; seed < 60; ++seed) {
        Random random(seed);
        int next = 0;
        const Element tree = MakeTree(random, next, true, 1, "r");
        for (Form form : {Form::kDefault, Form::kPrefixed}) {
            std::string xml;
            Render(tree, form, true, true, random, xml);
            Document doc = Load(xml);
            ASSERT_EQ(KivXmlUseDocumentNamespaces(doc.get(), TRUE), S_OK);
            int seen = 0;
            std::vector<Node> pending;
            pending.push_back(Root(doc.get()));
            while (!pending.empty()) {
                Node node = std::move(pending.back());
                pending.pop_back();
                ASSERT_TRUE(node) << xml;
                ++seen;
                KeyOf(doc.get(), node.get());
                IKivXmlNode *child = nullptr;
                // Iteration stops at the first result other than S_OK; each child object is owned
                // by a Node in pending and released when popped.
                for (HRESULT hr = node->GetFirstChild(&child); hr == S_OK; hr = node->GetNextChild(&child))
                    pending.emplace_back(child);
            }
            // next is the number of elements MakeTree created, so a match means no element was
            // skipped or visited twice.
            EXPECT_EQ(seen, next) << xml;
            if (HasFailure()) return;
        }
    }
}

// ---------------------------------------------------------------- real files

// Namespaced documents in the shape of files found on systems, under the
// document's own bindings: every element reachable by its path and by its
// name, and edits by name surviving a save and a load in every storage mode.
struct RealFile {
    const char *name;
    const char *setPath;      // an element whose text is set
    const char *removeFrom;   // an element whose child is removed
    // The position of the child removed from removeFrom.
    LONG removeIndex;
    const char *removedGone;  // counts what was removed: "0" after
    const char *addTo;        // an element a child is added to
    const char16_t *added;    // its name
    const char *addedThere;   // counts the new element in its namespace: "1" after
};

struct StorageCase {
    const char *name;
    BOOL bCompression;
    BOOL bEncryption;
};

// Runs once per storage mode. Each test gets a fresh folder, where the edited files are saved and
// then loaded again.
class RealNamespacedFileTest : public NodeTest, public ::testing::WithParamInterface<StorageCase> {
protected:
    void SetUp() override { m_folder = MakeTestFolder("orvane-namespaces-"); }
    void TearDown() override { RemoveTestFolder(m_folder); }

    static std::string Source(const char *name) { return std::string(ORVANE_TEST_DATA_DIR) + "/namespaces/" + name; }

    Document Open(const std::string &path) {
        Document doc = NewDocument();
        // Document namespaces are turned on before the load, and they hold for everything loaded
        // afterwards.
        EXPECT_EQ(KivXmlUseDocumentNamespaces(doc.get(), TRUE), S_OK);
        EXPECT_EQ(doc->LoadFile(U16(path).c_str()), S_OK) << path;
        return doc;
    }

    // The string of the first item of the result; for a count, that is the number as text.
    static std::string Evaluated(IKivXml *doc, const std::string &expression) {
        KivXPathResult *result = nullptr;
        EXPECT_EQ(KivXmlEvaluate(doc, U16(expression).c_str(), &result), S_OK) << expression;
        const XPathResult owner(result);
        return Take(KivXPathResultString(result, 0));
    }

    std::filesystem::path m_folder;
};

const RealFile kRealFiles[] = {
    {"mime-types.xml", "/mime-info/mime-type[@type='text/plain']/comment[1]", "/mime-info/mime-type[2]", 1,
     "count(//sub-class-of)", "/mime-info/mime-type[1]", u"generic-icon", "count(/mime-info/mime-type/generic-icon)"},
    {"dbus-interface.xml", "//doc:summary", "/node/interface", 0, "count(//doc:para)", "//method[@name='Open']",
     u"doc:doc", "count(//method/doc:doc)"},
    {"drawing.svg", "//dc:title", "/svg/g", 0, "count(//*[local-name()='note'])", "//rdf:Description",
     u"dc:subject", "count(//rdf:Description/dc:subject)"},
};

TEST_P(RealNamespacedFileTest, EveryElementIsReachableAndEditsSurviveSaving) {
    for (const RealFile &file : kRealFiles) {
        SCOPED_TRACE(file.name);
        Document doc = Open(Source(file.name));
        ASSERT_TRUE(doc);
        int seen = 0;
        int byName = 0;
        std::vector<Node> pending;
        pending.push_back(Root(doc.get()));
        while (!pending.empty()) {
            Node node = std::move(pending.back());
            pending.pop_back();
            ASSERT_TRUE(node);
            ++seen;
            const xmlNodePtr element = static_cast<CKivXmlNode *>(node.get())->Element();
            const std::string path = PathOf(node.get());
            EXPECT_EQ(static_cast<CKivXmlNode *>(NodeAt(doc.get(), U16(path).c_str()).get())->Element(), element)
                << path;
            // By name, unless no name can say it (an element in no namespace
            // under a default one).
            if (path.substr(path.rfind('/')) != "/*") {
                ++byName;
                KivXPathResult *result = nullptr;
                // A search by name anywhere in the document must include this element among its
                // matches.
                ASSERT_EQ(KivXmlEvaluate(doc.get(), U16("//" + NameOf(node.get())).c_str(), &result), S_OK);
                const XPathResult owner(result);
                bool bFound = false;
                for (LONG i = 0; i < KivXPathResultCount(result); ++i) {
                    IKivXmlNode *match = nullptr;
                    ASSERT_EQ(KivXPathResultNode(result, i, &match), S_OK);
                    const Node owned(match);
                    bFound = bFound || static_cast<CKivXmlNode *>(owned.get())->Element() == element;
                }
                EXPECT_TRUE(bFound) << path;
            }
            IKivXmlNode *child = nullptr;
            for (HRESULT hr = node->GetFirstChild(&child); hr == S_OK; hr = node->GetNextChild(&child))
                pending.emplace_back(child);
        }
        EXPECT_EQ(std::to_string(seen), Evaluated(doc.get(), "count(//*)"));
        // At most one element may be unreachable by name: the lone one whose path has to end in
        // "*".
        EXPECT_GE(byName, seen - 1);

        // Edits by name, saved in the mode and loaded again.
        EXPECT_EQ(NodeAt(doc.get(), U16(file.setPath).c_str())->SetText(u"changed"), S_OK);
        EXPECT_EQ(NodeAt(doc.get(), U16(file.removeFrom).c_str())->RemoveChild(file.removeIndex), S_OK);
        IKivXmlNode *added = nullptr;
        EXPECT_EQ(NodeAt(doc.get(), U16(file.addTo).c_str())->AddChild(file.added, &added), S_OK);
        Node{added};
        // Compression and encryption are set after the edits, and the save below writes in that
        // mode.
        doc->SetCompression(GetParam().bCompression);
        doc->SetEncryption(GetParam().bEncryption);
        const std::string target = (m_folder / file.name).string();
        ASSERT_EQ(doc->SaveFile(U16(target).c_str()), S_OK);
        // Open turns document namespaces on again, because the check paths use the document's
        // prefixes, such as doc: and dc:.
        Document again = Open(target);
        ASSERT_TRUE(again);
        EXPECT_EQ(TextOf(NodeAt(again.get(), U16(file.setPath).c_str()).get()), "changed");
        EXPECT_EQ(Evaluated(again.get(), file.removedGone), "0");
        EXPECT_EQ(Evaluated(again.get(), file.addedThere), "1");
    }
}

// Each storage mode's name becomes the test's name suffix.
INSTANTIATE_TEST_SUITE_P(Modes, RealNamespacedFileTest,
                         ::testing::Values(StorageCase{"Plain", FALSE, FALSE}, StorageCase{"Compressed", TRUE, FALSE},
                                           StorageCase{"Encrypted", FALSE, TRUE},
                                           StorageCase{"CompressedAndEncrypted", TRUE, TRUE}),
                         [](const ::testing::TestParamInfo<StorageCase> &info) { return info.param.name; });

}  // namespace
