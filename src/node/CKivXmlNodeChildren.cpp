// Child elements of a node: counting, reaching by position, enumerating,
// adding and removing. Only element children count; text, CDATA, comments
// and processing instructions take no index.
#include <memory>

#include "CKivXmlNode.h"
#include "ElementRevision.h"
#include "support/CKivLog.h"
#include "support/ExceptionBoundary.h"
#include "support/QuietLibXmlErrors.h"
#include "support/Trace.h"
#include "text/TextConversion.h"
#include "text/XmlCharacters.h"

HRESULT ORVANE_CALL CKivXmlNode::AddChild(LPCWSTR pstrName, IKivXmlNode **ppNode) try {
    Trace trace(u"CKivXmlNode::AddChild(LPCWSTR pstrName = %s, IKivXmlNode **ppNode)", pstrName);
    if (!ppNode) return trace.Exit(Store(Fail(E_POINTER, u"CKivXmlNode::AddChild(...) ppNode=NULL")));
    *ppNode = nullptr;
    if (!m_bValid) return trace.Exit(Store(Fail(E_HANDLE, u"CKivXmlNode::AddChild(...) Invalid CKivXmlNode")));
    if (!pstrName) return trace.Exit(Store(Fail(E_POINTER, u"CKivXmlNode::AddChild pstrName=NULL")));
    if (!IsXmlName(pstrName))
        return trace.Exit(Store(Fail(E_INVALIDARG, u"CKivXmlNode::AddChild(...) Invalid name %s", pstrName)));
    Utf8Buffer name(pstrName);
    if (!name)
        return trace.Exit(Store(Fail(E_OUTOFMEMORY, u"CKivXmlNode::AddChild pstrName too large, out of memory")));
    // The name is taken as it is: no namespace, a colon stays part of it.
    QuietLibXmlErrors quiet;
    XmlNodeHandle pNew(xmlNewNode(nullptr, reinterpret_cast<const xmlChar *>(name.get())));
    bool bCurrent = m_children.IsCurrent(m_pNode);
    ElementRevision::Advance(m_pNode);
    if (!pNew || !xmlAddChild(m_pNode, pNew.get()))
        return trace.Exit(Store(Fail(E_FAIL, u"CKivXmlNode::AddChild xmlAddChild FAILED")));
    xmlNodePtr pAdded = pNew.release();
    if (bCurrent) m_children.Appended(m_pNode);
    // The element stays in the tree even when no object can be made for it.
    return trace.Exit(Store(HandOut(NewObject<CKivXmlNode>(m_pXMLDoc, pAdded), ppNode, u"CKivXmlNode::AddChild")));
} catch (const std::exception &) {
    return Store(OutOfMemory(u"CKivXmlNode::AddChild"));
}

LONG ORVANE_CALL CKivXmlNode::GetChildCount() try {
    Trace trace(u"CKivXmlNode::GetChildCount(void)");
    if (!m_bValid) {
        Store(Fail(E_HANDLE, u"CKivXmlNode::GetChildCount(...) Invalid CKivXmlNode"));
        return trace.Exit(0);
    }
    LONG lCount = m_children.Count(m_pNode);
    Store(S_OK);
    return trace.Exit(lCount);
} catch (const std::exception &) {
    Store(OutOfMemory(u"CKivXmlNode::GetChildCount"));
    return 0;
}

HRESULT CKivXmlNode::FindChildAt(LONG lIndex, xmlNodePtr &pChild) {
    if (!m_bValid) return Fail(E_HANDLE, u"CKivXmlNode::GetChildAt(...) Invalid CKivXmlNode");
    // The count comes through the interface. Only the upper bound is
    // tested: a negative index goes on to the walk, which never meets it.
    IKivXmlNode *pSelf = this;
    if (lIndex > pSelf->GetChildCount() - 1) return E_INVALIDARG;
    pChild = m_children.At(m_pNode, lIndex);
    if (pChild) return S_OK;
    if (lIndex < 0) return E_FAIL;
    return Fail(E_FAIL, u"CKivXmlNode::GetChildAt(...) FAILED lCount=lIndex but Child=NULL");
}

HRESULT ORVANE_CALL CKivXmlNode::GetChildAt(LONG lIndex, IKivXmlNode **ppNode) try {
    Trace trace(u"CKivXmlNode::GetChildAt(LONG lIndex=%d,IKivXmlNode **ppNode)", lIndex);
    if (!ppNode) return trace.Exit(Store(Fail(E_POINTER, u"CKivXmlNode::GetChildAt(...) ppNode=NULL")));
    *ppNode = nullptr;
    xmlNodePtr pChild = nullptr;
    HRESULT hr = FindChildAt(lIndex, pChild);
    if (FAILED(hr)) return trace.Exit(Store(hr));
    // The child is looked up again by its path and the object made for
    // what that lookup gives (NULL leaves it invalid).
    return trace.Exit(
        Store(HandOut(NewObject<CKivXmlNode>(m_pXMLDoc, GetNode(pChild)), ppNode, u"CKivXmlNode::GetChildAt")));
} catch (const std::exception &) {
    return Store(OutOfMemory(u"CKivXmlNode::GetChildAt"));
}

