// The structural way of finding elements and positions, against the
// reference way (every node path evaluated with XPath over the whole
// document, every list walked from its head). Generated documents and
// random sequences of operations - with edits in between through any
// object - run once under each strategy; every result, stored code,
// returned text, log message and trace, the element each object stands for
// and the document itself must come out the same.
#include <libxml/tree.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "CaseNames.h"
#include "NodeTest.h"
#include "TestRandom.h"
#include "attribute/CKivXmlAttribute.h"
#include "node/CKivXmlNode.h"
#include "tree/ElementPath.h"
#include "tree/LookupStrategy.h"

namespace {

using casenames::operator<<;

std::u16string Wide(const std::string &utf8) { return U16(utf8); }

// Names for AddChild and SetName: mostly plain ones (also non-ASCII, and
// those the documents use, to make same-named siblings), sometimes one of
// every kind of name that is no plain XPath name test or that libxml2
// writes differently into a node path.
const std::vector<std::u16string> &PlainNames() {
    // Built once, on the first call, and shared by every later call. "item" takes three of the
    // entries, so picks often give same-named siblings.
    static const std::vector<std::u16string> names = [] {
        std::vector<std::u16string> v;
        // The literal is split after "\xC2\xB7" because a hex escape goes on through every hex
        // digit after it. Written as one piece, the "b" would join the escape and the name would
        // lose its last letter.
        for (const char *name : {"item", "item", "item", "a", "b", "c", "n-1", "x.y", "_u", "\xC3\xA9t\xC3\xA9",
                                 "a\xC2\xB7"
                                 "b",
                                 "e\xCC\x81", "\xE6\xBC\xA2\xE5\xAD\x97", "node", "text", "child", "and"})
            v.push_back(Wide(name));
        // Long names: 100 and 1000 ASCII characters, then 300 copies of one CJK character as
        // UTF-16 units.
        v.push_back(Wide(std::string(100, 'm')));
        v.push_back(Wide(std::string(1000, 'M')));
        v.push_back(std::u16string(300, u'\u6f22'));
        return v;
    }();
    return names;
}

const std::vector<std::u16string> &OddNames() {
    static const std::vector<std::u16string> names = [] {
        std::vector<std::u16string> v;
        // Most entries are not valid element names, or they read as XPath syntax (axes,
        // predicates, unions, functions, variables, literals) if written into a path. The
        // "\xC2\xB7" "a" entry is split for the same hex-escape reason as in the plain names.
        for (const char *name : {"",
                                 " ",
                                 "a b",
                                 "a ",
                                 " a",
                                 ".",
                                 "..",
                                 "*",
                                 "b[1]",
                                 "item[2]",
                                 "x:y",
                                 "p:item",
                                 "xml:y",
                                 "xmlns:y",
                                 "p:q:r",
                                 ":a",
                                 "a:",
                                 "1a",
                                 "text()",
                                 "a|b",
                                 "a | item",
                                 "a or b",
                                 "@a",
                                 "a/b",
                                 "//a",
                                 "a[last()]",
                                 "$v",
                                 "'q'",
                                 "\xC3\x84rger",
                                 "\xC2\xB7"
                                 "a",
                                 "\xF0\x9F\x98\x80"})
            v.push_back(Wide(name));
        v.push_back(u"x\xD800");  // a lone surrogate
        v.push_back(Wide(std::string(101, 'l')));
        v.push_back(Wide(std::string(600, 'L')));  // libxml2 would cut it in a path
        // These two prefixed names differ by one 'k': 98 and 99 characters in all, counting "p:".
        v.push_back(Wide("p:" + std::string(96, 'k')));
        v.push_back(Wide("p:" + std::string(97, 'k')));
        return v;
    }();
    return names;
}

// OneIn(4) takes an odd name. Otherwise a plain name is taken, so most added or renamed elements
// still get ordinary names.
const std::u16string &ElementName(Random &random) {
    return random.OneIn(4) ? random.Pick(OddNames()) : random.Pick(PlainNames());
}

// "x", "p:x" and "q:x" share the local name x, so lookups by name meet several candidates on one
// element. "xml:lang", the empty name and "a b" test names that are reserved or invalid.
const std::vector<std::u16string> &AttributeNames() {
    static const std::vector<std::u16string> names = [] {
        std::vector<std::u16string> v;
        for (const char *name : {"id", "x", "x", "p:x", "q:x", "xml:lang", "n", "new", "d", "a b", "", "\xC3\xA9"})
            v.push_back(Wide(name));
        return v;
    }();
    return names;
}

// Values for SetText and SetStringValue. Some contain markup characters or CDATA syntax that must
// be escaped on save. Some are whitespace only. " 42abc", "v42" and "-7" test what the long
// getters make of partly numeric text.
const std::vector<std::u16string> &Texts() {
    static const std::vector<std::u16string> texts = [] {
        std::vector<std::u16string> v;
        for (const char *text : {"t", "", " x ", "<![CDATA[abc]]>", "a&b<c>", "\n\t", "v42", " 42abc", "-7"})
            v.push_back(Wide(text));
        return v;
    }();
    return texts;
}

// Paths GetXPath never produces: root and empty, wildcards, an attribute step, a function call, an
// unbound-looking prefix, an unclosed predicate and a union.
const std::vector<std::u16string> &OddPaths() {
    static const std::vector<std::u16string> paths = {u"/",          u"",         u"//item",    u"//*",
                                                      u"/*",         u"r/item",   u"//item[2]", u"/r/@id",
                                                      u"count(//*)", u"//p:item", u"item[",     u"//a | //b"};
    return paths;
}

// A random document: prefixed, default-namespace and undeclared-namespace
// elements, same-named siblings, attributes with shared local names, mixed
// content, and sometimes DTD defaults that xmlGetProp finds.
class DocumentMaker {
public:
    // Holds a reference, so the Random must outlive the maker. Every choice it makes advances that
    // same generator.
    explicit DocumentMaker(Random &random) : m_random(random) {}

