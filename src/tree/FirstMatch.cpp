#include "FirstMatch.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <libxml/chvalid.h>
#include <libxml/xmlstring.h>

#include "NamespaceBindings.h"

namespace {

// Longer paths, names and numbers than these are left to libxml2, whose
// own limits then decide.
constexpr size_t kMaxSteps = 32;
constexpr size_t kMaxPredicates = 8;
constexpr size_t kMaxName = 10000;
constexpr size_t kMaxDigits = 9;
// Deeper elements are left to libxml2 too: its evaluation has depth limits
// of its own (its streaming evaluation of "//z" passes over elements below
// 10,000 levels), and only edits make such trees - documents that libxml2
// parses stay within 256 levels.
constexpr size_t kMaxDepth = 256;

struct Predicate {
    enum Kind { kPosition, kHasAttribute, kAttributeEquals };
    Kind kind;
    uint32_t position;  // kPosition: 1 for the first; 0 selects nothing
    std::string name;   // the attribute's local name (no namespace)
    std::string value;  // kAttributeEquals
};

// A step of the path: child::name[...] after "/", or
// descendant-or-self::node()/child::name[...] after "//". Either way the
// predicates are judged among the children of the element's parent, so
// whether an element passes a step depends on it and its siblings only.
struct Step {
    bool bDescendant = false;
    bool bAnyName = false;  // *
    std::string name;
    // The namespace a prefixed name test selects (bound by the document's
    // NamespaceBindings); NULL: no namespace.
    const std::string *pNamespace = nullptr;
    std::vector<Predicate> predicates;
    size_t counterBase = 0;  // this step's position counters in a Frame
};

struct Path {
    bool bAbsolute = false;
    bool bPredicates = false;
    std::vector<Step> steps;
    size_t nCounters = 0;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-'; }

// Reads the path or refuses it; a refused path is not necessarily wrong,
// only not one this walk takes.
class PathParser {
public:
    PathParser(const char *pszExpression, const NamespaceBindings *pBindings)
        : m_p(pszExpression), m_pBindings(pBindings) {}

    bool Parse(Path &path) {
        bool bDescendant = false;
        if (*m_p == '/') {
            path.bAbsolute = true;
            bDescendant = Separator();
            // libxml2 reads a first step after a single "/" only when it
            // starts with an ASCII letter, "_" or "*": anything else makes
            // the expression "/" followed by what it cannot read.
            if (!bDescendant && static_cast<unsigned char>(*m_p) >= 0x80) return false;
        }
        for (;;) {
            if (path.steps.size() == kMaxSteps) return false;
            Step step;
            step.bDescendant = bDescendant;
            step.counterBase = path.nCounters;
            if (!ParseStep(step)) return false;
            path.nCounters += step.predicates.size();
            path.bPredicates = path.bPredicates || !step.predicates.empty();
            path.steps.push_back(std::move(step));
            if (*m_p == '\0') return true;
            if (*m_p != '/') return false;
            bDescendant = Separator();
        }
    }

private:
    // Past "/" or "//"; true for "//".
    bool Separator() {
        ++m_p;
        if (*m_p != '/') return false;
        ++m_p;
        return true;
    }

    void SkipBlanks() {
        while (IsBlank(*m_p)) ++m_p;
    }

    // A name as libxml2's XPath reader takes it: a letter or "_", then
    // letters, digits, ".", "-", "_", combining characters and extenders,
    // in the character classes of XML 1.0 that libxml2 keeps. A name that
    // goes on with anything else (a prefix, a function, an axis) is refused
    // by what its caller accepts next.
    bool ParseName(std::string &name) {
        const char *pStart = m_p;
        for (;;) {
            const bool bFirst = m_p == pStart;
            const unsigned char c = static_cast<unsigned char>(*m_p);
            if (c < 0x80) {
                if (bFirst ? !IsNameStart(static_cast<char>(c)) : !IsNameChar(static_cast<char>(c))) break;
                ++m_p;
                continue;
            }
            int nBytes = static_cast<int>(strnlen(m_p, 4));
            const int ch = xmlGetUTF8Char(reinterpret_cast<const xmlChar *>(m_p), &nBytes);
            if (ch < 0) return false;
            const unsigned int code = static_cast<unsigned int>(ch);
            const bool bLetter = xmlIsBaseChar(code) || xmlIsIdeographic(code);
            if (!bLetter && (bFirst || !(xmlIsDigit(code) || xmlIsCombining(code) || xmlIsExtender(code)))) return false;
            m_p += nBytes;
        }
        if (m_p == pStart || static_cast<size_t>(m_p - pStart) > kMaxName) return false;
        name.assign(pStart, m_p);
        return true;
    }

