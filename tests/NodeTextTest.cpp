// The text of an element: its first text or CDATA child, read cleaned up
// and written literally.
#include <orvane/KivXPath.h>

#include "CaseNames.h"
#include "NodeTest.h"
#include "TestFolder.h"

namespace {

using casenames::operator<<;

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One GetText case: name becomes the test's suffix through the instantiation's name generator, xml
// is loaded and its root element read, and text is the expected result in UTF-8.
struct TextCase {
    const char *name;
    std::string xml;
    std::string text;
};

// Load, Root, Take and the captured log come from the NodeTest fixture and its bases; each case
// runs on a fresh document.
class GetTextTest : public NodeTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(GetTextTest, ReadsTheFirstTextChild) {
    Document doc = Load(GetParam().xml);
    Node a = Root(doc.get());
    // GetText hands back a string the caller owns. Take frees it and converts it to UTF-8, and it
    // turns NULL into "<null>", so the null check has to come first.
    BSTR text = a->GetText();
    ASSERT_NE(text, nullptr) << "an element without text gives the empty string";
    EXPECT_EQ(Take(text), GetParam().text);
    // isOK reports the result of the node's last operation, so a read that succeeds leaves it at
    // S_OK.
    EXPECT_EQ(a->isOK(), S_OK);
    EXPECT_THAT(log.errors(), IsEmpty());
}

// The cases show the reading rule. Trailing line feeds and tabs are trimmed, but a trailing blank
// or carriage return stays, so "hello \n" gives "hello " and "x\r\n" gives "x\r". Leading
// whitespace stays, and text made only of indentation gives "". Only the first text or CDATA child
// counts, and a comment before it is skipped. A text that is exactly one CDATA wrapper, possibly
// followed by trimmed whitespace, gives its content.
INSTANTIATE_TEST_SUITE_P(
    Texts, GetTextTest,
    ::testing::Values(
        TextCase{"TrailingLineFeedAndTab", "<a>hello\n\t</a>", "hello"},
        TextCase{"TrailingBlankKept", "<a>hello \n</a>", "hello "},
        TextCase{"CarriageReturnKept", "<a>x&#13;\n</a>", "x\r"},
        TextCase{"LeadingKept", "<a>\n\t lead</a>", "\n\t lead"}, TextCase{"SingleCharacter", "<a>x\n</a>", "x"},
        TextCase{"OnlyIndentation", "<a>\n\t\t\n</a>", ""},
        TextCase{"IndentationBeforeChild", "<a>\n  <b/></a>", "\n  "}, TextCase{"NoChildren", "<a/>", ""},
        TextCase{"OnlyElements", "<a><b>inner</b></a>", ""}, TextCase{"FirstOfSeveral", "<a>x<b/>y</a>", "x"},
        TextCase{"AfterComment", "<a><!--c-->t</a>", "t"},
        TextCase{"EntitiesResolved", "<a>1 &lt; 2 &amp; \u00e9\u20ac</a>", "1 < 2 & \u00e9\u20ac"},
        TextCase{"RealCData", "<a><![CDATA[1 < 2]]></a>", "1 < 2"},
        TextCase{"RealCDataTrimmed", "<a><![CDATA[x\n\t]]></a>", "x"},
        TextCase{"CDataFirstThenText", "<a><![CDATA[c]]>t</a>", "c"},
        // A CDATA section stored as text comes back as its content.
        TextCase{"CDataWrapperAsText", "<a>&lt;![CDATA[abc]]&gt;</a>", "abc"},
        TextCase{"CDataWrapperWithTrailingIndentation", "<a>&lt;![CDATA[abc]]&gt;\n</a>", "abc"},
        TextCase{"EmptyCDataWrapper", "<a>&lt;![CDATA[]]&gt;</a>", ""},
        TextCase{"OnlyTheOuterWrapperGoes", "<a>&lt;![CDATA[x&lt;![CDATA[y]]&gt;</a>", "x<![CDATA[y"},
        // A text that only holds the sequences of a wrapper is kept whole.
        TextCase{"MarkerInsideText", "<a>pa&lt;![CDATA[ss-word</a>", "pa<![CDATA[ss-word"},
        TextCase{"TextBeforeWrapper", "<a>pre&lt;![CDATA[abc]]&gt;</a>", "pre<![CDATA[abc]]>"},
        TextCase{"TextAfterWrapper", "<a>&lt;![CDATA[abc]]&gt;post</a>", "<![CDATA[abc]]>post"},
        TextCase{"MarkerOnly", "<a>&lt;![CDATA[</a>", "<![CDATA["},
        TextCase{"MarkerAndTwoCharacters", "<a>&lt;![CDATA[ab</a>", "<![CDATA[ab"}),
    [](const auto &info) { return std::string(info.param.name); });

// One SetText case: text is the UTF-16 input, read is what GetText returns afterwards, and
// serialised is the root element as the x86 edition writes it.
struct SetTextCase {
    const char *name;
    std::string xml;
    std::u16string text;
    std::string read;        // GetText afterwards
    std::string serialised;  // the element afterwards (x86 edition)
};

class SetTextTest : public NodeTest, public ::testing::WithParamInterface<SetTextCase> {};

// SetText stores the string as characters. Markup reads back unchanged but is escaped in the file,
// a CDATA child stays CDATA, and a text that is a whole CDATA wrapper reads back as its content.
TEST_P(SetTextTest, WritesTheFirstTextChildLiterally) {
    const SetTextCase &c = GetParam();
    Document doc = Load(c.xml);
    Node a = Root(doc.get());
    EXPECT_EQ(a->SetText(c.text.c_str()), S_OK);
    EXPECT_EQ(a->isOK(), S_OK);
    EXPECT_EQ(TextOf(a.get()), c.read);
    EXPECT_THAT(log.errors(), IsEmpty());
#if defined(ORVANE_EDITION_X86)
    // The expected output is the XML declaration line, the element and a final newline; it is
    // checked only where ORVANE_EDITION_X86 is defined.
    EXPECT_EQ(Serialised(doc.get()), "<?xml version=\"1.0\"?>\n" + c.serialised + "\n");
#endif
}

// For example, "NonAscii" is written as hexadecimal character references, and "IndentedElement"
// replaces only the first text "\n  " before <b/>, leaving the tail text after it.
INSTANTIATE_TEST_SUITE_P(
    Texts, SetTextTest,
    ::testing::Values(
        SetTextCase{"Replaces", "<a>old</a>", u"new", "new", "<a>new</a>"},
        SetTextCase{"CreatesInEmptyElement", "<a/>", u"made", "made", "<a>made</a>"},
        SetTextCase{"MarkupIsText", "<a>old</a>", u"<b>&amp;</b>", "<b>&amp;</b>",
                    "<a>&lt;b&gt;&amp;amp;&lt;/b&gt;</a>"},
        SetTextCase{"CDataStaysCData", "<a><![CDATA[old]]></a>", u"1 < 2", "1 < 2", "<a><![CDATA[1 < 2]]></a>"},
        SetTextCase{"AfterComment", "<a><!--c-->t</a>", u"u", "u", "<a><!--c-->u</a>"},
        SetTextCase{"EmptyText", "<a>old</a>", u"", "", "<a></a>"},
        SetTextCase{"NonAscii", "<a>old</a>", u"gr\u00fc\u00df \u20ac", "gr\u00fc\u00df \u20ac",
                    "<a>gr&#xFC;&#xDF; &#x20AC;</a>"},
        // Only the indentation before the first child element is replaced.
        SetTextCase{"IndentedElement", "<a>\n  <b/>\n  tail\n</a>", u"x", "x", "<a>x<b/>\n  tail\n</a>"},
        SetTextCase{"WrapperRoundTrip", "<a>old</a>", u"<![CDATA[abc]]>", "abc", "<a>&lt;![CDATA[abc]]&gt;</a>"}),
    [](const auto &info) { return std::string(info.param.name); });

// An element with children but no text or CDATA child gets no new text: the call fails with E_FAIL
// and logs the missing node. Only an element with no children at all gains one, as
// "CreatesInEmptyElement" shows.
TEST_F(NodeTest, SetTextNeedsATextChildWhenThereAreChildren) {
    Document doc = Load("<a><b>t</b><!--c--></a>");
    Node a = Root(doc.get());
    EXPECT_EQ(a->SetText(u"x"), E_FAIL);
    EXPECT_EQ(a->isOK(), E_FAIL);
    EXPECT_THAT(log.errors(), ElementsAre("CKivXmlNode::SetText(...) XML_TEXT_NODE Not found"));
    // The element still has no text, and its child b still holds "t", so nothing was changed or
    // added.
    EXPECT_EQ(TextOf(a.get()), "");
    EXPECT_EQ(TextOf(ChildAt(a.get(), 0).get()), "t");
#if defined(ORVANE_EDITION_X86)
    EXPECT_EQ(Serialised(doc.get()), "<?xml version=\"1.0\"?>\n<a><b>t</b><!--c--></a>\n");
#endif
}

// A null string is refused with E_POINTER, and the old text stays in place.
TEST_F(NodeTest, SetTextRefusesNull) {
    Document doc = Load("<a>keep</a>");
    Node a = Root(doc.get());
    EXPECT_EQ(a->SetText(nullptr), E_POINTER);
    EXPECT_EQ(a->isOK(), E_POINTER);
    EXPECT_THAT(log.errors(), ElementsAre("CKivXmlNode::SetText pstrText=NULL"));
    EXPECT_EQ(TextOf(a.get()), "keep");
}

// A text stored with a CDATA wrapper is written escaped and still reads as
// its content once the document is loaded again from its serialised form.
TEST_F(NodeTest, CDataWrapperSurvivesReloading) {
    Document doc = Load("<r><a>old</a></r>");
    ASSERT_EQ(NodeAt(doc.get(), u"/r/a")->SetText(u"<![CDATA[x < y]]>"), S_OK);
    std::string saved = "<?xml version=\"1.0\"?>\n<r><a>&lt;![CDATA[x &lt; y]]&gt;</a></r>\n";
#if defined(ORVANE_EDITION_X86)
    EXPECT_EQ(Serialised(doc.get()), saved);
#endif
    // Loading the saved text again turns the escaped wrapper back into one text node, which
    // GetText unwraps to "x < y".
    ASSERT_EQ(doc->LoadFromText(U16(saved).c_str()), S_OK);
    EXPECT_EQ(TextOf(NodeAt(doc.get(), u"/r/a").get()), "x < y");
}

TEST_F(NodeTest, TextTraces) {
    Document doc = Load("<a>t</a>");
    Node a = Root(doc.get());
    // Clearing here means the trace list starts with the three calls below.
    log.clear();
    TextOf(a.get());
    a->SetText(u"u");
    a->SetText(nullptr);
    // In a tracing edition each call logs its entry as "> signature". SetText also logs its exit
    // result as a decimal HRESULT: 0 for S_OK and -2147467261 for E_POINTER. Only the entry of
    // GetText appears here.
    if (edition::kTracesOperations) {
        EXPECT_THAT(log.traces(),
                    ElementsAre("> CKivXmlNode::GetText(void)", "> CKivXmlNode::SetText(LPCWSTR pstrText=u)", "< 0",
                                "> CKivXmlNode::SetText(LPCWSTR pstrText=(null))", "< -2147467261"));
    } else {
        EXPECT_THAT(log.traces(), IsEmpty());
    }
}

// Markup-like characters in a text or an attribute value are characters like
// any other: every reader gives them back as they were stored, whether they
// came in escaped in a document, through SetText and SetStringValue, or
// through a save and a load. (A text that is a whole CDATA wrapper is the
// one designed exception of GetText, covered above.)
struct MarkupCase {
    // text is the UTF-8 string used both as the text of r and as the value of its attribute v.
    const char *name;
    std::string text;
};

class MarkupTextTest : public NodeTest, public ::testing::WithParamInterface<MarkupCase> {
protected:
    // Each test object makes its own scratch folder with the prefix given below and removes it
    // when the test ends.
    ~MarkupTextTest() override { RemoveTestFolder(folder); }

