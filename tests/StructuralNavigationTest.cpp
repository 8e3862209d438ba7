// The parts of the structural way of navigating that the differential test
// cannot show: that common documents are judged without an XPath
// evaluation (otherwise navigation quietly falls back to the slow way),
// and that a revision that ran out is never trusted again.
#include <cstdint>
#include <string>

#include "CaseNames.h"
#include "NodeTest.h"
#include "node/CKivXmlNode.h"
#include "tree/NodePathPrediction.h"
#include "support/LibXml.h"

namespace {

using casenames::operator<<;

struct PredictionCase {
    const char *name;
    std::string xml;        // the element to judge carries the attribute t
    const char *renamedTo;  // nullptr: keeps its name
    NodePathPrediction::Verdict verdict;
};

xmlNodePtr Marked(xmlNodePtr node) {
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        if (xmlHasProp(node, BAD_CAST "t")) return node;
        if (xmlNodePtr inside = Marked(node->children)) return inside;
    }
    return nullptr;
}

std::string Nested(int depth) {
    std::string xml;
    for (int i = 0; i < depth; ++i) xml += "<e>";
    xml += "<e t=''/>";
    for (int i = 0; i < depth; ++i) xml += "</e>";
    return xml;
}

class PredictionTest : public ::testing::TestWithParam<PredictionCase> {};

TEST_P(PredictionTest, JudgesTheNodePath) {
    const PredictionCase &c = GetParam();
    XmlDocHandle doc = ParseXmlMemory(c.xml.data(), c.xml.size(), nullptr, XML_PARSE_HUGE);
    ASSERT_TRUE(doc);
    xmlNodePtr element = Marked(doc->children);
    ASSERT_TRUE(element);
    if (c.renamedTo) xmlNodeSetName(element, BAD_CAST c.renamedTo);
    EXPECT_EQ(NodePathPrediction::Of(doc.get(), element), c.verdict);
}

using V = NodePathPrediction::Verdict;
const std::string kLong(1000, 'm');
const std::string kLongPrefixed = "<r xmlns:" + std::string(99, 'p') + "='urn:p'><" + std::string(99, 'p') + ":i t=''/></r>";

INSTANTIATE_TEST_SUITE_P(
    Shapes, PredictionTest,
    ::testing::Values(
        PredictionCase{"PlainNames", "<r><a><b t=''/></a></r>", nullptr, V::kSelectsItself},
        PredictionCase{"SameNamedSiblings", "<r><i/>x<i t=''/><i/></r>", nullptr, V::kSelectsItself},
        PredictionCase{"DefaultNamespace", "<r xmlns='urn:d'><i/><i t=''/></r>", nullptr, V::kSelectsItself},
        PredictionCase{"UndeclaredDefault", "<r xmlns='urn:d'><i xmlns=''><j t=''/></i></r>", nullptr,
                       V::kSelectsItself},
        PredictionCase{"NonAsciiBelowTheRoot", "<r><\xC3\xA9t\xC3\xA9 t=''/></r>", nullptr, V::kSelectsItself},
        PredictionCase{"NamesLikeKeywords", "<node><text><child><and t=''/></child></text></node>", nullptr,
                       V::kSelectsItself},
        PredictionCase{"RootStartingNonAscii", "<\xC3\x84rger t=''/>", nullptr, V::kUnsure},
        PredictionCase{"Prefixed", "<r xmlns:p='urn:p'><p:i t=''/></r>", nullptr, V::kCannotEvaluate},
        PredictionCase{"BelowAPrefixedElement", "<r xmlns:p='urn:p'><p:i><c t=''/></p:i></r>", nullptr,
                       V::kCannotEvaluate},
        PredictionCase{"PrefixEveryContextKnows", "<r><xml:i t=''/></r>", nullptr, V::kUnsure},
        PredictionCase{"RenamedWithAColon", "<r><i t=''/></r>", "x:y", V::kCannotEvaluate},
        PredictionCase{"RenamedWithABlank", "<r><i t=''/></r>", "a b", V::kUnsure},
        PredictionCase{"RenamedToADot", "<r><i t=''/></r>", ".", V::kUnsure},
        PredictionCase{"RenamedWithAPosition", "<r><i t=''/></r>", "b[1]", V::kUnsure},
        PredictionCase{"RenamedWithTwoColons", "<r><i t=''/></r>", "p:q:r", V::kUnsure},
        // Paths are written whole, whatever the length of a name.
        PredictionCase{"LongName", "<r><i t=''/></r>", kLong.c_str(), V::kSelectsItself},
        PredictionCase{"LongPrefix", kLongPrefixed, nullptr, V::kCannotEvaluate},
        PredictionCase{"Deep", Nested(255), nullptr, V::kSelectsItself},
        PredictionCase{"DeeperThanParsedDocuments", Nested(256), nullptr, V::kUnsure}),
    [](const auto &info) { return std::string(info.param.name); });

using ::testing::ElementsAre;

// A child whose path selects more than one element: GetChildAt's lookup
// takes the first element of the selection, the element constructor then
// evaluates that element's own path and takes the last. Renamed to "*",
// w's path step matches every element, so w/c's path "/r/*/c" selects both
// c elements and the object stands for the last, y/c.
TEST_F(NodeTest, SecondLookupOfAChildCanSelectAnotherElement) {
    Document doc = Load("<r><w><c/></w><y><c/></y></r>");
    Node w = ChildAt(Root(doc.get()).get(), 0);
    RenameInTree(w.get(), "*");
    EXPECT_EQ(PathOf(ChildAt(w.get(), 0).get()), "/r/y/c");
    EXPECT_THAT(log.errors(), ElementsAre());
}

// An object that counted the children before the revision ran out must
// count again afterwards: a revision that wrapped round to the value it
// remembered would make it trust the old count.
TEST_F(NodeTest, ExhaustedRevisionIsNeverTrusted) {
    Document doc = Load("<r><a/><b/></r>");
    Node counting = Root(doc.get());
    Node editing = Root(doc.get());
    EXPECT_EQ(counting->GetChildCount(), 2);
    static_cast<CKivXmlNode *>(editing.get())->Element()->_private = reinterpret_cast<void *>(UINTPTR_MAX - 1);
    for (const char16_t *name : {u"c", u"d"}) {
        IKivXmlNode *added = nullptr;
        ASSERT_EQ(editing->AddChild(name, &added), S_OK);
        Node owned(added);
    }
    EXPECT_EQ(counting->GetChildCount(), 4);
    EXPECT_THAT(ChildNamesOf(counting.get()), ElementsAre("a", "b", "c", "d"));
    ASSERT_EQ(editing->RemoveChild(0), S_OK);
    EXPECT_THAT(ChildNamesOf(counting.get()), ElementsAre("b", "c", "d"));
}

}  // namespace
