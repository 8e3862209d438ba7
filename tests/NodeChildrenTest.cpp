// Child elements: counting, reaching by position, enumerating, adding and
// removing.
#include <functional>

#include "CaseNames.h"
#include "NodeTest.h"

namespace {

using casenames::operator<<;

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Text, a comment and a processing instruction take no index.
const std::string kMixed = "<p>text<b/><!--c--><?pi x?><c/>tail</p>";

struct IndexCase {
    const char *name;
    LONG index;
    HRESULT hr;
    const char *child;  // nullptr: none handed out
};

class ChildIndexTest : public NodeTest, public ::testing::WithParamInterface<IndexCase> {};

// kMixed gives p five child nodes but only two elements, b and c, so the count is 2 and only
// indexes 0 and 1 hand out an object; text, the comment and the processing instruction are skipped
// when positions are counted.
TEST_P(ChildIndexTest, CountsElementsOnly) {
    const IndexCase &c = GetParam();
    Document doc = Load(kMixed);
    Node p = Root(doc.get());
    EXPECT_EQ(p->GetChildCount(), 2);
    // Preset to the sentinel so that a failing call which left the out-parameter alone would show:
    // every refused index here expects nullptr written back.
    IKivXmlNode *child = kUntouchedNode;
    EXPECT_EQ(p->GetChildAt(c.index, &child), c.hr);
    // The caller owns the object only on S_OK; on failure Node is given nullptr, so neither the
    // sentinel nor anything else is released.
    Node owned(c.hr == S_OK ? child : nullptr);
    if (c.child) {
        EXPECT_EQ(NameOf(child), c.child);
    } else {
        EXPECT_EQ(child, nullptr);
    }
    // The node stores the result of its last operation: after asking for index 2, isOK answers
    // E_INVALIDARG too.
    EXPECT_EQ(p->isOK(), c.hr);
    // Out-of-range indexes are refused without a logged error, whichever result they get.
    EXPECT_THAT(log.errors(), IsEmpty());
}

// The two ranges fail differently: an index at or past the count (2 or INT32_MAX) gives
// E_INVALIDARG, a negative one (-1 or INT32_MIN) gives E_FAIL, and the extremes show this holds at
// both ends of LONG's range.
INSTANTIATE_TEST_SUITE_P(Indexes, ChildIndexTest,
                         ::testing::Values(IndexCase{"First", 0, S_OK, "b"}, IndexCase{"Second", 1, S_OK, "c"},
                                           IndexCase{"PastTheEnd", 2, E_INVALIDARG, nullptr},
                                           IndexCase{"Largest", INT32_MAX, E_INVALIDARG, nullptr},
                                           IndexCase{"Negative", -1, E_FAIL, nullptr},
                                           IndexCase{"Smallest", INT32_MIN, E_FAIL, nullptr}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(NodeTest, EnumerationRunsPastTheEndQuietly) {
    Document doc = Load(kMixed);
    Node p = Root(doc.get());
    IKivXmlNode *child = nullptr;
    // Sets the enumeration cursor on the first element; ChildTracesNest shows GetFirstChild asking
    // GetChildAt for index 0.
    ASSERT_EQ(p->GetFirstChild(&child), S_OK);
    EXPECT_EQ(NameOf(Node(child).get()), "b");
    ASSERT_EQ(p->GetNextChild(&child), S_OK);
    EXPECT_EQ(NameOf(Node(child).get()), "c");
    // After c the cursor stays past the end: each of three more calls returns E_INVALIDARG, nulls
    // the out-parameter and stores the result, and none wraps round to b.
    for (int i = 0; i < 3; ++i) {
        child = kUntouchedNode;
        EXPECT_EQ(p->GetNextChild(&child), E_INVALIDARG);
        EXPECT_EQ(child, nullptr);
        EXPECT_EQ(p->isOK(), E_INVALIDARG);
    }
    // GetFirstChild resets the cursor to 0 even after it ran off the end.
    ASSERT_EQ(p->GetFirstChild(&child), S_OK) << "GetFirstChild starts again";
    EXPECT_EQ(NameOf(Node(child).get()), "b");
    EXPECT_THAT(log.errors(), IsEmpty());
}

// The cursor of a new object starts before the first element, so GetNextChild asks for index 0 and
// hands out b, as GetFirstChild would.
TEST_F(NodeTest, NextChildOfAFreshObjectIsTheFirst) {
    Document doc = Load(kMixed);
    Node p = Root(doc.get());
    IKivXmlNode *child = nullptr;
    ASSERT_EQ(p->GetNextChild(&child), S_OK);
    EXPECT_EQ(NameOf(Node(child).get()), "b");
}

TEST_F(NodeTest, ElementWithoutElementChildren) {
    Document doc = Load("<p>only text</p>");
    Node p = Root(doc.get());
    IKivXmlNode *child = kUntouchedNode;
    EXPECT_EQ(p->GetChildCount(), 0);
    // With a count of 0, index 0 is already past the end, so GetFirstChild fails with the same
    // E_INVALIDARG as running off the end of a list.
    EXPECT_EQ(p->GetFirstChild(&child), E_INVALIDARG);
    EXPECT_EQ(child, nullptr);
    EXPECT_THAT(log.errors(), IsEmpty());
}

// Positions stay exact after every kind of edit, whichever object made it:
// an object that remembered where it stood (the middle of the list, and
// the count) and a fresh one read every index in three orders. Children
// are told apart by their text.
struct PositionEdit {
    const char *name;
    // Edits through editor (or through reader itself, which remembered a
    // position) and tells the model what the children are now.
    std::function<void(IKivXmlNode *reader, IKivXmlNode *editor, std::vector<std::string> &model)> edit;
};

// The edits, as a host makes them.
Node ChildNode(IKivXmlNode *parent, LONG index) {
    // A free copy of NodeTest::ChildAt: the edit lambdas are written at namespace scope and cannot
    // reach the fixture's protected members.
    IKivXmlNode *node = nullptr;
    EXPECT_EQ(parent->GetChildAt(index, &node), S_OK) << index;
    return Node(node);
}
// Mirrors AddChild in the model by putting the new element, named c, at the end of the list. A
// failed ASSERT returns before the model changes.
void Append(IKivXmlNode *through, const char *text, std::vector<std::string> &model) {
    IKivXmlNode *added = nullptr;
    ASSERT_EQ(through->AddChild(u"c", &added), S_OK);
    EXPECT_EQ(Node(added)->SetText(U16(text).c_str()), S_OK);
    model.push_back(text);
}
// Erases the same position from the model so its order stays the tree's: removing index 2 from
// c0..c11 leaves c3 at index 2.
void Remove(IKivXmlNode *through, LONG index, std::vector<std::string> &model) {
    ASSERT_EQ(through->RemoveChild(index), S_OK) << index;
    model.erase(model.begin() + index);
}

class PositionAfterEditTest : public NodeTest, public ::testing::WithParamInterface<PositionEdit> {
protected:
    // Checks the count first, then every index in three orders, so an answer that is right only
    // when walking forwards, or only near one end, is caught.
    static void ExpectPositions(IKivXmlNode *parent, const std::vector<std::string> &model) {
        const LONG n = static_cast<LONG>(model.size());
        ASSERT_EQ(parent->GetChildCount(), n);
        std::vector<LONG> order;
        for (LONG i = 0; i < n; ++i) order.push_back(i);
        for (LONG i = n - 1; i >= 0; --i) order.push_back(i);
        // Alternates from the two ends inwards: with n = 4, i = 0, 1, 2, 3 gives indexes 0, 3, 1,
        // 2.
        for (LONG i = 0; i < n; ++i) order.push_back(i % 2 ? n - 1 - i / 2 : i / 2);  // both ends inwards
        for (LONG i : order) EXPECT_EQ(TextOf(ChildNode(parent, i).get()), model[i]) << "index " << i;
        // The count itself must be refused; after RemoveAllThenAppend n is 1 and index 1 is asked
        // for.
        IKivXmlNode *child = kUntouchedNode;
        EXPECT_EQ(parent->GetChildAt(n, &child), E_INVALIDARG);
    }
};

TEST_P(PositionAfterEditTest, EveryIndexFindsItsChild) {
    std::string xml = "<r>lead";
    std::vector<std::string> model;
    // Twelve elements c with texts c0 to c11; after c0, c3, c6 and c9 a comment and a processing
    // instruction follow, after the others a newline, so element positions and node positions
    // drift apart unevenly.
    for (int i = 0; i < 12; ++i) {
        model.push_back("c" + std::to_string(i));
        xml += "<c>" + model.back() + "</c>" + (i % 3 ? "\n" : "<!--x--><?pi?>");
    }
    Document doc = Load(xml + "</r>");
    // Two objects for one root: reader makes the remembered lookups, editor edits through an
    // object that remembers nothing.
    Node reader = Root(doc.get());
    Node editor = Root(doc.get());
    ExpectPositions(reader.get(), model);
    // Leaves reader standing at index 6, the middle of twelve; the returned object is released at
    // once.
    ChildNode(reader.get(), 6);
    GetParam().edit(reader.get(), editor.get(), model);
    ExpectPositions(reader.get(), model);
    ExpectPositions(editor.get(), model);
    ExpectPositions(Root(doc.get()).get(), model);
    EXPECT_THAT(log.errors(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Edits, PositionAfterEditTest,
    ::testing::Values(
        PositionEdit{"AppendThroughReader", [](IKivXmlNode *r, IKivXmlNode *, auto &m) { Append(r, "new", m); }},
        PositionEdit{"AppendThroughOther", [](IKivXmlNode *, IKivXmlNode *e, auto &m) { Append(e, "new", m); }},
        PositionEdit{"AppendThroughChild",
                     [](IKivXmlNode *r, IKivXmlNode *, auto &m) {
                         // A grandchild: the parent's list stays as it is.
                         IKivXmlNode *added = nullptr;
                         // c3's object from ChildNode is released at the end of this statement;
                         // the new element g goes one level below the list being checked.
                         ASSERT_EQ(ChildNode(r, 3)->AddChild(u"g", &added), S_OK);
                         Node(added).reset();
                         (void)m;
                     }},
        PositionEdit{"RemoveRememberedThroughReader",
                     [](IKivXmlNode *r, IKivXmlNode *, auto &m) { Remove(r, 6, m); }},
        PositionEdit{"RemoveBeforeRememberedThroughOther",
                     [](IKivXmlNode *, IKivXmlNode *e, auto &m) { Remove(e, 2, m); }},
        PositionEdit{"RemoveAfterRememberedThroughOther",
                     [](IKivXmlNode *, IKivXmlNode *e, auto &m) { Remove(e, 9, m); }},
        PositionEdit{"RemoveFirstAndLast",
                     [](IKivXmlNode *r, IKivXmlNode *e, auto &m) {
                         // After c0 goes through editor, 11 children remain, so the last index
                         // from the model is 10, removed through reader, which last saw twelve.
                         Remove(e, 0, m);
                         Remove(r, static_cast<LONG>(m.size()) - 1, m);
                     }},
        PositionEdit{"MoveToTheEnd",
                     [](IKivXmlNode *r, IKivXmlNode *e, auto &m) {
                         // Copied before Remove erases it from the model; the text c4 ends on a
                         // new element c at index 11.
                         const std::string moved = m[4];
                         Remove(e, 4, m);
                         Append(r, moved.c_str(), m);
                     }},
        PositionEdit{"RemoveAllThenAppend",
                     [](IKivXmlNode *r, IKivXmlNode *e, auto &m) {
                         while (!m.empty()) Remove(m.size() % 2 ? r : e, static_cast<LONG>(m.size()) / 2, m);
                         // The loop before removed the middle child each time, through reader when
                         // an odd number remained and editor when even: with 12 left index 6 goes
                         // through editor, with 11 left index 5 through reader.
                         Append(e, "only", m);
                     }},
        PositionEdit{"RenameToASiblingsName",
                     [](IKivXmlNode *r, IKivXmlNode *, auto &m) {
                         // Siblings named alike: the children's paths change.
                         EXPECT_EQ(ChildNode(r, 5)->SetName(u"d"), S_OK);
                         // The model is unchanged: positions count elements whatever their names,
                         // so texts stay put while the paths of the two d elements and of the c
                         // elements after c5 change.
                         EXPECT_EQ(ChildNode(r, 8)->SetName(u"d"), S_OK);
                         (void)m;
                     }},
        PositionEdit{"SetTextOfParentAndChild",
                     [](IKivXmlNode *, IKivXmlNode *e, auto &m) {
                         // The case expects all twelve element children to come through the
                         // parent's SetText in their order.
                         EXPECT_EQ(e->SetText(u"other lead"), S_OK);
                         EXPECT_EQ(ChildNode(e, 7)->SetText(u"seven"), S_OK);
                         m[7] = "seven";
                     }},
        PositionEdit{"AttributesOfTheParent",
                     [](IKivXmlNode *, IKivXmlNode *e, auto &m) {
                         IKivXmlAttribute *added = nullptr;
                         // Adding then removing an attribute of the parent touches only its
                         // attribute list, so the model stays as it is.
                         ASSERT_EQ(e->AddAttribute(u"a", &added), S_OK);
                         Attribute(added).reset();
                         EXPECT_EQ(e->RemoveAttribute(u"a"), S_OK);
                         (void)m;
                     }}),
    [](const auto &info) { return std::string(info.param.name); });

// The cursor is not adjusted: the element that moves into the removed one's
// place is passed over.
TEST_F(NodeTest, RemovalDuringEnumerationSkipsOne) {
    Document doc = Load("<p><b/><c/><d/></p>");
    Node p = Root(doc.get());
    IKivXmlNode *child = nullptr;
    ASSERT_EQ(p->GetFirstChild(&child), S_OK);
    Node(child).reset();
    // b goes, so c moves to index 0 and d to index 1 while the cursor still reads 0.
    EXPECT_EQ(p->RemoveChild(0), S_OK);
    // The cursor advances to index 1 and finds d; c, which moved into b's place, is never handed
    // out.
    ASSERT_EQ(p->GetNextChild(&child), S_OK);
    EXPECT_EQ(NameOf(Node(child).get()), "d");
    EXPECT_THAT(ChildNamesOf(p.get()), ElementsAre("c", "d"));
}

TEST_F(NodeTest, AddChildAppendsAndAddressesByPosition) {
    Document doc = Load("<r><item/>x<other/></r>");
    Node r = Root(doc.get());
    IKivXmlNode *added = nullptr;
    // The new item goes after other, so it is the second element named item and its path is
    // /r/item[2].
    ASSERT_EQ(r->AddChild(u"item", &added), S_OK);
    Node first(added);
    EXPECT_EQ(r->isOK(), S_OK);
    // item, other and the new item; the text x is not counted.
    EXPECT_EQ(r->GetChildCount(), 3);
    EXPECT_EQ(PathOf(first.get()), "/r/item[2]");
    EXPECT_EQ(PathOf(ChildAt(r.get(), 2).get()), "/r/item[2]");
    ASSERT_EQ(r->AddChild(u"item", &added), S_OK);
    Node second(added);
    EXPECT_EQ(PathOf(second.get()), "/r/item[3]");
    // Children of a new element are reached like any other.
    ASSERT_EQ(second->AddChild(u"caf\u00e9", &added), S_OK);
    EXPECT_EQ(PathOf(Node(added).get()), "/r/item[3]/caf\u00e9");
    EXPECT_THAT(log.errors(), IsEmpty());
#if defined(ORVANE_EDITION_X86)
    // Only the x86 edition can dump the document: the text x stays where it was and both new
    // elements follow other.
    EXPECT_EQ(Serialised(doc.get()),
              "<?xml version=\"1.0\"?>\n<r><item/>x<other/><item/><item><caf\u00e9/></item></r>\n");
#endif
}

// The element is added whatever XML name it has; a name whose path cannot
// be evaluated leaves the caller without an object for it.
TEST_F(NodeTest, AddChildWithUnevaluableNameKeepsTheElement) {
    Document doc = Load("<r/>");
    Node r = Root(doc.get());
    IKivXmlNode *added = kUntouchedNode;
    // The prefix x has no namespace declaration. The element is still added, but the object for it
    // is built from the path /r/x:item, which is not found, so AddChild logs the constructor's
    // error, then its own, and returns E_FAIL with no object.
    EXPECT_EQ(r->AddChild(u"x:item", &added), E_FAIL);
    EXPECT_EQ(added, nullptr);
    EXPECT_EQ(r->isOK(), E_FAIL);
    EXPECT_EQ(r->GetChildCount(), 1);
    EXPECT_THAT(log.errors(),
                ElementsAre("CKivXmlNode::CKivXmlNode(xmlDocPtr XMLDoc,xmlNodePtr pNode) Node /r/x:item Not found ",
                            "CKivXmlNode::AddChild(...) FAILED pNode->isOK()=FALSE Invalid return node"));
#if defined(ORVANE_EDITION_X86)
    EXPECT_EQ(Serialised(doc.get()), "<?xml version=\"1.0\"?>\n<r><x:item/></r>\n");
#endif
}

TEST_F(NodeTest, PrefixedChildHasNoObject) {
    Document doc = Load("<r xmlns:x=\"urn:x\"><x:item/><plain/></r>");
    Node r = Root(doc.get());
    IKivXmlNode *child = kUntouchedNode;
    // The namespace is declared in the document, yet the path /r/x:item cannot be evaluated, so
    // index 0 yields E_FAIL and no object.
    EXPECT_EQ(r->GetChildAt(0, &child), E_FAIL);
    EXPECT_EQ(child, nullptr);
    // Positions still count the prefixed element: plain is index 1, not 0.
    EXPECT_EQ(NameOf(ChildAt(r.get(), 1).get()), "plain");
    // Removal must not free what it cannot address.
    EXPECT_EQ(r->RemoveChild(0), E_INVALIDARG);
    EXPECT_EQ(r->isOK(), E_INVALIDARG);
    EXPECT_EQ(r->GetChildCount(), 2);
    EXPECT_THAT(log.errors(), ElementsAre("CKivXmlNode::GetChildAt(...) FAILED pNode->isOK()=FALSE Invalid return node",
                                          "CKivXmlNode::RemoveChild(...) Child not found"));
}

TEST_F(NodeTest, RemoveChildTakesTheWholeSubtree) {
    Document doc = Load("<r><a k=\"v\"><deep>t</deep></a><b/></r>");
    Node r = Root(doc.get());
    EXPECT_EQ(r->RemoveChild(0), S_OK);
    EXPECT_EQ(r->isOK(), S_OK);
    EXPECT_THAT(ChildNamesOf(r.get()), ElementsAre("b"));
    IKivXmlNode *node = nullptr;
    // deep is gone from the whole document, not only from under r.
    EXPECT_EQ(doc->GetNode(u"//deep", &node), E_FAIL);
#if defined(ORVANE_EDITION_X86)
    EXPECT_EQ(Serialised(doc.get()), "<?xml version=\"1.0\"?>\n<r><b/></r>\n");
#endif
}

struct RemoveCase {
    const char *name;
    LONG index;
};

class RemoveMissingChildTest : public NodeTest, public ::testing::WithParamInterface<RemoveCase> {};

// r has elements a and b with text between; RemoveChild answers E_INVALIDARG both for the count
// and for a negative index, where GetChildAt gives E_FAIL for the latter.
TEST_P(RemoveMissingChildTest, LeavesTheTree) {
    Document doc = Load("<r><a/>t<b/></r>");
    Node r = Root(doc.get());
    EXPECT_EQ(r->RemoveChild(GetParam().index), E_INVALIDARG);
    EXPECT_EQ(r->isOK(), E_INVALIDARG);
    EXPECT_THAT(log.errors(), ElementsAre("CKivXmlNode::RemoveChild(...) Child not found"));
    EXPECT_THAT(ChildNamesOf(r.get()), ElementsAre("a", "b"));
}

INSTANTIATE_TEST_SUITE_P(Indexes, RemoveMissingChildTest,
                         ::testing::Values(RemoveCase{"Count", 2}, RemoveCase{"Negative", -1}),
                         [](const auto &info) { return std::string(info.param.name); });

// A child renamed "." has a path that designates its parent, "b[1]" one
// that designates a sibling: RemoveChild frees only the child it was asked
// for, or nothing.
TEST_F(NodeTest, RemoveChildNeverFreesAnotherElement) {
    Document doc = Load("<r><b/><c/><d/></r>");
    Node r = Root(doc.get());
    // c's new name b[1], read as a path step, would select b; d's "." would select r itself.
    RenameInTree(ChildAt(r.get(), 1).get(), "b[1]");
    RenameInTree(ChildAt(r.get(), 2).get(), ".");
    log.clear();
    // Both removals are refused rather than removing whatever the renamed element's path selects.
    EXPECT_EQ(r->RemoveChild(1), E_INVALIDARG);
    EXPECT_EQ(r->RemoveChild(2), E_INVALIDARG);
    EXPECT_THAT(log.errors(), ElementsAre("CKivXmlNode::RemoveChild(...) Child not found",
                                          "CKivXmlNode::RemoveChild(...) Child not found"));
    EXPECT_EQ(r->GetChildCount(), 3);
    EXPECT_EQ(NameOf(r.get()), "r");
    // The untouched b at index 0 can still be removed.
    EXPECT_EQ(r->RemoveChild(0), S_OK);
    EXPECT_EQ(r->GetChildCount(), 2);
}

TEST_F(NodeTest, ChildTracesNest) {
    Document doc = Load("<r><a/></r>");
    Node r = Root(doc.get());
    log.clear();
    IKivXmlNode *child = nullptr;
    r->GetFirstChild(&child);
    Node(child).reset();
    r->GetNextChild(&child);
    // RemoveChild's trace shows an inner GetChildAt taking CKivXmlNode **, which counts and
    // locates the element just as the public one does.
    r->RemoveChild(0);
    r->AddChild(u"n", &child);
    Node(child).reset();
    // Whether operations are traced depends on the edition; -2147024809 is E_INVALIDARG, returned
    // once by GetChildAt and once by GetNextChild for index 1 of one child.
    if (edition::kTracesOperations) {
        EXPECT_THAT(
            log.traces(),
            ElementsAre("> CKivXmlNode::GetFirstChild(IKivXmlNode **ppNode)",
                        "> CKivXmlNode::GetChildAt(LONG lIndex=0,IKivXmlNode **ppNode)",
                        "> CKivXmlNode::GetChildCount(void)", "< 1", "> CKivXmlNode::GetNode(xmlNodePtr Node)", "< 0",
                        "< 0", "> CKivXmlNode::GetNextChild(IKivXmlNode **ppNode)",
                        "> CKivXmlNode::GetChildAt(LONG lIndex=1,IKivXmlNode **ppNode)",
                        "> CKivXmlNode::GetChildCount(void)", "< 1", "< -2147024809", "< -2147024809",
                        "> CKivXmlNode::RemoveChild(LONG lIndex=0)",
                        "> CKivXmlNode::GetChildAt(LONG lIndex=0,CKivXmlNode **ppNode)",
                        "> CKivXmlNode::GetChildCount(void)", "< 1", "> CKivXmlNode::GetNode(xmlNodePtr Node)", "< 0",
                        "< 0", "> CKivXmlNode::AddChild(LPCWSTR pstrName = n, IKivXmlNode **ppNode)", "< 0"));
    } else {
        EXPECT_THAT(log.traces(), IsEmpty());
    }
}

}  // namespace
