// The attributes of a node's element: counting, reaching by position,
// enumerating, finding by name, adding and removing. Every attribute handed
// out is a new attribute object that finds its attribute again by name.
#include "CKivXmlNode.h"
#include "tree/ElementRevision.h"
#include "attribute/CKivXmlAttribute.h"
#include "support/CKivLog.h"
#include "support/ExceptionBoundary.h"
#include "support/Operation.h"
#include "support/TextConversion.h"
#include "support/XmlCharacters.h"
#include "support/XmlPushParser.h"

namespace {

// Whether setting the attribute of that name adds one to the element rather
// than rewriting one in its place, as xmlSetProp decides: a prefix bound in
// scope names an attribute in that namespace, any other name one in none.
bool AddsProperty(xmlNode *pElement, const xmlChar *pszName) {
    int nPrefix = 0;
    const xmlChar *pszLocal = xmlSplitQName3(pszName, &nPrefix);
    const xmlNs *pNamespace = nullptr;
    if (pszLocal) {
        const XmlText prefix(xmlStrndup(pszName, nPrefix));
        pNamespace = prefix ? xmlSearchNs(pElement->doc, pElement, prefix.get()) : nullptr;
    }
    const xmlAttr *pExisting = pNamespace ? xmlHasNsProp(pElement, pszLocal, pNamespace->href)
                                          : xmlHasNsProp(pElement, pszName, nullptr);
    return !pExisting || pExisting->type != XML_ATTRIBUTE_NODE;
}

static_assert(XmlPushParser::kMaxAttributes == 5000, "AddAttribute's message names the bound");

// Attributes and namespace declarations of the element together, as a load
// counts them against its bound.
size_t AttributesAndDeclarations(const xmlNode *pElement) {
    size_t nCount = 0;
    for (const xmlAttr *pProperty = pElement->properties; pProperty; pProperty = pProperty->next) ++nCount;
    for (const xmlNs *pDeclaration = pElement->nsDef; pDeclaration; pDeclaration = pDeclaration->next) ++nCount;
    return nCount;
}

}  // namespace

HRESULT CKivXmlNode::HandOutAttribute(LPCWSTR pstrName, IKivXmlAttribute **ppAttribute, const char16_t *pszCreator,
                                      xmlAttrPtr pFirstNamed) {
    return CKivXmlAttribute::HandOut(NewObject<CKivXmlAttribute>(m_pXMLDoc, m_pNode, pstrName, pFirstNamed),
                                     ppAttribute, pszCreator);
}

LONG ORVANE_CALL CKivXmlNode::GetAttributeCount() try {
    Operation op(m_hrLast, u"CKivXmlNode::GetAttributeCount(void)");
    if (!m_bValid) return op.Invalid(0);
    return op.Finish(m_properties.Count(m_pNode), S_OK);
} ORVANE_CATCH_RETURN(0)

HRESULT ORVANE_CALL CKivXmlNode::GetFirstAttribute(IKivXmlAttribute **ppAttribute) try {
    Operation op(m_hrLast, u"CKivXmlNode::GetFirstAttribute(IKivXmlAttribute **ppAttribute)");
    if (!ppAttribute)
        return op.Fail(E_POINTER, u"CKivXmlNode::GetFirstAttribute(...) ppAttribute=NULL");
    if (!m_bValid) return op.Invalid();
    m_lAttrIndex = 1;
    IKivXmlNode *pSelf = this;
    return op.Return(pSelf->GetAttributeAt(0, ppAttribute));
} ORVANE_CATCH_RETURN(E_OUTOFMEMORY)

// The cursor moves on before the call, whatever it returns; only
// GetFirstAttribute sets it back.
HRESULT ORVANE_CALL CKivXmlNode::GetNextAttribute(IKivXmlAttribute **ppAttribute) try {
    Operation op(m_hrLast, 
        u"CKivXmlNode::GetNextAttribute(IKivXmlAttribute **ppAttribute) EXIT -> return "
        u"(GetAttributeAt(m_lAttrIndex++,ppAttribute))");
    if (!ppAttribute) return op.Fail(E_POINTER, u"CKivXmlNode::GetNextAttribute(...) ppAttribute=NULL");
    if (!m_bValid) return op.Invalid();
    LONG lIndex = m_lAttrIndex++;
    IKivXmlNode *pSelf = this;
    return op.Return(pSelf->GetAttributeAt(lIndex, ppAttribute));
} ORVANE_CATCH_RETURN(E_OUTOFMEMORY)