    bool ParseStep(Step &step) {
        if (*m_p == '*') {
            step.bAnyName = true;
            ++m_p;
        } else if (!ParseName(step.name)) {
            return false;
        } else if (*m_p == ':' && m_p[1] != ':') {
            // A prefixed name: the prefix has to be bound, and a prefix
            // bound nowhere is left to libxml2 to refuse.
            ++m_p;
            if (!m_pBindings) return false;
            step.pNamespace = m_pBindings->Find(step.name.c_str());
            if (!step.pNamespace || !ParseName(step.name)) return false;
        }
        while (*m_p == '[') {
            if (step.predicates.size() == kMaxPredicates) return false;
            ++m_p;
            Predicate predicate{};
            if (!ParsePredicate(predicate)) return false;
            step.predicates.push_back(std::move(predicate));
        }
        return *m_p == '/' || *m_p == '\0';
    }

    // After "[": a predicate and its "]".
    bool ParsePredicate(Predicate &predicate) {
        SkipBlanks();
        if (*m_p >= '0' && *m_p <= '9') {
            predicate.kind = Predicate::kPosition;
            size_t nDigits = 0;
            for (; *m_p >= '0' && *m_p <= '9'; ++m_p) {
                if (++nDigits > kMaxDigits) return false;
                predicate.position = predicate.position * 10 + static_cast<uint32_t>(*m_p - '0');
            }
        } else if (*m_p == '@') {
            ++m_p;
            if (!ParseName(predicate.name)) return false;
            SkipBlanks();
            predicate.kind = Predicate::kHasAttribute;
            if (*m_p == '=') {
                ++m_p;
                SkipBlanks();
                if (!ParseLiteral(predicate.value)) return false;
                predicate.kind = Predicate::kAttributeEquals;
            }
        } else {
            return false;
        }
        SkipBlanks();
        if (*m_p != ']') return false;
        ++m_p;
        return true;
    }

    bool ParseLiteral(std::string &value) {
        const char quote = *m_p;
        if (quote != '"' && quote != '\'') return false;
        const char *pEnd = std::strchr(m_p + 1, quote);
        if (!pEnd) return false;
        // libxml2 ends a literal at a character that XML does not allow
        // (U+0001 to U+001F but TAB, LF and CR): the expression is then no
        // XPath for it.
        if (std::any_of(m_p + 1, pEnd, [](char c) {
                return c > 0 && c < 0x20 && c != '\t' && c != '\n' && c != '\r';
            }))
            return false;
        value.assign(m_p + 1, pEnd);
        m_p = pEnd + 1;
        return true;
    }

    const char *m_p;
    const NamespaceBindings *m_pBindings;
};

enum Verdict { kFails, kPasses, kUnsure };

bool IsAttributeNamed(const xmlAttr *pAttr, const std::string &name) {
    return !pAttr->ns && std::strcmp(reinterpret_cast<const char *>(pAttr->name), name.c_str()) == 0;
}

// An attribute's string value compared with a string, where it is plain
// text. Values made of several nodes (entity references) are unsure: the
// full evaluation then judges them its own way.
Verdict ValueEquals(const xmlAttr *pAttr, const std::string &value) {
    const xmlNode *pText = pAttr->children;
    const char *pszValue = "";
    if (pText) {
        if (pText->next || (pText->type != XML_TEXT_NODE && pText->type != XML_CDATA_SECTION_NODE)) return kUnsure;
        if (pText->content) pszValue = reinterpret_cast<const char *>(pText->content);
    }
    return value == pszValue ? kPasses : kFails;
}

// Whether the element is in the namespace (NULL: in none).
bool InNamespace(const xmlNode *pElement, const std::string *pNamespace) {
    if (!pNamespace) return !pElement->ns;
    return pElement->ns && pElement->ns->href && *pNamespace == reinterpret_cast<const char *>(pElement->ns->href);
}

// Whether pElement, a child of the element whose counters are given,
// passes the step. The counters hold, for each predicate, how many of the
// earlier children reached it; they are advanced here.
Verdict PassesStep(const Step &step, const xmlNode *pElement, uint32_t *pCounters) {
    if (!step.bAnyName && (!InNamespace(pElement, step.pNamespace) ||
                           std::strcmp(reinterpret_cast<const char *>(pElement->name), step.name.c_str()) != 0))
        return kFails;
    for (size_t k = 0; k < step.predicates.size(); ++k) {
        const Predicate &predicate = step.predicates[k];
        const uint32_t position = ++pCounters[step.counterBase + k];
        if (predicate.kind == Predicate::kPosition) {
            if (position != predicate.position) return kFails;
            continue;
        }
        Verdict verdict = kFails;
        for (const xmlAttr *pAttr = pElement->properties; pAttr && verdict != kPasses; pAttr = pAttr->next) {
            if (!IsAttributeNamed(pAttr, predicate.name)) continue;
            if (predicate.kind == Predicate::kHasAttribute) {
                verdict = kPasses;
            } else {
                const Verdict equals = ValueEquals(pAttr, predicate.value);
                if (equals == kUnsure) return kUnsure;
                if (equals == kPasses) verdict = kPasses;
            }
        }
        if (verdict == kFails) return kFails;
    }
    return kPasses;
}

const xmlNode *FirstElementFrom(const xmlNode *pNode) {
    while (pNode && pNode->type != XML_ELEMENT_NODE) pNode = pNode->next;
    return pNode;
}

// The walk: the elements below the start node in document order. Bit 0 of
// a mask stands for the start node, bit i + 1 for step i. An element has
// "reached" bit i + 1 when it is in the node set of the path's first i + 1
// steps, and "under" bit j when it or one of its ancestors has reached j.
// A child can pass step i when its parent has reached bit i (a child step)
// or is under it (a descendant step). Elements that no step can go on from
// are not descended into.
class Walk {
public:
    explicit Walk(const Path &path) : m_path(path) {
        for (size_t i = 0; i < path.steps.size(); ++i) {
            (path.steps[i].bDescendant ? m_descendantSteps : m_childSteps) |= Bit(i);
        }
    }