    const std::filesystem::path folder = MakeTestFolder("orvane-markup-");

    // Quotes are escaped because the text also goes into a double-quoted attribute. For example,
    // "1 < 2" becomes "1 &lt; 2", and "&amp;" becomes "&amp;amp;".
    static std::string Escaped(const std::string &text) {
        std::string out;
        for (char c : text) {
            switch (c) {
                case '&': out += "&amp;"; break;
                case '<': out += "&lt;"; break;
                case '>': out += "&gt;"; break;
                case '"': out += "&quot;"; break;
                default: out += c;
            }
        }
        return out;
    }
    // Returns the first string of the XPath result. The owner handle releases the result only
    // after Take has copied the string out.
    static std::string XPathString(IKivXml *doc, const char16_t *expression) {
        KivXPathResult *result = nullptr;
        EXPECT_EQ(KivXmlEvaluate(doc, expression, &result), S_OK) << U8(expression);
        const XPathResult owner(result);
        return Take(KivXPathResultString(result, 0));
    }
    // The text of /r and the value of its attribute v, by every reader.
    void ExpectEveryReaderGives(IKivXml *doc, const std::string &route) {
        // All four readers are compared with the same text, and route names which of the three
        // documents a failure came from.
        const std::string &text = GetParam().text;
        Node r = Root(doc);
        EXPECT_EQ(TextOf(r.get()), text) << route << ": GetText";
        EXPECT_EQ(ValueOf(AttributeOf(r.get(), u"v").get()), text) << route << ": GetStringValue";
        // "/r/text()" reads the text node, and "string(/r/@v)" reads the attribute value.
        EXPECT_EQ(XPathString(doc, u"/r/text()"), text) << route << ": XPath text";
        EXPECT_EQ(XPathString(doc, u"string(/r/@v)"), text) << route << ": XPath attribute";
    }
};

TEST_P(MarkupTextTest, EveryReaderGivesTheTextAsStored) {
    const std::string &text = GetParam().text;
    // First route: the text is escaped in the markup, and the parser resolves the references back
    // to the original characters.
    Document loaded = Load("<r v=\"" + Escaped(text) + "\">" + Escaped(text) + "</r>");
    ExpectEveryReaderGives(loaded.get(), "escaped in the document");

    Document edited = Load("<r v=\"old\">old</r>");
    Node r = Root(edited.get());
    // Second route: the raw text is set through the interface on both the element and the
    // attribute.
    ASSERT_EQ(r->SetText(U16(text).c_str()), S_OK);
    ASSERT_EQ(AttributeOf(r.get(), u"v")->SetStringValue(U16(text).c_str()), S_OK);
    ExpectEveryReaderGives(edited.get(), "set");

    // Third route: the edited document is saved in the fixture's folder and read into a new
    // document.
    const std::u16string file = (folder / "markup.xml").u16string();
    ASSERT_EQ(edited->SaveFile(file.c_str()), S_OK);
    Document reloaded = NewDocument();
    ASSERT_EQ(reloaded->LoadFile(file.c_str()), S_OK);
    ExpectEveryReaderGives(reloaded.get(), "saved and loaded");
    EXPECT_THAT(log.errors(), IsEmpty());
}

// The cases include CDATA markers that are not whole wrappers, so nothing is unwrapped. References
// must stay literal, so "&amp;" reads as "&amp;" and not "&". In "x<![CDATA[y]]>" text comes
// before the wrapper, so GetText keeps it whole.
INSTANTIATE_TEST_SUITE_P(
    Texts, MarkupTextTest,
    ::testing::Values(MarkupCase{"CDataMarkerInside", "pa<![CDATA[ss-word"}, MarkupCase{"CDataMarkerAlone", "<![CDATA["},
                      MarkupCase{"CDataMarkerAtEnd", "word<![CDATA["}, MarkupCase{"CDataClosing", "]]>"},
                      MarkupCase{"CDataClosingInside", "a]]>b"}, MarkupCase{"WrapperAfterText", "x<![CDATA[y]]>"},
                      MarkupCase{"Ampersand", "&"}, MarkupCase{"EntityReference", "&amp;"},
                      MarkupCase{"CharacterReference", "&#60;"}, MarkupCase{"LessThan", "1 < 2"},
                      MarkupCase{"Element", "<b>t</b>"}, MarkupCase{"CommentOpening", "<!--"},
                      MarkupCase{"Comment", "<!-- c -->"}, MarkupCase{"ProcessingInstruction", "<?pi x?>"},
                      MarkupCase{"Doctype", "<!DOCTYPE r>"}, MarkupCase{"Quotes", "'\"'"},
                      MarkupCase{"NonAsciiBesideMarker", "\u00e9<![CDATA[\u20ac"}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