    std::string Make() {
        std::string xml;
        // "r" is listed twice so it is picked more often. The entry with xmlns carries its
        // declaration in the string; Make strips it off again for the closing tag.
        static const std::vector<std::string> roots = {"r", "r", "root", "p:r", "r xmlns=\"urn:d\"", "\xC3\x84rger",
                                                       "_r"};
        std::string root = m_random.Pick(roots);
        // An internal subset whose ATTLIST declarations give item a default d and a a default x.
        // Attributes that are only defaulted this way exist for xmlGetProp but not in the
        // element's properties list.
        if (m_random.OneIn(4)) xml += "<!DOCTYPE r [<!ATTLIST item d CDATA \"dv\"><!ATTLIST a x CDATA \"dx\">]>";
        // Every root declares p, q and the long prefix, so each prefixed name that Content writes
        // is bound, and the root can itself be p:r.
        xml += "<" + root + " xmlns:p=\"urn:p\" xmlns:q=\"urn:q\" xmlns:" + LongPrefix() + "=\"urn:l\"" + Attributes() +
               ">";
        Content(xml, 1);
        // Drops everything from the first space. "r xmlns=\"urn:d\"" closes as </r>; "p:r" has no
        // space, so find gives npos and substr keeps the whole name.
        xml += "</" + root.substr(0, root.find(' ')) + ">";
        return xml;
    }

private:
    // A prefix too long for libxml2 to write whole into a node path.
    static std::string LongPrefix() { return std::string(99, 'P'); }

    // Each attribute name is written at most once and in a fixed order, so no element gets a
    // duplicate attribute. Values are inserted verbatim, so they are already escaped markup:
    // "v&amp;w" and "&#x41;" are references that the parser resolves, and "9999999999" lies beyond
    // the 32-bit range.
    std::string Attributes() {
        static const std::vector<std::string> names = {"id", "x", "p:x", "q:x", "xml:lang", "n", "d"};
        static const std::vector<std::string> values = {"1", " 42abc", "-7", "", "v&amp;w", "&#x41;", "9999999999"};
        std::string out;
        for (const std::string &name : names) {
            if (m_random.OneIn(4)) out += " " + name + "=\"" + m_random.Pick(values) + "\"";
        }
        return out;
    }

