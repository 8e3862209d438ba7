// Child elements of a node: counting, reaching by position, enumerating,
// adding and removing. Only element children count; text, CDATA, comments
// and processing instructions take no index.
#include "CKivXmlNode.h"
#include <cstring>

#include "tree/ElementRevision.h"
#include "tree/NamespaceBindings.h"
#include "support/CKivLog.h"
#include "support/ExceptionBoundary.h"
#include "support/Operation.h"
#include "support/QuietLibXmlErrors.h"
#include "support/TextConversion.h"
#include "support/XmlCharacters.h"

namespace {

// libxml2 loads at most 257 levels of elements, the root's included: it
// refuses an element that opens when 257 are open.
constexpr int kMaxDepth = 257;

int LevelOf(const xmlNode *pElement) {
    int nLevel = 0;
    for (const xmlNode *p = pElement; p && p->type == XML_ELEMENT_NODE; p = p->parent) ++nLevel;
    return nLevel;
}

// A new element to go under pParent. Without namespace bindings the name is
// taken as it is: no namespace, a colon stays part of it. Under bindings a
// name whose prefix is bound, and an unprefixed name while a default
// element namespace is set, make an element in that namespace, declared on
// the element unless pParent has it in scope under that prefix.
XmlNodeHandle NewChildElement(xmlNodePtr pParent, const char *pszName) {
    const NamespaceBindings *pBindings = NamespaceBindings::Of(pParent->doc);
    const char *pszColon = std::strchr(pszName, ':');
    const std::string prefix = pszColon ? std::string(pszName, pszColon) : std::string();
    const std::string *pUri = nullptr;
    if (pBindings && pszColon) {
        pUri = pBindings->Find(prefix.c_str());
    } else if (pBindings) {
        pUri = pBindings->DefaultNamespace();
    }
    if (!pUri) return XmlNodeHandle(xmlNewNode(nullptr, reinterpret_cast<const xmlChar *>(pszName)));
    XmlNodeHandle pNew(xmlNewNode(nullptr, reinterpret_cast<const xmlChar *>(pszColon ? pszColon + 1 : pszName)));
    if (!pNew) return pNew;
    const xmlChar *pszPrefix = pszColon ? reinterpret_cast<const xmlChar *>(prefix.c_str()) : nullptr;
    const xmlChar *pszUri = reinterpret_cast<const xmlChar *>(pUri->c_str());
    xmlNsPtr pNs = xmlSearchNs(pParent->doc, pParent, pszPrefix);
    if (!pNs || !xmlStrEqual(pNs->href, pszUri)) pNs = xmlNewNs(pNew.get(), pszUri, pszPrefix);
    if (!pNs) return nullptr;
    xmlSetNs(pNew.get(), pNs);
    return pNew;
}

}  // namespace

HRESULT ORVANE_CALL CKivXmlNode::AddChild(LPCWSTR pstrName, IKivXmlNode **ppNode) try {
    Operation op(m_hrLast, u"CKivXmlNode::AddChild(LPCWSTR pstrName = %s, IKivXmlNode **ppNode)", pstrName);
    if (!ppNode) return op.Fail(E_POINTER, u"CKivXmlNode::AddChild(...) ppNode=NULL");
    *ppNode = nullptr;
    if (!m_bValid) return op.Invalid();
    if (!pstrName) return op.Fail(E_POINTER, u"CKivXmlNode::AddChild pstrName=NULL");
    if (!IsXmlName(pstrName)) return op.Fail(E_INVALIDARG, u"CKivXmlNode::AddChild(...) Invalid name %s", pstrName);
    // A load refuses a deeper document: so does the edit.
    if (LevelOf(m_pNode) >= kMaxDepth)
        return op.Fail(E_INVALIDARG, u"CKivXmlNode::AddChild(...) Too deep, a load takes at most 257 levels");
    Utf8Buffer name(pstrName);
    if (!name) return op.Fail(E_OUTOFMEMORY, u"CKivXmlNode::AddChild pstrName too large, out of memory");
    QuietLibXmlErrors quiet;
    XmlNodeHandle pNew = NewChildElement(m_pNode, name.get());
    bool bCurrent = m_children.IsCurrent(m_pNode);
    xmlNodePtr pAdded = ElementRevision::AppendChild(m_pNode, std::move(pNew));
    if (!pAdded) return op.Fail(E_FAIL, u"CKivXmlNode::AddChild xmlAddChild FAILED");
    if (bCurrent) m_children.Appended(m_pNode);
    // The element stays in the tree even when no object can be made for it.
    return op.Return(HandOut(NewObject<CKivXmlNode>(m_pXMLDoc, pAdded), ppNode, u"CKivXmlNode::AddChild"));
} ORVANE_CATCH_RETURN(E_OUTOFMEMORY)

LONG ORVANE_CALL CKivXmlNode::GetChildCount() try {
    Operation op(m_hrLast, u"CKivXmlNode::GetChildCount(void)");
    if (!m_bValid) return op.Invalid(0);
    return op.Finish(m_children.Count(m_pNode), S_OK);
} ORVANE_CATCH_RETURN(0)

