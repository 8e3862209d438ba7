// GetNode's walk to the first element against the full evaluation of the
// expression: over generated documents (same-named and nested elements,
// default and prefixed namespaces, attributes in and out of namespaces,
// entity references in values, text, comments) and over expressions of
// every shape, the element handed out (or none), the code and every log
// message must be the same whichever way the expression is answered.
#include <libxml/xpath.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "NodeTest.h"
#include "TestRandom.h"
#include "tree/FirstMatch.h"
#include "tree/LookupStrategy.h"
#include "tree/XPathSelection.h"

namespace {

// A random document of a few names, so that names repeat among siblings
// and along ancestors.
class DocumentMaker {
public:
    explicit DocumentMaker(Random &random) : m_random(random) {}

    std::string Make() {
        std::string xml;
        m_bEntity = m_random.OneIn(4);
        if (m_bEntity) xml += "<!DOCTYPE r [<!ENTITY e \"ev\">]>";
        xml += "<!--before--><r xmlns:p=\"urn:p\"" + Attributes() + ">";
        Content(xml, 1);
        return xml + "</r>";
    }

private:
    std::string Attributes() {
        static const std::vector<std::string> names = {"id", "x", "p:x", "xml:lang"};
        static const std::vector<std::string> values = {"1", "2", "3", "", "v&amp;w", "&#x31;", "ev", "&e;"};
        std::string out;
        for (const std::string &name : names) {
            if (!m_random.OneIn(3)) continue;
            std::string value = m_random.Pick(values);
            if (value == "&e;" && !m_bEntity) value = "e";
            out += " " + name + "=\"" + value + "\"";
        }
        return out;
    }

    void Content(std::string &xml, int depth) {
        static const std::vector<std::string> names = {"a",      "a", "b", "b", "item", "item", "c", "p:item", "r",
                                                       "\xC3\xA9t\xC3\xA9", "a\xC2\xB7" "b", "\xE6\xBC\xA2"};
        static const std::vector<std::string> fillers = {"", "", "\n ", "t", "<!--c-->", "<?pi x?>", "<![CDATA[d]]>"};
        const int children = depth > 5 ? 0 : m_random.Below(depth == 1 ? 6 : 4);
        for (int i = 0; i < children; ++i) {
            xml += m_random.Pick(fillers);
            const std::string &name = m_random.Pick(names);
            std::string declarations;
            if (m_random.OneIn(8)) declarations = " xmlns=\"urn:d\"";
            if (m_random.OneIn(12)) declarations = " xmlns=\"\"";
            xml += "<" + name + declarations + Attributes() + ">";
            Content(xml, depth + 1);
            xml += "</" + name + ">";
        }
        xml += m_random.Pick(fillers);
    }