    void Content(std::string &xml, int depth) {
        static const std::vector<std::string> names = {
            "item", "item", "item", "a", "b", "p:item", "q:item", "\xC3\xA9t\xC3\xA9", "n-1", "c"};
        static const std::vector<std::string> fillers = {"",         "",         "\n  ",           "text",
                                                         "<!--c-->", "<?pi x?>", "<![CDATA[cd]]>", "&amp;"};
        // depth is 1 for the root's content. From depth 4 on no children are made, so elements
        // nest at most three levels below the root. The root gets Below(7) children and deeper
        // elements Below(4).
        int children = depth > 3 ? 0 : m_random.Below(depth == 1 ? 7 : 4);
        for (int i = 0; i < children; ++i) {
            // A filler goes before each child and another after the last one. This mixes text,
            // comments, processing instructions, CDATA and entity references in among the
            // elements; the two empty fillers let elements sit side by side.
            xml += m_random.Pick(fillers);
            // About one child in 30 uses the long prefix, whose node paths libxml2 cuts short.
            std::string name = m_random.OneIn(30) ? LongPrefix() + ":item" : m_random.Pick(names);
            std::string declarations;
            // The three declarations are drawn independently: a default namespace, an
            // undeclaration of the default, and a rebinding of p to another URI.
            if (m_random.OneIn(6)) declarations += " xmlns=\"urn:d\"";
            if (m_random.OneIn(10)) declarations += " xmlns=\"\"";
            if (m_random.OneIn(12)) declarations += " xmlns:p=\"urn:p2\"";
            // A repeated default declaration would not be well-formed.
            if (declarations.find("xmlns=\"urn:d\" xmlns=\"\"") != std::string::npos) declarations = " xmlns=\"\"";
            xml += "<" + name + declarations + Attributes() + ">";
            Content(xml, depth + 1);
            // The closing tag repeats only the name, never the declarations or attributes.
            xml += "</" + name + ">";
        }
        xml += m_random.Pick(fillers);
    }

    Random &m_random;
};

// Assumes the interface pointer is the library's own CKivXmlNode and takes the libxml2 element
// behind it. This gives the test the real tree position to compare against the library's answers.
xmlNodePtr ElementOf(IKivXmlNode *node) { return static_cast<CKivXmlNode *>(node)->Element(); }
// For an attribute object, Element gives the libxml2 node that Locate and IsWithin treat as the
// element the attribute sits on.
xmlNodePtr ElementOf(IKivXmlAttribute *attribute) { return static_cast<CKivXmlAttribute *>(attribute)->Element(); }

// Where a node sits: its position among all its parent's children, from the
// document down, so that two documents can be compared.
std::string Locate(const xmlNode *node) {
    // Every kind of sibling counts, not only elements, and the walk stops at the document node.
    // For an element that comes second under a root which has a DTD node before it, the result is
    // "/1/1".
    std::vector<int> steps;
    for (; node && node->type != XML_DOCUMENT_NODE; node = node->parent) {
        int position = 0;
        for (const xmlNode *before = node->prev; before; before = before->prev) ++position;
        steps.push_back(position);
    }
    std::string out;
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) out += "/" + std::to_string(*step);
    return out;
}

// The node itself counts as within, so an object for the removed element is caught as well as
// objects for its descendants.
bool IsWithin(const xmlNode *node, const xmlNode *ancestor) {
    for (; node; node = node->parent) {
        if (node == ancestor) return true;
    }
    return false;
}

// index counts element children only and is decremented only on elements. Text, comments and other
// nodes are skipped, and an index past the last element gives null.
xmlNodePtr ElementChild(xmlNodePtr parent, LONG index) {
    for (xmlNodePtr child = parent->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE && index-- == 0) return child;
    }
    return nullptr;
}

// Counts straight from libxml2, without the interface. The properties list holds only attributes
// present on the element, not DTD defaults.
LONG CountOf(xmlNodePtr parent, bool properties) {
    LONG count = 0;
    if (properties) {
        for (xmlAttrPtr p = parent->properties; p; p = p->next) ++count;
    } else {
        for (xmlNodePtr c = parent->children; c; c = c->next) count += c->type == XML_ELEMENT_NODE;
    }
    return count;
}

// xmlDocDumpMemory allocates the text. It is copied with its size, so embedded bytes survive, then
// freed with xmlFree.
std::string Serialise(xmlDocPtr doc) {
    xmlChar *text = nullptr;
    int size = 0;
    xmlDocDumpMemory(doc, &text, &size);
    std::string out(reinterpret_cast<const char *>(text), size);
    xmlFree(text);
    return out;
}

// One run of a script: the operations a seed chooses, on the document it
// makes, written down as they happen.
class Script {
public:
    // The whole script comes from the seed. Comparing a reference run with a structural run
    // depends on both drawing the same choices from the same seed.
    Script(uint32_t seed, LogCapture &log) : m_random(seed), m_log(log) {}