HRESULT CKivXmlNode::FindChildAt(LONG lIndex, xmlNodePtr &pChild) {
    if (!m_bValid) return Fail(E_HANDLE, u"CKivXmlNode::GetChildAt(...) Invalid CKivXmlNode");
    // Where traces are not written, the walk itself finds the end: the
    // count, which costs a walk of the whole list to a fresh object, is
    // not made for nothing.
    if (!Trace::IsWritten()) {
        Store(S_OK);
        pChild = m_children.At(m_pNode, lIndex);
        if (pChild) return S_OK;
        return lIndex < 0 ? E_FAIL : E_INVALIDARG;
    }
    // The count comes through the interface, so that its trace shows. Only
    // the upper bound is tested: a negative index goes on to the walk,
    // which never meets it.
    IKivXmlNode *pSelf = this;
    if (lIndex > pSelf->GetChildCount() - 1) return E_INVALIDARG;
    pChild = m_children.At(m_pNode, lIndex);
    if (pChild) return S_OK;
    if (lIndex < 0) return E_FAIL;
    return Fail(E_FAIL, u"CKivXmlNode::GetChildAt(...) FAILED lCount=lIndex but Child=NULL");
}

HRESULT ORVANE_CALL CKivXmlNode::GetChildAt(LONG lIndex, IKivXmlNode **ppNode) try {
    Operation op(m_hrLast, u"CKivXmlNode::GetChildAt(LONG lIndex=%d,IKivXmlNode **ppNode)", lIndex);
    if (!ppNode) return op.Fail(E_POINTER, u"CKivXmlNode::GetChildAt(...) ppNode=NULL");
    *ppNode = nullptr;
    xmlNodePtr pChild = nullptr;
    HRESULT hr = FindChildAt(lIndex, pChild);
    if (FAILED(hr)) return op.Return(hr);
    // The child is looked up again by its path and the object made for
    // what that lookup gives (NULL leaves it invalid).
    return op.Return(HandOut(NewObject<CKivXmlNode>(m_pXMLDoc, GetNode(pChild)), ppNode, u"CKivXmlNode::GetChildAt"));
} ORVANE_CATCH_RETURN(E_OUTOFMEMORY)

HRESULT CKivXmlNode::GetChildAt(LONG lIndex, std::unique_ptr<CKivXmlNode> &pNode) {
    Operation op(m_hrLast, u"CKivXmlNode::GetChildAt(LONG lIndex=%d,CKivXmlNode **ppNode)", lIndex);
    xmlNodePtr pChild = nullptr;
    HRESULT hr = FindChildAt(lIndex, pChild);
    if (FAILED(hr)) return op.Return(hr);
    // Made as it comes: not tested for validity, empty when not allocated.
    pNode = NewObject<CKivXmlNode>(m_pXMLDoc, GetNode(pChild));
    return op.Return(S_OK);
}

HRESULT ORVANE_CALL CKivXmlNode::GetFirstChild(IKivXmlNode **ppNode) try {
    Operation op(m_hrLast, u"CKivXmlNode::GetFirstChild(IKivXmlNode **ppNode)");
    if (!ppNode) return op.Fail(E_POINTER, u"CKivXmlNode::GetFirstChild(...) ppNode=NULL");
    if (!m_bValid) return op.Invalid();
    m_lChildIndex = 1;
    IKivXmlNode *pSelf = this;
    return op.Return(pSelf->GetChildAt(0, ppNode));
} ORVANE_CATCH_RETURN(E_OUTOFMEMORY)

// The cursor moves on before the call, whatever it returns; the end of an
// enumeration shows as E_INVALIDARG and the cursor keeps growing.
HRESULT ORVANE_CALL CKivXmlNode::GetNextChild(IKivXmlNode **ppNode) try {
    Operation op(m_hrLast, u"CKivXmlNode::GetNextChild(IKivXmlNode **ppNode)");
    if (!ppNode) return op.Fail(E_POINTER, u"CKivXmlNode::GetNextChild(...) ppNode=NULL");
    if (!m_bValid) return op.Invalid();
    LONG lIndex = m_lChildIndex++;
    IKivXmlNode *pSelf = this;
    return op.Return(pSelf->GetChildAt(lIndex, ppNode));
} ORVANE_CATCH_RETURN(E_OUTOFMEMORY)

HRESULT ORVANE_CALL CKivXmlNode::RemoveChild(LONG lIndex) try {
    Operation op(m_hrLast, u"CKivXmlNode::RemoveChild(LONG lIndex=%d)", lIndex);
    if (!m_bValid) return op.Invalid();
    std::unique_ptr<CKivXmlNode> pChild;
    HRESULT hr = GetChildAt(lIndex, pChild);
    // Only the child at lIndex is ever freed. The object for it may be
    // missing (not allocated) or invalid (its path cannot be evaluated), or
    // stand for another element when a name given through SetName makes the
    // path designate one ("." designates this very element): the tree is
    // then left as it is.
    if (hr != S_OK || !pChild || !pChild->m_bValid || pChild->m_pNode != m_children.At(m_pNode, lIndex))
        return op.Fail(E_INVALIDARG, u"CKivXmlNode::RemoveChild(...) Child not found");
    bool bCurrent = m_children.IsCurrent(m_pNode);
    xmlNodePtr pPrevious = ElementChildren::Previous(pChild->m_pNode);
    ElementRevision::RemoveChild(m_pNode, pChild->m_pNode);
    if (bCurrent) m_children.Removed(m_pNode, lIndex, pPrevious);
    return op.Return(S_OK);
} ORVANE_CATCH_RETURN(E_OUTOFMEMORY)
