// Bytes choose a sequence of operations on a small document: add, find,
// rename and remove elements and attributes, set and read text and values,
// enumerate, save in a chosen mode and load again. The node and attribute
// objects taken on the way are kept and used later, as a host keeps them,
// except those an operation makes stale (the objects of a removed element
// or attribute, every object when the document is loaded again).
//
// A document built only from well-formed names and characters must load
// again after every save, and read back as it was.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <vector>

#include "FuzzSupport.h"

namespace {

constexpr const char16_t *kStartText =
    u"<?xml version=\"1.0\"?><root a=\"1\" b=\"x\"><item id=\"7\">text</item><item/>"
    u"<!-- note --><group kind=\"g\">before<leaf n=\"-5\"/>after</group></root>";
constexpr size_t kMaxObjects = 12;
constexpr int kMaxSteps = 80;

const char16_t *const kNames[] = {u"item", u"leaf", u"r\u00e9sum\u00e9", u"a-b.c_d", u"\u4e2d", u"id", u"n"};
const char16_t *const kBadNames[] = {u"", u"x:item", u"a b", u"1bad", u"<x>", u"xmlns:p"};
const char16_t *const kTexts[] = {u"",          u"plain",        u"a & b < c > d", u" spaced ",
                                  u"tab\t\n",   u"<![CDATA[x]]>", u"line\r\nbreak", u"\u00e9\u4e2d\U0001F600",
                                  u"]]>",       u"-2147483648",  u"9223372036854775807", u"12abc"};
const char16_t *const kPaths[] = {u"/root", u"/root/item[2]", u"//leaf", u"/root/*[last()]", u"//@a",
                                  u"count(//*)", u"///", u"", u"/root/group/leaf/..", u"//*[@id='7']"};

// XML 1.0 refuses these characters in any document.
bool IsXmlCharacter(char16_t unit) {
    return unit == 9 || unit == 10 || unit == 13 || (unit >= 0x20 && unit != 0xFFFE && unit != 0xFFFF);
}

struct NodeEntry {
    Node node;
    int id;
    int parent;  // id of the entry it came from, -1 when unknown
};

struct AttributeEntry {
    Attribute attribute;
    int owner;  // id of the node entry it came from
};

class Sequencer {
public:
    Sequencer(const uint8_t *pData, size_t nSize)
        : m_input(pData, nSize), m_path((fuzz::WorkFolder() / "operations.xml").u16string()) {}