    // The first entry is always the load line with the generated XML, which the test prints on a
    // mismatch. If loading fails, that line is the whole transcript.
    std::vector<std::string> Run(int steps) {
        std::string xml = DocumentMaker(m_random).Make();
        m_doc.reset(GetLibXmlInterface());
        HRESULT hr = m_doc->LoadFromText(U16(xml).c_str());
        Note("load " + xml + " -> " + std::to_string(hr));
        if (FAILED(hr)) return m_transcript;
        for (int step = 0; step < steps; ++step) {
            Step();
            // The document is snapshotted after every 64 steps (steps 63, 127, ...) and once at
            // the end, so a divergence that only changes the tree shows up near where it began.
            if (step % 64 == 63) NoteDocument();
        }
        NoteDocument();
        // Held attributes and nodes are released before the document that their elements belong
        // to.
        m_attributes.clear();
        m_nodes.clear();
        m_doc.reset();
        return m_transcript;
    }

private:
    // Attaches the errors and traces logged since the previous note, then clears the log. Each
    // entry thus carries exactly the log output of its own operation.
    void Note(std::string line) {
        for (const std::string &error : m_log.errors()) line += "\n  ! " + error;
        for (const std::string &trace : m_log.traces()) line += "\n  " + trace;
        m_log.clear();
        m_transcript.push_back(std::move(line));
    }

    void NoteDocument() {
        IKivXmlNode *root = nullptr;
        // Returning Note's void result ends the method with the "no root" entry.
        if (m_doc->GetRootNode(&root) != S_OK) return Note("no root");
        // The root taken only for the snapshot is owned here and released on return. It never
        // joins the pool.
        Node owned(root);
        // Clears whatever GetRootNode logged, so the document entry carries none of it.
        m_log.clear();
        Note("document " + Serialise(ElementOf(root)->doc));
    }

    // Printed as a signed 32-bit decimal whatever type HRESULT has underneath, so codes read the
    // same on every platform.
    static std::string Code(HRESULT hr) { return std::to_string(static_cast<int32_t>(hr)); }

    // The outcome of an operation that hands out a node; a node handed out
    // joins the pool.
    std::string Handed(HRESULT hr, IKivXmlNode *node) {
        // The out parameter starts as the kUntouchedNode sentinel, so the transcript shows whether
        // a call left it unwritten, wrote null or handed out a node.
        if (node == kUntouchedNode) return Code(hr) + " untouched";
        if (!node) return Code(hr) + " null";
        std::string where = Locate(ElementOf(node));
        // Only a node handed out with S_OK is taken into the pool. Its position is read first,
        // from the libxml2 element.
        if (hr == S_OK) m_nodes.emplace_back(node);
        return Code(hr) + " node " + where;
    }
    std::string Handed(HRESULT hr, IKivXmlAttribute *attribute) {
        if (attribute == kUntouchedAttribute) return Code(hr) + " untouched";
        if (!attribute) return Code(hr) + " null";
        std::string where = Locate(ElementOf(attribute));
        if (hr == S_OK) m_attributes.emplace_back(attribute);
        return Code(hr) + " attribute on " + where;
    }

    void Step() {
        // Checked in order: an empty pool, or one step in 40, fetches the root. Next, full pools
        // release an object, which keeps them to about 24 nodes and 16 attributes. Attribute steps
        // come only when attributes are held. Otherwise one step in 12 works on the document and
        // the rest on a node.
        if (m_nodes.empty() || m_random.OneIn(40)) {
            IKivXmlNode *node = kUntouchedNode;
            HRESULT hr = m_doc->GetRootNode(&node);
            return Note("GetRootNode -> " + Handed(hr, node));
        }
        if (m_nodes.size() > 24) return ReleaseNode(m_random.Below(m_nodes.size()));
        if (m_attributes.size() > 16) return ReleaseAttribute(m_random.Below(m_attributes.size()));
        if (!m_attributes.empty() && m_random.OneIn(4)) return AttributeStep();
        if (m_random.OneIn(12)) return DocumentStep();
        NodeStep();
    }

    void ReleaseNode(size_t index) {
        // Erasing shifts later objects down, so indices in later entries refer to the pool as it
        // is then.
        m_nodes.erase(m_nodes.begin() + index);
        Note("release node " + std::to_string(index));
    }
    void ReleaseAttribute(size_t index) {
        m_attributes.erase(m_attributes.begin() + index);
        Note("release attribute " + std::to_string(index));
    }