    Random &m_random;
    bool m_bEntity = false;  // the document declares the entity e
};

// A random location path, mostly of the shapes the walk takes, sometimes
// with a part that it leaves to the full evaluation.
std::string MakePath(Random &random) {
    static const std::vector<std::string> names = {"a", "b", "item", "c", "r", "*", "\xC3\xA9t\xC3\xA9", "a\xC2\xB7" "b",
                                                   "\xE6\xBC\xA2"};
    static const std::vector<std::string> predicates = {
        "[1]",       "[2]",        "[3]",        "[0]",           "[@id]",           "[@x]",
        "[@x=\"1\"]", "[@x='2']",  "[ @id = '3' ]", "[@x='']",    "[@x=\"v&w\"]",    "[@x='ev']",
        "[@id='1']", "[01]",       "[ 2 ]"};
    static const std::vector<std::string> odd = {"[last()]", "[@p:x]",  "[position()=2]", "p:item", "text()",
                                                 "@id",      "..",       ".",              "ancestor::a",
                                                 "node()",   "a|b",      "[@x!='1']",      "[1.0]",  "[@*]"};
    std::string path;
    switch (random.Below(3)) {
        case 1: path = "/"; break;
        case 2: path = "//"; break;
        default: break;
    }
    const int steps = 1 + random.Below(4);
    for (int i = 0; i < steps; ++i) {
        if (i > 0) path += random.OneIn(3) ? "//" : "/";
        path += random.OneIn(25) ? random.Pick(odd) : random.Pick(names);
        while (random.OneIn(3)) path += random.OneIn(25) ? random.Pick(odd) : random.Pick(predicates);
    }
    return path;
}

// Expressions of every shape: what the walk takes, and what it must leave
// to the full evaluation (with its error, or its result of another kind).
const std::vector<std::string> &Shapes() {
    static const std::vector<std::string> shapes = {
        // taken
        "/r", "r", "/r/a", "r/a/b", "//a", "//a//b", "/r//item", "//*", "/*", "/r/*[2]", "//a[2]", "//a[1]/b[2]",
        "//item[@id]", "//item[@id='2']", "//*[@x=\"\"]", "//a[@x='v&w']", "//a[@x][2]", "//a[2][@x]", "//b[0]",
        "//a[ 3 ]", "//a[@x = '1']", "r//a/item", "/r/a//b//c", "//and", "//text", "//node", "//a.b", "//n-1",
        "/r[1]/a[1]", "//a[@id='1'][@x='2']", "//a[@x='ev']",
        // positions and functions left to the full evaluation
        "//a[last()]", "//a[position()=2]", "(//a)[2]", "//a[2.0]", "//a[-1]", "//a[1+1]", "count(//a)", "1", "'s'",
        "true()", "string(//a)", "name(/r)", "//a[count(b)=1]", "//a[contains(@x,'v')]", "//a[not(@x)]",
        // unions, other axes, node tests
        "//a | //b", "//a|//b", "/r/a/..", "//b/parent::a", "//b/ancestor::*", "//a/preceding-sibling::a",
        "//a/following::b", "//a/self::a", "//a/descendant::b", "//a/child::b", "/descendant-or-self::a",
        "//a/.", "//a/@id", "//@id", "//a/text()", "//text()", "//comment()", "//processing-instruction()",
        "//node()", "/", "//", "//a[@*]", "//a[@p:x]", "//a[@x!='1']", "//a[b]", "//a[b/c]", "//a[.='t']",
        "//p:item", "//*:a", "//xml:a", "$v", "//a[$v]", "//a[@x=1]", "//a[@x=\"1\" or @id]",
        // invalid
        "//a[", "//a]", "//a[]", "//a[@]", "//a[@x=]", "//a[@x='1]", "///a", "/r/", "//a/", "a b", "//a//",
        "//a[1", "//a[@x='1'", "r/a[", "*catalog[*", "//a[@x=='1']", "//a@x", "//1a", "//-a", "//.a", "//a:",
        "//:a", "// a", "//a /b", "/ r", "//a[ ]", "//unknown()", "//a[foo()]",
        // names beyond ASCII: letters, an extender, an ideograph, and
        // characters no name holds
        "//\xC3\xA9t\xC3\xA9", "//a\xC2\xB7" "b", "//\xE6\xBC\xA2", "//\xC2\xB7" "a", "//a\xC3\x97" "b", "//\xF0\x9F\x98\x80",
        "//\xC3\xA9t\xC3\xA9[@\xC3\xA9='1']", "//a\xE2\x80\xA8",
        // literals holding characters that libxml2 ends a literal at, and
        // blanks that it keeps
        "//a[@x='\x01']", "//a[@x=\"v\x1Fw\"]", "//a[@x='\t']", "//a[@x='1\n']"};
    return shapes;
}

std::string Locate(const xmlNode *node) {
    std::string out;
    for (; node && node->type != XML_DOCUMENT_NODE; node = node->parent) {
        int position = 0;
        for (const xmlNode *before = node->prev; before; before = before->prev) ++position;
        out = "/" + std::to_string(position) + out;
    }
    return out;
}

// Generated documents per test: n, or the environment's
// ORVANE_DIFFERENTIAL_SCRIPTS where it asks for fewer (under valgrind) or
// more.
uint32_t Documents(uint32_t n) {
    const char *pszCount = std::getenv("ORVANE_DIFFERENTIAL_SCRIPTS");
    return pszCount ? static_cast<uint32_t>(std::strtoul(pszCount, nullptr, 10)) : n;
}

class FirstMatchDifferentialTest : public NodeTest {
protected:
    ~FirstMatchDifferentialTest() override { LookupStrategy::Set(LookupStrategy::kStructural); }

