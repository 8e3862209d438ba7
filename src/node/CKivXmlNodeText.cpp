// The text of a node: the content of its first text or CDATA child.
#include <cstring>

#include "CKivXmlNode.h"
#include "tree/ElementRevision.h"
#include "support/CKivLog.h"
#include "support/Operation.h"
#include "support/QuietLibXmlErrors.h"
#include "support/TextConversion.h"
#include "support/XmlCharacters.h"

namespace {

constexpr const char16_t *kCDataMarker = u"<![CDATA[";
constexpr const char *kCDataMarkerUtf8 = "<![CDATA[";

// A text stored as a CDATA section written out literally ("<![CDATA[" +
// content + "]]>") comes back as the content: every marker goes, then the
// three characters of the closing sequence. Trailing TAB and LF (the
// indentation before a closing tag) are dropped as well. A text that needs
// neither stays as it is, without a copy.
//
// Most texts hold no marker: they are cut and converted straight from the
// UTF-8 into the string handed out (Utf8Text); the others are cleaned as
// UTF-16 (CleanText).
bool HoldsCDataMarker(const char *pszUtf8, size_t nBytes) {
    const void *pOpen = std::memchr(pszUtf8, '<', nBytes);
    return pOpen && std::strstr(static_cast<const char *>(pOpen), kCDataMarkerUtf8) != nullptr;
}

BSTR Utf8Text(const char *pszUtf8, size_t nBytes) {
    size_t nKeep = nBytes;
    while (nKeep > 0 && (pszUtf8[nKeep - 1] == '\t' || pszUtf8[nKeep - 1] == '\n')) --nKeep;
    return Utf8ToNewBstr(pszUtf8, nKeep);
}

void CleanText(CKivString &strText) {
    if (strText.Find(kCDataMarker) >= 0) {
        strText.Replace(kCDataMarker, u"");
        strText = strText.Left(strText.GetLength() - 3);  // fewer than three left: empty
    }
    int nKeep = strText.GetLength();
    while (nKeep > 0 && (strText.GetAt(nKeep - 1) == u'\t' || strText.GetAt(nKeep - 1) == u'\n')) --nKeep;
    if (nKeep < strText.GetLength()) strText = strText.Left(nKeep);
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
    CKivString strText;
    if (xmlNodePtr pText = FirstTextChild()) {
        const char *pszContent = reinterpret_cast<const char *>(pText->content);
        if (!pszContent) return op.Finish<BSTR>(nullptr, E_FAIL);
        const size_t nContent = std::strlen(pszContent);
        if (!HoldsCDataMarker(pszContent, nContent))
            return Made(op, Utf8Text(pszContent, nContent), u"CKivXmlNode::GetText(...) SysAllocString FAILED");
        Utf8ToWide(pszContent, strText);
        CleanText(strText);
    }
    return MakeString(op, strText, u"CKivXmlNode::GetText(...) SysAllocString FAILED");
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
