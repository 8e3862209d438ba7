#include "NodePathPrediction.h"

#include <libxml/parserInternals.h>

#include <array>
#include <cstring>

#include "ElementPath.h"
#include "NamespaceBindings.h"

namespace {

// Deeper elements are left to the evaluation: it has recursion limits of
// its own. Documents that libxml2 parses stay within 256 levels.
constexpr int kMaxDepth = 256;

bool IsNameStart(int c) { return IS_LETTER(c) || c == '_'; }
bool IsNameChar(int c) {
    return IS_LETTER(c) || IS_DIGIT(c) || c == '.' || c == '-' || c == '_' || IS_COMBINING(c) || IS_EXTENDER(c);
}

// The same two questions for ASCII, asked of a table.
enum : unsigned char { kStart = 1, kChar = 2 };
constexpr auto kAscii = [] {
    std::array<unsigned char, 128> table{};
    for (int c = 0; c < 128; ++c) {
        bool bLetter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool bDigit = c >= '0' && c <= '9';
        table[c] = static_cast<unsigned char>((bLetter || c == '_' ? kStart : 0) |
                                              (bLetter || bDigit || c == '.' || c == '-' || c == '_' ? kChar : 0));
    }
    return table;
}();

// The prefixes that an evaluation context without registered namespaces
// still knows, or might know in some libxml2 release.
bool IsKnownPrefix(const xmlChar *pszPrefix, size_t nLength) {
    return (nLength == 3 && std::memcmp(pszPrefix, "xml", 3) == 0) ||
           (nLength == 5 && std::memcmp(pszPrefix, "xmlns", 5) == 0);
}

// The common name, ASCII name characters without a colon, told in one pass
// over the name: a plain name test also as a first step, whose start rule
// for ASCII is the same as a name's.
bool IsPlainAsciiName(const xmlChar *pszName) {
    if (pszName[0] >= 0x80 || !(kAscii[pszName[0]] & kStart)) return false;
    for (const xmlChar *p = pszName + 1; *p; ++p) {
        if (*p >= 0x80 || !(kAscii[*p] & kChar)) return false;
    }
    return true;
}

}  // namespace

NodePathPrediction::Verdict NodePathPrediction::Of(const xmlDoc *pDoc, const xmlNode *pElement) {
    const NamespaceBindings *pBindings = NamespaceBindings::Of(pDoc);
    bool bFails = false;
    int iDepth = 0;
    const xmlNode *pStep = pElement;
    for (; pStep && pStep->type == XML_ELEMENT_NODE; pStep = pStep->parent) {
        if (++iDepth > kMaxDepth) return kUnsure;
        const xmlNode *pParent = pStep->parent;
        const bool bFirstStep = pParent && pParent->type == XML_DOCUMENT_NODE;
        switch (pBindings ? JudgeBoundStep(pStep, *pBindings, bFirstStep) : JudgeStep(pStep, bFirstStep)) {
            case kNameTest:
                break;
            case kUnknownPrefix:
                bFails = true;
                break;
            case kOther:
                return kUnsure;
        }
    }
    // The path is absolute: it is read from the document node of the
    // evaluation's own document.
    if (!pStep || pStep != reinterpret_cast<const xmlNode *>(pDoc) || pDoc->type != XML_DOCUMENT_NODE || pDoc->parent)
        return kUnsure;
    return bFails ? kCannotEvaluate : kSelectsItself;
}

NodePathPrediction::Step NodePathPrediction::JudgeStep(const xmlNode *pElement, bool bFirstStep) {
    if (pElement->ns && !pElement->ns->prefix) return kNameTest;  // "*"
    const xmlChar *pszName = pElement->name;
    if (!pszName) return kOther;
    if (!pElement->ns && IsPlainAsciiName(pszName)) return kNameTest;
    size_t nName = std::strlen(reinterpret_cast<const char *>(pszName));
    if (pElement->ns) {
        const xmlChar *pszPrefix = pElement->ns->prefix;
        size_t nPrefix = std::strlen(reinterpret_cast<const char *>(pszPrefix));
        if (IsKnownPrefix(pszPrefix, nPrefix) ||
            !IsPlainName(pszPrefix, nPrefix, bFirstStep) || !IsPlainName(pszName, nName, false))
            return kOther;
        return kUnknownPrefix;
    }
    if (IsPlainName(pszName, nName, bFirstStep)) return kNameTest;
    // A name with one colon reads as prefix and local name.
    const xmlChar *pszColon = reinterpret_cast<const xmlChar *>(std::memchr(pszName, ':', nName));
    if (!pszColon) return kOther;
    size_t nPrefix = static_cast<size_t>(pszColon - pszName);
    if (IsKnownPrefix(pszName, nPrefix) || !IsPlainName(pszName, nPrefix, bFirstStep) ||
        !IsPlainName(pszColon + 1, nName - nPrefix - 1, false))
        return kOther;
    return kUnknownPrefix;
}

// Under bindings every step is written with a prefix bound to the
// element's namespace, without one for the default namespace (which the
// rewriting prefixes), or as "*": it selects the element when its names are
// plain.
NodePathPrediction::Step NodePathPrediction::JudgeBoundStep(const xmlNode *pElement,
                                                           const NamespaceBindings &bindings, bool bFirstStep) {
    const ElementStep step = StepOf(pElement, &bindings);
    if (step.bGeneric) return kNameTest;
    const xmlChar *pszName = pElement->name;
    if (!pszName) return kOther;
    const xmlChar *pszFirst = pszName;
    if (step.pszPrefix) {
        const xmlChar *pszPrefix = reinterpret_cast<const xmlChar *>(step.pszPrefix);
        const size_t nPrefix = std::strlen(step.pszPrefix);
        if (IsKnownPrefix(pszPrefix, nPrefix) || !IsPlainName(pszPrefix, nPrefix, bFirstStep)) return kOther;
        pszFirst = nullptr;
    }
    if (!IsPlainName(pszName, std::strlen(reinterpret_cast<const char *>(pszName)), pszFirst && bFirstStep))
        return kOther;
    return kNameTest;
}

// An NCName as both readers scan it. After the leading "/" the XPath
// compiler goes on to a step only when the next character is an ASCII
// letter or "_", so the first step has to start with one.
bool NodePathPrediction::IsPlainName(const xmlChar *pszName, size_t nLength, bool bFirstStep) {
    if (nLength == 0) return false;
    if (bFirstStep && !IS_ASCII_LETTER(pszName[0]) && pszName[0] != '_') return false;
    size_t nOffset = 0;
    while (nOffset < nLength) {
        if (pszName[nOffset] < 0x80) {
            if (!(kAscii[pszName[nOffset]] & (nOffset == 0 ? kStart : kChar))) return false;
            ++nOffset;
            continue;
        }
        int iBytes = static_cast<int>(nLength - nOffset);
        int c = xmlGetUTF8Char(pszName + nOffset, &iBytes);
        if (c < 0 || iBytes <= 0) return false;
        if (nOffset == 0 ? !IsNameStart(c) : !IsNameChar(c)) return false;
        nOffset += static_cast<size_t>(iBytes);
    }
    return true;
}