    // What GetNode gives for path under a strategy: code, element, messages.
    std::string GetNodeUnder(IKivXml *doc, LookupStrategy::Kind kind, const std::string &path) {
        LookupStrategy::Set(kind);
        log.clear();
        IKivXmlNode *node = kUntouchedNode;
        const HRESULT hr = doc->GetNode(U16(path).c_str(), &node);
        std::string out = std::to_string(static_cast<int32_t>(hr)) + " ";
        if (node == kUntouchedNode) {
            out += "untouched";
        } else if (node) {
            out += "node " + Locate(static_cast<CKivXmlNode *>(node)->Element());
            node->Release();
        } else {
            out += "null";
        }
        for (const std::string &error : log.errors()) out += "\n  ! " + error;
        for (const std::string &trace : log.traces()) out += "\n  " + trace;
        LookupStrategy::Set(LookupStrategy::kStructural);
        return out;
    }

    void ExpectSameAnswer(IKivXml *doc, const std::string &xml, const std::string &path) {
        const std::string reference = GetNodeUnder(doc, LookupStrategy::kReference, path);
        const std::string walked = GetNodeUnder(doc, LookupStrategy::kStructural, path);
        EXPECT_EQ(walked, reference) << "path " << path << "\ndocument " << xml;
    }

    // The document's elements in document order.
    static std::vector<xmlNodePtr> ElementsOf(xmlDocPtr tree) {
        std::vector<xmlNodePtr> elements;
        for (xmlNodePtr node = xmlDocGetRootElement(tree); node;) {
            elements.push_back(node);
            if (xmlFirstElementChild(node)) {
                node = xmlFirstElementChild(node);
                continue;
            }
            while (node && !xmlNextElementSibling(node)) {
                node = node->parent->type == XML_ELEMENT_NODE ? node->parent : nullptr;
            }
            if (node) node = xmlNextElementSibling(node);
        }
        return elements;
    }