    // The pool is never empty here, because Step fetches the root first when it is.
    void DocumentStep() {
        IKivXmlNode *node = kUntouchedNode;
        if (m_random.OneIn(3)) {
            const std::u16string &path = m_random.Pick(OddPaths());
            HRESULT hr = m_doc->GetNode(path.c_str(), &node);
            return Note("GetNode " + U8(path.c_str()) + " -> " + Handed(hr, node));
        }
        // A path the library gave out leads back to its element.
        IKivXmlNode *from = m_nodes[m_random.Below(m_nodes.size())].get();
        // Round trip: the path a held node reports must lead GetNode back to the same element
        // under either strategy.
        std::string path = Take(from->GetXPath());
        HRESULT hr = m_doc->GetNode(U16(path).c_str(), &node);
        Note("GetNode(GetXPath) " + path + " -> " + Handed(hr, node));
    }

    void NodeStep() {
        size_t index = m_random.Below(m_nodes.size());
        IKivXmlNode *node = m_nodes[index].get();
        xmlNodePtr element = ElementOf(node);
        std::string on = "n" + std::to_string(index) + "@" + Locate(element) + " ";
        IKivXmlNode *child = kUntouchedNode;
        IKivXmlAttribute *attribute = kUntouchedAttribute;
        // The counts come from libxml2, not from the interface, so the indices chosen below do not
        // depend on the strategy under test.
        LONG children = CountOf(element, false);
        LONG properties = CountOf(element, true);
        // Cases 0 to 3 weight GetNextChild four times. The default covers 24 and 25.
        switch (m_random.Below(26)) {
            case 0:
            case 1:
            case 2:
            case 3: {
                HRESULT hr = node->GetNextChild(&child);
                return Note(on + "GetNextChild -> " + Handed(hr, child));
            }
            case 4: {
                HRESULT hr = node->GetFirstChild(&child);
                return Note(on + "GetFirstChild -> " + Handed(hr, child));
            }
            case 5:
            case 6: {
                // Below(children + 4) - 2 spans two indices below zero and two past the end. With
                // 3 element children, at runs from -2 to 4, and only 0 to 2 are valid.
                LONG at = m_random.Below(children + 4) - 2;
                HRESULT hr = node->GetChildAt(at, &child);
                return Note(on + "GetChildAt " + std::to_string(at) + " -> " + Handed(hr, child));
            }
            case 7:
                return Note(on + "GetChildCount -> " + std::to_string(node->GetChildCount()));
            case 8: {
                const std::u16string &name = ElementName(m_random);
                HRESULT hr = node->AddChild(name.c_str(), &child);
                return Note(on + "AddChild " + U8(name.c_str()) + " -> " + Handed(hr, child));
            }
            case 9:
                // at runs from -1 to children, so one index below and one past the valid range are
                // tried.
                return RemoveChild(node, element, m_random.Below(children + 2) - 1, on);
            case 10: {
                const std::u16string &name = ElementName(m_random);
                return Note(on + "SetName " + U8(name.c_str()) + " -> " + Code(node->SetName(name.c_str())));
            }
            case 11:
                return Note(on + "GetName -> " + Take(node->GetName()));
            case 12:
                return Note(on + "GetXPath -> " + Take(node->GetXPath()));
            case 13:
                return Note(on + "GetText -> " + Take(node->GetText()));
            case 14: {
                const std::u16string &text = m_random.Pick(Texts());
                return Note(on + "SetText -> " + Code(node->SetText(text.c_str())));
            }
            case 15:
                return Note(on + "GetAttributeCount -> " + std::to_string(node->GetAttributeCount()));
            case 16: {
                HRESULT hr = node->GetFirstAttribute(&attribute);
                return Note(on + "GetFirstAttribute -> " + Handed(hr, attribute));
            }
            case 17:
            case 18: {
                HRESULT hr = node->GetNextAttribute(&attribute);
                return Note(on + "GetNextAttribute -> " + Handed(hr, attribute));
            }
            case 19: {
                LONG at = m_random.Below(properties + 4) - 2;
                HRESULT hr = node->GetAttributeAt(at, &attribute);
                return Note(on + "GetAttributeAt " + std::to_string(at) + " -> " + Handed(hr, attribute));
            }
            case 20: {
                const std::u16string &name = m_random.Pick(AttributeNames());
                HRESULT hr = node->GetAttribute(name.c_str(), &attribute);
                return Note(on + "GetAttribute " + U8(name.c_str()) + " -> " + Handed(hr, attribute));
            }
            case 21: {
                const std::u16string &name = m_random.Pick(AttributeNames());
                HRESULT hr = node->AddAttribute(name.c_str(), &attribute);
                return Note(on + "AddAttribute " + U8(name.c_str()) + " -> " + Handed(hr, attribute));
            }
            case 22: {
                const std::u16string &name = m_random.Pick(AttributeNames());
                return Note(on + "RemoveAttribute " + U8(name.c_str()) + " -> " +
                            Code(node->RemoveAttribute(name.c_str())));
            }
            case 23:
                return ReleaseNode(index);
            default:
                return Note(on + "isOK -> " + Code(node->isOK()));
        }
    }