    void Run() {
        fuzz::Require(m_doc->LoadFromText(kStartText) == S_OK, "the start document does not load");
        for (int step = 0; step < kMaxSteps && m_input.remaining_bytes() > 0; ++step) Step();
    }

private:
    void Step() {
        switch (m_input.ConsumeIntegralInRange(0, 19)) {
        case 0: TakeNode(m_doc->GetRootNode(&m_pNew), -1); break;
        case 1: TakeNode(m_doc->GetNode(Path(), &m_pNew), -1); break;
        case 2: WithNode([&](NodeEntry &e) { TakeNode(e.node->AddChild(Name(), &m_pNew), e.id); }); break;
        case 3: WithNode([&](NodeEntry &e) { TakeNode(e.node->GetChildAt(Index(), &m_pNew), e.id); }); break;
        case 4: WithNode([&](NodeEntry &e) {
                m_pNew = nullptr;
                const HRESULT hr = m_input.ConsumeBool() ? e.node->GetFirstChild(&m_pNew)
                                                         : e.node->GetNextChild(&m_pNew);
                TakeNode(hr, e.id);
            });
            break;
        case 5: WithNode([&](NodeEntry &e) { RemoveChild(e); }); break;
        case 6: WithNode([&](NodeEntry &e) {
                const char16_t *pszText = Text();
                // An empty text node has no form in a file: after a save and
                // a load the element's first text is the one after it.
                if (!*pszText) m_bWellFormed = false;
                e.node->SetText(pszText);
            });
            break;
        case 7: WithNode([&](NodeEntry &e) { e.node->SetName(Name()); }); break;
        case 8: WithNode([&](NodeEntry &e) {
                fuzz::Take(e.node->GetName());
                fuzz::Take(e.node->GetText());
                fuzz::Take(e.node->GetXPath());
                e.node->GetChildCount();
                e.node->GetAttributeCount();
            });
            break;
        case 9: WithNode([&](NodeEntry &e) { TakeAttribute(e.node->AddAttribute(Name(), &m_pNewAttribute), e.id); }); break;
        case 10: WithNode([&](NodeEntry &e) { TakeAttribute(e.node->GetAttribute(Name(), &m_pNewAttribute), e.id); }); break;
        case 11: WithNode([&](NodeEntry &e) {
                m_pNewAttribute = nullptr;
                HRESULT hr;
                switch (m_input.ConsumeIntegralInRange(0, 2)) {
                case 0: hr = e.node->GetFirstAttribute(&m_pNewAttribute); break;
                case 1: hr = e.node->GetNextAttribute(&m_pNewAttribute); break;
                default: hr = e.node->GetAttributeAt(Index(), &m_pNewAttribute); break;
                }
                TakeAttribute(hr, e.id);
            });
            break;
        case 12: WithNode([&](NodeEntry &e) {
                if (e.node->RemoveAttribute(Name()) == S_OK) m_attributes.clear();
            });
            break;
        case 13: WithAttribute([&](IKivXmlAttribute *a) { a->SetStringValue(Text()); }); break;
        case 14: WithAttribute([&](IKivXmlAttribute *a) {
                const LONG lValue = m_input.ConsumeIntegral<LONG>();
                if (a->SetLongValue(lValue) == S_OK)
                    fuzz::Require(a->GetLongValue() == lValue, "a set 32-bit value reads back otherwise");
            });
            break;
        case 15: WithAttribute([&](IKivXmlAttribute *a) {
                const LONGLONG llValue = m_input.ConsumeIntegral<LONGLONG>();
                if (a->SetLong64Value(llValue) == S_OK)
                    fuzz::Require(a->GetLong64Value() == llValue, "a set 64-bit value reads back otherwise");
            });
            break;
        case 16: WithAttribute([&](IKivXmlAttribute *a) {
                fuzz::Take(a->GetName());
                fuzz::Take(a->GetStringValue());
                a->GetLongValue();
                a->GetLong64Value();
            });
            break;
        case 17: WithAttribute([&](IKivXmlAttribute *a) {
                // Renaming may give an element the same attribute twice.
                if (a->SetName(Name()) == S_OK) m_bWellFormed = false;
            });
            break;
        case 18: SaveAndLoad(); break;
        default: Restart(); break;
        }
    }

    // ----------------------------------------------------------- choices

    const char16_t *Name() {
        if (m_input.ConsumeBool()) return kNames[m_input.ConsumeIntegralInRange<size_t>(0, std::size(kNames) - 1)];
        m_bWellFormed = false;
        if (m_input.ConsumeBool()) return kBadNames[m_input.ConsumeIntegralInRange<size_t>(0, std::size(kBadNames) - 1)];
        return Fuzzed();
    }

    const char16_t *Text() {
        if (m_input.ConsumeBool()) return kTexts[m_input.ConsumeIntegralInRange<size_t>(0, std::size(kTexts) - 1)];
        const char16_t *pszText = Fuzzed();
        if (!std::all_of(m_fuzzed.begin(), m_fuzzed.end(), IsXmlCharacter)) m_bWellFormed = false;
        return pszText;
    }

    const char16_t *Path() {
        if (m_input.ConsumeBool()) return kPaths[m_input.ConsumeIntegralInRange<size_t>(0, std::size(kPaths) - 1)];
        return Fuzzed();
    }