    static xmlDocPtr TreeOf(IKivXml *doc) {
        IKivXmlNode *root = nullptr;
        EXPECT_EQ(doc->GetRootNode(&root), S_OK);
        Node owned(root);
        return static_cast<CKivXmlNode *>(root)->Element()->doc;
    }
};

TEST_F(FirstMatchDifferentialTest, GetNodeGivesWhatTheFullEvaluationGives) {
    for (uint32_t seed = 0; seed < Documents(500); ++seed) {
        Random random(seed);
        const std::string xml = DocumentMaker(random).Make();
        Document doc = Load(xml);
        ASSERT_FALSE(HasFailure()) << xml;
        // Names that no parser makes but a tree may hold after edits.
        std::string renamed;
        if (seed % 4 == 0) {
            static const std::vector<std::string> odd = {"a b", "x:y", "item[2]", "*", "a", "", "b ", "p:item", "1a"};
            const std::vector<xmlNodePtr> elements = ElementsOf(TreeOf(doc.get()));
            for (int i = random.Below(3); i >= 0; --i) {
                const xmlNodePtr element = elements[random.Below(elements.size())];
                const std::string &name = random.Pick(odd);
                xmlNodeSetName(element, reinterpret_cast<const xmlChar *>(name.c_str()));
                renamed += "\nrenamed " + Locate(element) + " to '" + name + "'";
            }
        }
        for (int i = 0; i < 40; ++i) ExpectSameAnswer(doc.get(), xml + renamed, MakePath(random));
        if (seed % 10 == 0) {
            for (const std::string &shape : Shapes()) ExpectSameAnswer(doc.get(), xml + renamed, shape);
        }
        if (HasFailure()) return;
    }
}

// The same under namespace bindings: the document's own, the host's, and
// both, with prefixed names, the reserved prefix of the default element
// namespace, and prefixes bound nowhere among the paths.
TEST_F(FirstMatchDifferentialTest, GetNodeUnderNamespaceBindings) {
    static const std::vector<std::string> prefixed = {"p:item", "q:a", "p:*", "q:b", "d:item", "z:a"};
    for (uint32_t seed = 0; seed < Documents(300); ++seed) {
        Random random(seed);
        const std::string xml = DocumentMaker(random).Make();
        Document doc = Load(xml);
        ASSERT_FALSE(HasFailure()) << xml;
        const int setting = static_cast<int>(seed % 3);
        ASSERT_EQ(KivXmlUseDocumentNamespaces(doc.get(), setting != 1), S_OK);
        if (setting != 0) {
            ASSERT_EQ(KivXmlSetSelectionNamespaces(doc.get(), u"xmlns:q='urn:d' xmlns:d='urn:d' xmlns='urn:d'"), S_OK);
        }
        const std::string described = xml + "\nsetting " + std::to_string(setting);
        for (int i = 0; i < 40; ++i) {
            std::string path = MakePath(random);
            // Some steps prefixed: each name after a separator, now and then.
            for (size_t at = path.find('/'); at != std::string::npos; at = path.find('/', at + 1)) {
                if (random.OneIn(3) && at + 1 < path.size() && path[at + 1] != '/')
                    path.insert(at + 1, random.Pick(prefixed) + "/");
            }
            ExpectSameAnswer(doc.get(), described, path);
        }
        if (seed % 10 == 0) {
            for (const std::string &shape : Shapes()) ExpectSameAnswer(doc.get(), described, shape);
        }
        if (HasFailure()) return;
    }
}

// Elements deeper than libxml2's evaluation goes, which only edits make:
// the walk hands such documents to the full evaluation, whose answer
// GetNode then gives.
TEST_F(FirstMatchDifferentialTest, VeryDeepElementsGetTheFullEvaluationsAnswer) {
    Document doc = Load("<r><a/></r>");
    ASSERT_TRUE(doc);
    xmlNodePtr chain = xmlDocGetRootElement(TreeOf(doc.get()));
    for (int depth = 0; depth < 10050; ++depth) {
        chain = xmlNewChild(chain, nullptr, reinterpret_cast<const xmlChar *>(depth % 2 ? "a" : "b"), nullptr);
    }
    xmlNewChild(chain, nullptr, reinterpret_cast<const xmlChar *>("z"), nullptr);
    for (const char *path : {"//z", "/r//z", "//z[1]", "//a//z", "//b/z", "//*[@x]", "//q"}) {
        ExpectSameAnswer(doc.get(), "a chain of 10050 elements", path);
    }
}

// The walk from an element: a relative path starts there, an absolute one
// at the document, as libxml2 reads them with that element as the
// context node.
TEST_F(FirstMatchDifferentialTest, RelativePathsStartAtTheContextElement) {
    size_t nDecided = 0;
    for (uint32_t seed = 0; seed < Documents(200); ++seed) {
        Random random(seed);
        const std::string xml = DocumentMaker(random).Make();
        Document doc = Load(xml);
        ASSERT_FALSE(HasFailure()) << xml;
        xmlDocPtr tree = TreeOf(doc.get());
        const std::vector<xmlNodePtr> elements = ElementsOf(tree);
        XPathContextHandle context = NewXPathContext(tree);
        for (int i = 0; i < 20; ++i) {
            const std::string path = MakePath(random);
            xmlNodePtr element = elements[random.Below(elements.size())];
            xmlNodePtr walked = nullptr;
            const FirstMatch::Outcome outcome = FirstMatch::Find(element, path.c_str(), &walked);
            if (outcome == FirstMatch::kUndecided) continue;
            ++nDecided;
            context->node = element;
            XPathObjectHandle result(xmlXPathEvalExpression(reinterpret_cast<const xmlChar *>(path.c_str()), context.get()));
            ASSERT_TRUE(result && result->type == XPATH_NODESET) << path;
            std::string evaluated = "no value";
            if (result->nodesetval) {
                evaluated = "none";
                for (int k = 0; k < result->nodesetval->nodeNr; ++k) {
                    if (result->nodesetval->nodeTab[k]->type != XML_ELEMENT_NODE) continue;
                    evaluated = Locate(result->nodesetval->nodeTab[k]);
                    break;
                }
            }
            const std::string answer = outcome == FirstMatch::kFound  ? Locate(walked)
                                       : outcome == FirstMatch::kNone ? "none"
                                                                      : "no value";
            EXPECT_EQ(answer, evaluated) << "path " << path << " from " << Locate(element) << "\ndocument " << xml;
        }
        if (HasFailure()) return;
    }
    EXPECT_GT(nDecided, Documents(200) * 10u);
}

// Which expressions the walk answers itself: those it must leave to the
// full evaluation are the ones whose answer it could get wrong.
TEST_F(FirstMatchDifferentialTest, TakesOnlyPlainChildAndDescendantPaths) {
    Document doc = Load(
        "<!DOCTYPE r [<!ENTITY e 'ev'>]><r xmlns:p='urn:p'><a x='&e;'/><a x='v&amp;w' id='1'><b/></a>"
        "<p:item/><item xmlns='urn:d'/></r>");
    ASSERT_TRUE(doc);
    xmlNodePtr document = reinterpret_cast<xmlNodePtr>(TreeOf(doc.get()));
    struct Case {
        const char *path;
        FirstMatch::Outcome outcome;
    };
    const Case cases[] = {
        {"/r/a", FirstMatch::kFound},          {"//b", FirstMatch::kFound},
        {"//a[@id='1']/b", FirstMatch::kFound}, {"/r/a[2][@x='v&w']", FirstMatch::kFound},
        {"//a[3]", FirstMatch::kNone},          {"//item", FirstMatch::kNone},
        {"/r/*[3]", FirstMatch::kFound},        {"//a[2][@id]", FirstMatch::kFound},
        // the first a's value holds an entity reference: the full
        // evaluation judges such values its own way
        {"//a[@x='ev']", FirstMatch::kUndecided}, {"//p:item", FirstMatch::kUndecided},
        {"//a[last()]", FirstMatch::kUndecided},  {"//a | //b", FirstMatch::kUndecided},
        {"//b/..", FirstMatch::kUndecided},       {"//a/@x", FirstMatch::kUndecided},
        {"count(//a)", FirstMatch::kUndecided},   {"//a[", FirstMatch::kUndecided},
        {"/", FirstMatch::kUndecided},            {"//a/text()", FirstMatch::kUndecided},
        // a step after one that selected nothing: a node set without value
        // where there are predicates, and left to libxml2 where there are none
        {"/r/x[1]/b", FirstMatch::kNoValue},     {"/r/a[@id='9']//b", FirstMatch::kNoValue},
        {"/r/a[@id='1']/x", FirstMatch::kNone},  {"/r/x/b", FirstMatch::kUndecided},
        {"/r/a/x", FirstMatch::kNone},
        // names beyond ASCII: an XML name, and one with a multiplication sign
        {"//\xC3\xA9t\xC3\xA9", FirstMatch::kNone}, {"/r/\xC3\xA9t\xC3\xA9[1]", FirstMatch::kNone},
        {"//a\xC3\x97" "b", FirstMatch::kUndecided},
        // libxml2 takes no such name as the first step after a single "/"
        {"/\xC3\xA9t\xC3\xA9[1]", FirstMatch::kUndecided},
        // a literal that libxml2 ends at a control character
        {"//a[@x='\x01']", FirstMatch::kUndecided},
    };
    for (const Case &c : cases) {
        xmlNodePtr element = nullptr;
        EXPECT_EQ(FirstMatch::Find(document, c.path, &element), c.outcome) << c.path;
        if (c.outcome == FirstMatch::kUndecided) continue;
        XPathSelection selection(TreeOf(doc.get()), c.path);
        EXPECT_EQ(selection.GetStatus(),
                  c.outcome == FirstMatch::kNoValue ? XPathSelection::kNotNodeSet : XPathSelection::kNodeSet)
            << c.path;
        if (c.outcome == FirstMatch::kFound) {
            EXPECT_EQ(element, selection.FirstElement()) << c.path;
        }
    }
}

}  // namespace