    // A removed element takes with it every object that stands for it or
    // for something inside it: they may only be released, and the script
    // drops them.
    void RemoveChild(IKivXmlNode *node, xmlNodePtr element, LONG at, const std::string &on) {
        // The victim and the doomed flags are worked out before the removal, while the element is
        // still in the tree. A negative or too large index gives no victim and dooms nothing.
        xmlNodePtr victim = at >= 0 ? ElementChild(element, at) : nullptr;
        std::vector<bool> doomedNodes, doomedAttributes;
        for (const Node &held : m_nodes) doomedNodes.push_back(victim && IsWithin(ElementOf(held.get()), victim));
        for (const Attribute &held : m_attributes)
            doomedAttributes.push_back(victim && IsWithin(ElementOf(held.get()), victim));
        HRESULT hr = node->RemoveChild(at);
        // Objects are dropped only when the removal succeeded. After a failed call every object
        // stays in the pool.
        if (hr == S_OK) {
            Drop(m_nodes, doomedNodes);
            Drop(m_attributes, doomedAttributes);
        }
        Note(on + "RemoveChild " + std::to_string(at) + " -> " + Code(hr) + " objects left " +
             std::to_string(m_nodes.size()) + "/" + std::to_string(m_attributes.size()));
    }

    template <typename Held>
    static void Drop(std::vector<Held> &held, const std::vector<bool> &doomed) {
        // Walks backwards so that each erase shifts only entries already visited. doomed[i] stays
        // aligned with held[i].
        for (size_t i = held.size(); i-- > 0;) {
            if (doomed[i]) held.erase(held.begin() + i);
        }
    }

    // Eight operations plus a release on the default case. Each getter entry also records isOK, so
    // a read that fails shows its status and not only its value.
    void AttributeStep() {
        size_t index = m_random.Below(m_attributes.size());
        IKivXmlAttribute *attribute = m_attributes[index].get();
        std::string on = "a" + std::to_string(index) + "@" + Locate(ElementOf(attribute)) + " ";
        switch (m_random.Below(9)) {
            case 0:
                return Note(on + "GetStringValue -> " + Take(attribute->GetStringValue()) + " " +
                            Code(attribute->isOK()));
            case 1:
                return Note(on + "GetLongValue -> " + std::to_string(attribute->GetLongValue()) + " " +
                            Code(attribute->isOK()));
            case 2:
                return Note(on + "GetLong64Value -> " + std::to_string(attribute->GetLong64Value()) + " " +
                            Code(attribute->isOK()));
            case 3: {
                const std::u16string &text = m_random.Pick(Texts());
                return Note(on + "SetStringValue -> " + Code(attribute->SetStringValue(text.c_str())));
            }
            case 4:
                // Values from -1000 to 1000.
                return Note(on + "SetLongValue -> " + Code(attribute->SetLongValue(m_random.Below(2001) - 1000)));
            case 5:
                // A fixed value below the 32-bit range, so the long getters must handle text they
                // cannot hold.
                return Note(on + "SetLong64Value -> " + Code(attribute->SetLong64Value(-5000000000ll)));
            case 6:
                return Note(on + "GetName -> " + Take(attribute->GetName()));
            case 7: {
                const std::u16string &name = m_random.Pick(AttributeNames());
                return Note(on + "SetName " + U8(name.c_str()) + " -> " + Code(attribute->SetName(name.c_str())));
            }
            default:
                return ReleaseAttribute(index);
        }
    }

