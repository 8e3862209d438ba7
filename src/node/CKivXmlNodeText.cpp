// The text of a node: the content of its first text or CDATA child.
#include <cstring>

#include <libxml/parserInternals.h>

#include "CKivXmlNode.h"
#include "tree/ElementRevision.h"
#include "support/CKivLog.h"
#include "support/Operation.h"
#include "support/QuietLibXmlErrors.h"
#include "support/TextConversion.h"
#include "support/XmlCharacters.h"

namespace {

static_assert(XML_MAX_TEXT_LENGTH == 10000000, "SetText's message names the bound");

constexpr char kCDataOpen[] = "<![CDATA[";
constexpr char kCDataClose[] = "]]>";
constexpr size_t kCDataOpenLength = sizeof kCDataOpen - 1;
constexpr size_t kCDataCloseLength = sizeof kCDataClose - 1;

// The length of the text without its trailing TAB and LF characters (the
// indentation before a closing tag).
size_t TrimmedLength(const char *pszUtf8, size_t nBytes) {
    while (nBytes > 0 && (pszUtf8[nBytes - 1] == '\t' || pszUtf8[nBytes - 1] == '\n')) --nBytes;
    return nBytes;
}

// A CDATA section written out literally: the text is "<![CDATA[", a content
// and "]]>", nothing before or after. A text that merely holds one of the
// two sequences is not one.
bool IsCDataWrapper(const char *pszUtf8, size_t nBytes) {
    return nBytes >= kCDataOpenLength + kCDataCloseLength &&
           std::memcmp(pszUtf8, kCDataOpen, kCDataOpenLength) == 0 &&
           std::memcmp(pszUtf8 + nBytes - kCDataCloseLength, kCDataClose, kCDataCloseLength) == 0;
}

// The text as stored, without trailing TAB and LF; a text that is a CDATA
// wrapper comes back as the wrapper's content, trimmed the same way. Every
// other character, markup-like or not, is kept.
BSTR CleanText(const char *pszUtf8, size_t nBytes) {
    size_t nKeep = TrimmedLength(pszUtf8, nBytes);
    if (IsCDataWrapper(pszUtf8, nKeep)) {
        pszUtf8 += kCDataOpenLength;
        nKeep = TrimmedLength(pszUtf8, nKeep - kCDataOpenLength - kCDataCloseLength);
    }
    return Utf8ToNewBstr(pszUtf8, nKeep);
}

}  // namespace

xmlNodePtr CKivXmlNode::FirstTextChild() const {
    for (xmlNodePtr pChild = m_pNode->children; pChild; pChild = pChild->next) {
        if (pChild->type == XML_TEXT_NODE || pChild->type == XML_CDATA_SECTION_NODE) return pChild;
    }
    return nullptr;
}

BSTR ORVANE_CALL CKivXmlNode::GetText() try {
    Operation op(Operation::kEntryOnly, m_hrLast, u"CKivXmlNode::GetText(void)");
    if (!m_bValid) return op.Invalid<BSTR>(nullptr);
    // No text child: the empty string. The content of a text or CDATA
    // node is read where it lies.
    xmlNodePtr pText = FirstTextChild();
    if (!pText) return MakeString(op, u"", u"CKivXmlNode::GetText(...) SysAllocString FAILED");
    const char *pszContent = reinterpret_cast<const char *>(pText->content);
    if (!pszContent) return op.Finish<BSTR>(nullptr, E_FAIL);
    return Made(op, CleanText(pszContent, std::strlen(pszContent)), u"CKivXmlNode::GetText(...) SysAllocString FAILED");
} ORVANE_CATCH_RETURN(nullptr)

// The text is stored literally, not parsed: markup in it becomes text.
HRESULT ORVANE_CALL CKivXmlNode::SetText(LPCWSTR pstrText) try {
    Operation op(m_hrLast, u"CKivXmlNode::SetText(LPCWSTR pstrText=%s)", pstrText);
    if (!m_bValid) return op.Invalid();
    if (!pstrText) return op.Fail(E_POINTER, u"CKivXmlNode::SetText pstrText=NULL");
    if (!IsXmlText(pstrText))
        return op.Fail(E_INVALIDARG, u"CKivXmlNode::SetText(...) Invalid character, not allowed in XML");
    Utf8Buffer text(pstrText);
    if (!text) return op.Fail(E_OUTOFMEMORY, u"CKivXmlNode::SetText pstrText too large, out of memory");
    // A load refuses a longer text node or CDATA section: so does the edit.
    if (text.size() > XML_MAX_TEXT_LENGTH)
        return op.Fail(E_INVALIDARG, u"CKivXmlNode::SetText(...) Text too long, a load takes at most 10000000 bytes");
    QuietLibXmlErrors quiet;
    if (!m_pNode->children) {
        if (!ElementRevision::AppendChild(m_pNode, XmlNodeHandle(xmlNewText(text.bytes()))))
            return op.Fail(E_OUTOFMEMORY, u"CKivXmlNode::SetText(...) xmlNewText FAILED");
        return op.Return(S_OK);
    }
    xmlNodePtr pText = FirstTextChild();
    if (!pText) return op.Fail(E_FAIL, u"CKivXmlNode::SetText(...) XML_TEXT_NODE Not found");
    // A CDATA child stays a CDATA section, a text child a text node.
    xmlNodeSetContent(pText, text.bytes());
    return op.Return(S_OK);
} ORVANE_CATCH_RETURN(E_OUTOFMEMORY)