    // A string of up to 16 units taken from the input.
    const char16_t *Fuzzed() {
        const std::string bytes = m_input.ConsumeBytesAsString(2 * m_input.ConsumeIntegralInRange(0, 16));
        m_fuzzed = fuzz::WideFromBytes(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
        return m_fuzzed.c_str();
    }

    LONG Index() { return m_input.ConsumeIntegralInRange<LONG>(-2, 5); }

    // ----------------------------------------------------------- objects

    template <typename Action>
    void WithNode(Action action) {
        if (m_nodes.empty()) return;
        action(m_nodes[m_input.ConsumeIntegralInRange<size_t>(0, m_nodes.size() - 1)]);
    }

    template <typename Action>
    void WithAttribute(Action action) {
        if (m_attributes.empty()) return;
        action(m_attributes[m_input.ConsumeIntegralInRange<size_t>(0, m_attributes.size() - 1)].attribute.get());
    }

    // Keeps the object an operation handed out; an object comes exactly
    // with success.
    void TakeNode(HRESULT hr, int parent) {
        Node node(m_pNew);
        m_pNew = nullptr;
        fuzz::Require((hr == S_OK) == (node != nullptr), "a node object without success, or success without one");
        if (!node) return;
        if (m_nodes.size() == kMaxObjects) m_nodes.erase(m_nodes.begin());
        m_nodes.push_back({std::move(node), m_nNextId++, parent});
    }

    void TakeAttribute(HRESULT hr, int owner) {
        Attribute attribute(m_pNewAttribute);
        m_pNewAttribute = nullptr;
        fuzz::Require((hr == S_OK) == (attribute != nullptr),
                      "an attribute object without success, or success without one");
        if (!attribute) return;
        if (m_attributes.size() == kMaxObjects) m_attributes.erase(m_attributes.begin());
        m_attributes.push_back({std::move(attribute), owner});
    }

    // A removed element takes its descendants with it. Which objects stand
    // for them is not known here, so only the acting node and the nodes it
    // came from are kept, with their attributes.
    void RemoveChild(NodeEntry &acting) {
        if (acting.node->RemoveChild(Index()) != S_OK) return;
        std::vector<int> kept;
        for (int id = acting.id; id >= 0;) {
            kept.push_back(id);
            auto it = std::find_if(m_nodes.begin(), m_nodes.end(), [id](const NodeEntry &e) { return e.id == id; });
            id = it == m_nodes.end() ? -1 : it->parent;
        }
        auto isKept = [&kept](int id) { return std::find(kept.begin(), kept.end(), id) != kept.end(); };
        m_attributes.erase(std::remove_if(m_attributes.begin(), m_attributes.end(),
                                          [&](const AttributeEntry &e) { return !isKept(e.owner); }),
                           m_attributes.end());
        m_nodes.erase(std::remove_if(m_nodes.begin(), m_nodes.end(), [&](const NodeEntry &e) { return !isKept(e.id); }),
                      m_nodes.end());
    }

    void ReleaseAll() {
        m_attributes.clear();
        m_nodes.clear();
    }

    // ---------------------------------------------------------- document

    void SaveAndLoad() {
        const std::u16string before = fuzz::TreeWalk(400).Describe(m_doc.get());
        m_doc->SetCompression(m_input.ConsumeBool());
        m_doc->SetEncryption(m_input.ConsumeBool());
        if (m_doc->SaveFile(m_path.c_str()) != S_OK) return;
        ReleaseAll();
        const HRESULT hr = m_doc->LoadFile(m_path.c_str());
        if (!m_bWellFormed) return;
        fuzz::Require(hr == S_OK, "a saved document does not load again");
        fuzz::Require(fuzz::TreeWalk(400).Describe(m_doc.get()) == before, "a saved document loads otherwise");
    }

    // Starts over from the start text, a broken text or a created file.
    void Restart() {
        ReleaseAll();
        m_bWellFormed = true;
        switch (m_input.ConsumeIntegralInRange(0, 2)) {
        case 0: m_doc->LoadFromText(kStartText); break;
        case 1: m_doc->LoadFromText(u"<root><unclosed></root>"); break;
        default: TakeNode(m_doc->Create(m_path.c_str(), Name(), &m_pNew), -1); break;
        }
    }

    FuzzedDataProvider m_input;
    const std::u16string m_path;
    Document m_doc{GetLibXmlInterface()};
    std::vector<NodeEntry> m_nodes;  // declared after the document: released first
    std::vector<AttributeEntry> m_attributes;
    IKivXmlNode *m_pNew = nullptr;
    IKivXmlAttribute *m_pNewAttribute = nullptr;
    std::u16string m_fuzzed;
    int m_nNextId = 0;
    bool m_bWellFormed = true;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t nSize) {
    fuzz::SilenceLog();
    Sequencer(pData, nSize).Run();
    return 0;
}
