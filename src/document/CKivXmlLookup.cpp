// Node objects from the document: the root element, or an element by XPath.
#include "CKivXml.h"
#include "node/CKivXmlNode.h"
#include "support/CKivLog.h"
#include "support/ExceptionBoundary.h"
#include "support/Operation.h"

HRESULT ORVANE_CALL CKivXml::GetRootNode(IKivXmlNode **ppNode) try {
    Operation op(m_reason, u"CKivXml::GetRootNode(IKivXmlNode **ppNode)");
    if (!ppNode) return op.Fail(E_POINTER, u"CKivXml::GetRootNode(...) ppNode=NULL");
    if (!m_bOpen) return op.Fail(E_HANDLE, u"CKivXml::GetRootNode(...) m_bOpen=FALSE No document open ?");
    return op.Return(CKivXmlNode::HandOut(NewObject<CKivXmlNode>(m_pXMLDoc.get()), ppNode, u"CKivXml::GetRootNode"));
} ORVANE_CATCH_RETURN(E_OUTOFMEMORY)

// Only the backslash is refused here, before anything else about the
// document; what else the path holds is for the XPath engine to judge.
HRESULT ORVANE_CALL CKivXml::GetNode(LPCWSTR pstrNodePath, IKivXmlNode **ppNode) try {
    Operation op(m_reason, u"CKivXml::GetNode(LPCWSTR pstrNodePath = %s, IKivXmlNode **ppNode)", pstrNodePath);
    if (!ppNode) return op.Fail(E_POINTER, u"CKivXml::GetNode(...) ppNode=NULL");
    if (!pstrNodePath) return op.Fail(E_POINTER, u"CKivXml::GetNode(...) pstrNodePath=NULL");
    if (CKivString(pstrNodePath).Find(u"\\") >= 0)
        return op.Fail(E_INVALIDARG, u"CKivXml::GetNode(...) Invalid XPath Expression");
    if (!m_bOpen) return op.Fail(E_HANDLE, u"CKivXml::GetNode(...) m_bOpen=FALSE No document open ?");
    return op.Return(CKivXmlNode::HandOut(NewObject<CKivXmlNode>(m_pXMLDoc.get(), pstrNodePath), ppNode, u"CKivXml::GetNode"));
} ORVANE_CATCH_RETURN(E_OUTOFMEMORY)