    FirstMatch::Outcome Run(const xmlNode *pStart, xmlNode **ppElement) {
        Enter(pStart, Bit(0), Bit(0));
        while (!m_frames.empty()) {
            Frame &frame = m_frames.back();
            const xmlNode *pChild = frame.pNext;
            if (!pChild) {
                Leave();
                continue;
            }
            frame.pNext = FirstElementFrom(pChild->next);
            uint64_t reached = 0;
            uint32_t *pCounters = Counters(m_frames.size() - 1);
            for (size_t i = 0; i < m_path.steps.size(); ++i) {
                if (!(Continues(frame.reached, frame.under) & Bit(i))) continue;
                const Verdict verdict = PassesStep(m_path.steps[i], pChild, pCounters);
                if (verdict == kUnsure) return FirstMatch::kUndecided;
                if (verdict == kPasses) reached |= Bit(i + 1);
            }
            m_reachedAny |= reached;
            if (reached & Bit(m_path.steps.size())) {
                *ppElement = const_cast<xmlNode *>(pChild);
                return FirstMatch::kFound;
            }
            const uint64_t under = frame.under | reached;
            if (!Continues(reached, under)) continue;
            if (m_frames.size() == kMaxDepth) return FirstMatch::kUndecided;
            Enter(pChild, reached, under);
        }
        return EmptyOutcome();
    }

private:
    // What libxml2 gives for a path that selects nothing. A path without
    // predicates it evaluates as a stream: an empty node set. Otherwise step
    // by step, and a step whose context is empty gives a node set without
    // value, and so do the steps after it. Which of the two a path without
    // predicates gets when a step before the last selected nothing is left
    // to libxml2 itself.
    FirstMatch::Outcome EmptyOutcome() const {
        const uint64_t intermediate = (Bit(m_path.steps.size()) - 1) & ~Bit(0);
        if ((m_reachedAny & intermediate) == intermediate) return FirstMatch::kNone;
        return m_path.bPredicates ? FirstMatch::kNoValue : FirstMatch::kUndecided;
    }

    struct Frame {
        const xmlNode *pNext;  // the next element child to look at
        uint64_t reached;
        uint64_t under;
    };

    static uint64_t Bit(size_t i) { return uint64_t{1} << i; }

    // The steps that can select children of an element with these masks.
    uint64_t Continues(uint64_t reached, uint64_t under) const {
        return (reached & m_childSteps) | (under & m_descendantSteps);
    }

    uint32_t *Counters(size_t depth) { return m_counters.data() + depth * m_path.nCounters; }

    void Enter(const xmlNode *pNode, uint64_t reached, uint64_t under) {
        m_frames.push_back({FirstElementFrom(pNode->children), reached, under});
        m_counters.resize(m_frames.size() * m_path.nCounters);
        std::fill_n(Counters(m_frames.size() - 1), m_path.nCounters, 0);
    }

    void Leave() { m_frames.pop_back(); }

    const Path &m_path;
    uint64_t m_childSteps = 0;
    uint64_t m_descendantSteps = 0;
    uint64_t m_reachedAny = 0;  // the steps some element passed
    std::vector<Frame> m_frames;
    std::vector<uint32_t> m_counters;
};

}  // namespace

FirstMatch::Outcome FirstMatch::Find(xmlNode *pContext, const char *pszExpression, xmlNode **ppElement) {
    Path path;
    if (!pContext || !PathParser(pszExpression, NamespaceBindings::Of(pContext->doc)).Parse(path)) return kUndecided;
    const xmlNode *pStart = path.bAbsolute ? reinterpret_cast<const xmlNode *>(pContext->doc) : pContext;
    if (!pStart) return kUndecided;
    return Walk(path).Run(pStart, ppElement);
}