    // Owned by value and seeded, so each Script draws its own sequence.
    Random m_random;
    LogCapture &m_log;
    Document m_doc;
    std::vector<Node> m_nodes;
    std::vector<Attribute> m_attributes;
    std::vector<std::string> m_transcript;
};

class NavigationDifferentialTest : public NodeTest {
protected:
    // Puts the structural strategy back even when an assertion ends the test early.
    // LookupStrategy::Set acts on global state that later tests see.
    ~NavigationDifferentialTest() override { LookupStrategy::Set(LookupStrategy::kStructural); }

    // The strategy is set for one whole script, from load to release, then restored.
    std::vector<std::string> RunUnder(LookupStrategy::Kind kind, uint32_t seed, int steps) {
        LookupStrategy::Set(kind);
        std::vector<std::string> transcript = Script(seed, log).Run(steps);
        LookupStrategy::Set(LookupStrategy::kStructural);
        return transcript;
    }
};

// Scripts per run: as many as the build chose (a second or a few), or the
// environment's ORVANE_DIFFERENTIAL_SCRIPTS for a longer search.
uint32_t Scripts() {
    // A value that is not a number gives 0 from strtoul, and no scripts run.
    const char *pszCount = std::getenv("ORVANE_DIFFERENTIAL_SCRIPTS");
    return pszCount ? static_cast<uint32_t>(std::strtoul(pszCount, nullptr, 10)) : ORVANE_DIFFERENTIAL_SCRIPTS;
}

constexpr int kSteps = 300;

TEST_F(NavigationDifferentialTest, StructuralWayMatchesTheReference) {
    const uint32_t scripts = Scripts();
    for (uint32_t seed = 0; seed < scripts; ++seed) {
        // Both runs use the same seed and step count. Their transcripts must agree entry for
        // entry.
        std::vector<std::string> reference = RunUnder(LookupStrategy::kReference, seed, kSteps);
        std::vector<std::string> structural = RunUnder(LookupStrategy::kStructural, seed, kSteps);
        // The four-iterator form also stops where the shorter transcript ends, so a difference in
        // length is reported too.
        auto mismatch = std::mismatch(reference.begin(), reference.end(), structural.begin(), structural.end());
        if (mismatch.first == reference.end() && mismatch.second == structural.end()) continue;
        size_t step = static_cast<size_t>(mismatch.first - reference.begin());
        // reference.front() is the load entry with the generated document. Run always writes it,
        // so front is safe to call.
        ADD_FAILURE() << "seed " << seed << ", entry " << step << " of " << reference.size() << "\n"
                      << "document: " << reference.front() << "\n"
                      << "before: " << (step > 0 ? reference[step - 1] : "-") << "\n"
                      << "reference: " << (mismatch.first != reference.end() ? *mismatch.first : "<end>") << "\n"
                      << "structural: " << (mismatch.second != structural.end() ? *mismatch.second : "<end>");
        // Only the first seed that differs is reported.
        return;
    }
}

// The paths the library writes have exactly xmlGetNodePath's form wherever
// libxml2 writes them whole: the same steps, "*" for elements in a default
// namespace, the same positions.
TEST_F(NavigationDifferentialTest, PathsHaveTheFormOfLibxml2sNodePaths) {
    size_t nCompared = 0;
    for (uint32_t seed = 0; seed < 200; ++seed) {
        Random random(seed);
        const std::string xml = DocumentMaker(random).Make();
        // Parsed directly with libxml2, so both path writers read the same tree and xmlGetNodePath
        // needs nothing from the library.
        XmlDocHandle doc(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, XML_PARSE_NONET));
        ASSERT_TRUE(doc) << xml;
        // Depth-first with an explicit stack. Every element of the document is compared, root
        // included.
        std::vector<xmlNodePtr> pending = {xmlDocGetRootElement(doc.get())};
        while (!pending.empty()) {
            xmlNodePtr element = pending.back();
            pending.pop_back();
            for (xmlNodePtr child = element->children; child; child = child->next) {
                if (child->type == XML_ELEMENT_NODE) pending.push_back(child);
            }
            const XmlText theirs(xmlGetNodePath(element));
            const XmlText ours = ElementPath(element);
            // libxml2 cuts the steps of the long prefix.
            if (std::string(reinterpret_cast<const char *>(theirs.get())).find("PPPP") != std::string::npos) continue;
            EXPECT_STREQ(reinterpret_cast<const char *>(ours.get()), reinterpret_cast<const char *>(theirs.get()))
                << xml;
            ++nCompared;
        }
    }
    // Over 200 documents, at least 2000 comparisons must remain after the skips.
    EXPECT_GT(nCompared, 2000u);
}