HRESULT CKivXmlNode::GetChildAt(LONG lIndex, CKivXmlNode **ppNode) {
    Trace trace(u"CKivXmlNode::GetChildAt(LONG lIndex=%d,CKivXmlNode **ppNode)", lIndex);
    *ppNode = nullptr;
    xmlNodePtr pChild = nullptr;
    HRESULT hr = FindChildAt(lIndex, pChild);
    if (FAILED(hr)) return trace.Exit(Store(hr));
    // Handed out as made: not tested for validity, NULL when not allocated.
    *ppNode = NewObject<CKivXmlNode>(m_pXMLDoc, GetNode(pChild));
    return trace.Exit(Store(S_OK));
}

HRESULT ORVANE_CALL CKivXmlNode::GetFirstChild(IKivXmlNode **ppNode) try {
    Trace trace(u"CKivXmlNode::GetFirstChild(IKivXmlNode **ppNode)");
    if (!ppNode) return trace.Exit(Store(Fail(E_POINTER, u"CKivXmlNode::GetFirstChild(...) ppNode=NULL")));
    if (!m_bValid) return trace.Exit(Store(Fail(E_HANDLE, u"CKivXmlNode::GetFirstChild(...) Invalid CKivXmlNode")));
    m_lChildIndex = 1;
    IKivXmlNode *pSelf = this;
    Store(pSelf->GetChildAt(0, ppNode));
    return trace.Exit(m_hrLast);
} catch (const std::exception &) {
    return Store(OutOfMemory(u"CKivXmlNode::GetFirstChild"));
}

// The cursor moves on before the call, whatever it returns; the end of an
// enumeration shows as E_INVALIDARG and the cursor keeps growing.
HRESULT ORVANE_CALL CKivXmlNode::GetNextChild(IKivXmlNode **ppNode) try {
    Trace trace(u"CKivXmlNode::GetNextChild(IKivXmlNode **ppNode)");
    if (!ppNode) return trace.Exit(Store(Fail(E_POINTER, u"CKivXmlNode::GetNextChild(...) ppNode=NULL")));
    if (!m_bValid) return trace.Exit(Store(Fail(E_HANDLE, u"CKivXmlNode::GetNextChild(...) Invalid CKivXmlNode")));
    LONG lIndex = m_lChildIndex++;
    IKivXmlNode *pSelf = this;
    Store(pSelf->GetChildAt(lIndex, ppNode));
    return trace.Exit(m_hrLast);
} catch (const std::exception &) {
    return Store(OutOfMemory(u"CKivXmlNode::GetNextChild"));
}

HRESULT ORVANE_CALL CKivXmlNode::RemoveChild(LONG lIndex) try {
    Trace trace(u"CKivXmlNode::RemoveChild(LONG lIndex=%d)", lIndex);
    if (!m_bValid) return trace.Exit(Store(Fail(E_HANDLE, u"CKivXmlNode::RemoveChild(...) Invalid CKivXmlNode")));
    CKivXmlNode *pFound = nullptr;
    HRESULT hr = GetChildAt(lIndex, &pFound);
    std::unique_ptr<CKivXmlNode> pChild(pFound);
    // Only the child at lIndex is ever freed. The object for it may be
    // missing (not allocated) or invalid (its path cannot be evaluated), or
    // stand for another element when a name given through SetName makes the
    // path designate one ("." designates this very element): the tree is
    // then left as it is.
    if (hr != S_OK || !pChild || !pChild->m_bValid || pChild->m_pNode != m_children.At(m_pNode, lIndex))
        return trace.Exit(Store(Fail(E_INVALIDARG, u"CKivXmlNode::RemoveChild(...) Child not found")));
    bool bCurrent = m_children.IsCurrent(m_pNode);
    xmlNodePtr pPrevious = ElementChildren::Previous(pChild->m_pNode);
    ElementRevision::Advance(m_pNode);
    xmlUnlinkNode(pChild->m_pNode);
    xmlFreeNode(pChild->m_pNode);
    if (bCurrent) m_children.Removed(m_pNode, lIndex, pPrevious);
    IKivXmlNode *pRemoved = pChild.release();
    pRemoved->Release();
    return trace.Exit(Store(S_OK));
} catch (const std::exception &) {
    return Store(OutOfMemory(u"CKivXmlNode::RemoveChild"));
}