// Past the end *ppAttribute is left as it was; a negative index, which the
// walk never meets, sets it to NULL.
HRESULT ORVANE_CALL CKivXmlNode::GetAttributeAt(LONG lIndex, IKivXmlAttribute **ppAttribute) try {
    Operation op(m_hrLast, u"CKivXmlNode::GetAttributeAt(LONG lIndex=%d,IKivXmlAttribute **ppAttribute)", lIndex);
    if (!ppAttribute) return op.Fail(E_POINTER, u"CKivXmlNode::GetAttributeAt(...) ppAttribute=NULL");
    if (!m_bValid) return op.Invalid();
    IKivXmlNode *pSelf = this;
    if (lIndex > pSelf->GetAttributeCount() - 1) return op.Return(E_FAIL);
    xmlAttrPtr pProperty = m_properties.At(m_pNode, lIndex);
    if (!pProperty) {
        *ppAttribute = nullptr;
        if (lIndex < 0) return op.Return(E_FAIL);
        return op.Fail(E_FAIL, u"CKivXmlNode::GetAttributeAt(...) FAILED lCount=lIndex but Node=NULL");
    }
    // The object addresses the attribute by its local name from now on. When
    // no other property has that name, this one is what the name finds.
    CKivString strName;
    Utf8ToWide(reinterpret_cast<const char *>(pProperty->name), strName);
    xmlAttrPtr pFirstNamed = lIndex == 0 || m_properties.NamesDistinct(m_pNode) ? pProperty : nullptr;
    return op.Return(HandOutAttribute(strName, ppAttribute, u"CKivXmlNode::GetAttributeAt", pFirstNamed));
} ORVANE_CATCH_RETURN(E_OUTOFMEMORY)

HRESULT ORVANE_CALL CKivXmlNode::GetAttribute(LPCWSTR pstrName, IKivXmlAttribute **ppAttribute) try {
    Operation op(m_hrLast, u"CKivXmlNode::GetAttribute(LPCTSTR pstrName=%s,IKivXmlAttribute **ppAttribute)", pstrName);
    if (!ppAttribute) return op.Fail(E_POINTER, u"CKivXmlNode::GetAttribute(...) ppAttribute=NULL");
    *ppAttribute = nullptr;
    if (!m_bValid) return op.Invalid();
    if (!pstrName) return op.Fail(E_POINTER, u"CKivXmlNode::GetAttribute pstrName=NULL");
    // A missing attribute shows as an object that is not valid.
    return op.Return(HandOutAttribute(pstrName, ppAttribute, u"CKivXmlNode::GetAttribute"));
} ORVANE_CATCH_RETURN(E_OUTOFMEMORY)

// A new attribute gets the value of one blank and comes last; an existing
// one of that name gets the blank in its own place.
HRESULT ORVANE_CALL CKivXmlNode::AddAttribute(LPCWSTR pstrName, IKivXmlAttribute **ppAttribute) try {
    Operation op(m_hrLast, u"CKivXmlNode::AddAttribute(LPCTSTR pstrName=%s,IKivXmlAttribute **ppAttribute)", pstrName);
    if (!ppAttribute) return op.Fail(E_POINTER, u"CKivXmlNode::AddAttribute(...) ppAttribute=NULL");
    *ppAttribute = nullptr;
    if (!m_bValid) return op.Invalid();
    if (!pstrName) return op.Fail(E_POINTER, u"CKivXmlNode::AddAttribute pstrName=NULL");
    if (!IsXmlName(pstrName)) return op.Fail(E_INVALIDARG, u"CKivXmlNode::AddAttribute(...) Invalid name %s", pstrName);
    Utf8Buffer name(pstrName);
    if (!name)
        return op.Fail(E_OUTOFMEMORY, u"CKivXmlNode::AddAttribute pstrName too large, out of memory");
    // A load refuses an element beyond the bound: so does the edit.
    if (AttributesAndDeclarations(m_pNode) >= XmlPushParser::kMaxAttributes && AddsProperty(m_pNode, name.bytes()))
        return op.Fail(E_INVALIDARG, u"CKivXmlNode::AddAttribute(...) Too many attributes, a load takes at most 5000");
    if (!ElementRevision::SetProperty(m_pNode, name.bytes(), reinterpret_cast<const xmlChar *>(" ")))
        return op.Fail(E_FAIL, u"CKivXmlNode::AddAttribute(...) xmlSetProp FAILED ");
    // The attribute stays set even when no object can be made for it.
    return op.Return(HandOutAttribute(pstrName, ppAttribute, u"CKivXmlNode::AddAttribute"));
} ORVANE_CATCH_RETURN(E_OUTOFMEMORY)

HRESULT ORVANE_CALL CKivXmlNode::RemoveAttribute(LPCWSTR pstrName) try {
    Operation op(m_hrLast, u"CKivXmlNode::RemoveAttribute(LPCWSTR pstrName=%s)", pstrName);
    if (!m_bValid) return op.Invalid();
    if (!pstrName) return op.Fail(E_POINTER, u"CKivXmlNode::RemoveAttribute pstrName=NULL");
    Utf8Buffer name(pstrName);
    if (!name)
        return op.Fail(E_OUTOFMEMORY, u"CKivXmlNode::RemoveAttribute pstrName too large, out of memory");
    // The attribute GetAttribute gives for the name goes, in a namespace or
    // not (xmlUnsetProp would look for one in no namespace only).
    const xmlAttrPtr pProperty = xmlHasProp(m_pNode, name.bytes());
    if (!pProperty || pProperty->type != XML_ATTRIBUTE_NODE || ElementRevision::RemoveProperty(m_pNode, pProperty) != 0)
        return op.Fail(E_FAIL, u"CKivXmlNode::RemoveAttribute(...) xmlUnsetProp FAILED");
    return op.Return(S_OK);
} ORVANE_CATCH_RETURN(E_OUTOFMEMORY)