// Names of any length and depth: every element of a document of long and
// multi-byte names, 20 levels deep, with same-named siblings and elements
// in default and prefixed namespaces, is reached from the root by
// position, gives a path that leads back to it under either way of
// looking up, and takes and gives attributes.
struct LongNameCase {
    const char *name;
    // Kept as std::string so a 1000-character name can be built at run time.
    std::string element;
};

// Repeated("\xE6\xBC\xA2", 300) gives 300 characters in 900 bytes of UTF-8.
std::string Repeated(const std::string &unit, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += unit;
    return out;
}

class LongNameTest : public NodeTest,
                     public ::testing::WithParamInterface<std::tuple<LongNameCase, LookupStrategy::Kind>> {
protected:
    ~LongNameTest() override { LookupStrategy::Set(LookupStrategy::kStructural); }

    // Levels of three children: two of the name (the second holds the next
    // level), one in a namespace, under the name or the default.
    static std::string Levels(const std::string &name, int depth) {
        if (depth == 0) return "";
        const std::string other = depth % 2 ? "p:" + name : "d xmlns='urn:d'";
        return "<" + name + "/><" + name + ">" + Levels(name, depth - 1) + "</" + name + "><" + other + "/>";
    }
};

TEST_P(LongNameTest, EveryElementIsFoundByItsPath) {
    const std::string &name = std::get<0>(GetParam()).element;
    LookupStrategy::Set(std::get<1>(GetParam()));
    // The root binds p, so every prefixed level is well-formed.
    const std::string xml = "<r xmlns:p='urn:p'>" + Levels(name, 20) + "</r>";
    Document doc = Load(xml);
    ASSERT_TRUE(doc);
    std::vector<Node> pending;
    pending.push_back(Root(doc.get()));
    int nElements = 0;
    while (!pending.empty()) {
        Node node = std::move(pending.back());
        pending.pop_back();
        ++nElements;
        const xmlNodePtr element = ElementOf(node.get());
        const std::string path = Take(node->GetXPath());
        SCOPED_TRACE(Locate(element));
        IKivXmlNode *found = nullptr;
        // The path must lead back to the same libxml2 element, checked on the next lines.
        ASSERT_EQ(doc->GetNode(U16(path).c_str(), &found), S_OK);
        Node foundOwned(found);
        EXPECT_EQ(ElementOf(found), element);
        IKivXmlAttribute *attribute = nullptr;
        // The value is written through the node first reached by position and read back through
        // the node found by path. Both objects must stand for one element.
        ASSERT_EQ(node->AddAttribute(u"k", &attribute), S_OK);
        Attribute(attribute)->SetStringValue(U16(path).c_str());
        ASSERT_EQ(found->GetAttribute(u"k", &attribute), S_OK);
        EXPECT_EQ(Take(Attribute(attribute)->GetStringValue()), path);
        // The count is read again on every pass through the loop.
        for (LONG i = 0; i < node->GetChildCount(); ++i) {
            IKivXmlNode *child = nullptr;
            // Prefixed elements have no path that finds them, as designed.
            if (node->GetChildAt(i, &child) == S_OK) pending.emplace_back(child);
        }
    }
    // 20 levels each give two elements of the name, which makes 40. The 10 even levels give a d
    // element. The 10 p-prefixed ones are not reached. 1 + 40 + 10 = 51.
    EXPECT_EQ(nElements, 1 + 20 * 2 + 10);
}

// Two names under two strategies: four cases.
INSTANTIATE_TEST_SUITE_P(
    Names, LongNameTest,
    ::testing::Combine(::testing::Values(LongNameCase{"Ascii1000", std::string(1000, 'a')},
                                         LongNameCase{"Cjk300", Repeated("\xE6\xBC\xA2", 300)}),
                       ::testing::Values(LookupStrategy::kReference, LookupStrategy::kStructural)),
    [](const auto &info) {
        // Test names such as Ascii1000_Reference come from the case name and the strategy.
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == LookupStrategy::kReference ? "_Reference" : "_Structural");
    });

}  // namespace
