// XPath evaluation over a whole document for hosts: the C exports of
// orvane/KivXPath.h. A result owns libxml2's XPath object; the nodes in it
// belong to the document.
#include <orvane/KivXPath.h>

#include "CKivXml.h"
#include "node/CKivXmlNode.h"
#include "tree/ElementChildren.h"
#include "tree/NamespaceBindings.h"
#include "support/CKivLog.h"
#include "support/ExceptionBoundary.h"
#include "support/Operation.h"
#include "support/QuietLibXmlErrors.h"
#include "support/TextConversion.h"

struct KivXPathResult {
    XPathObjectHandle pObject;
    // The document the expression ran over; KivXPathResultNode and KivXPathResultParent pass it to
    // each node object they make.
    xmlDocPtr pDoc;
    // The last element KivXPathResultParent placed, and its index among its
    // parent's element children: a later element under the same parent
    // counts on from it, so placing every match of a node set in document
    // order walks each parent's children once. The tree does not change
    // while a result lives.
    mutable xmlNodePtr pLastPlaced = nullptr;
    mutable LONG lLastPlacedIndex = 0;
};

namespace {

// Yields NULL for a NULL result, a value that is no node set, a missing set or an index outside
// 0..nodeNr-1 (with three nodes, -1 and 3 both give NULL), so callers can read NULL as "no item at
// that index".
xmlNodePtr NodeAt(const KivXPathResult *pResult, LONG lIndex) {
    if (!pResult || pResult->pObject->type != XPATH_NODESET || !pResult->pObject->nodesetval) return nullptr;
    const xmlNodeSet &set = *pResult->pObject->nodesetval;
    return lIndex >= 0 && lIndex < set.nodeNr ? set.nodeTab[lIndex] : nullptr;
}

// An expression that failed for want of memory is no fault of the host's.
bool RanOutOfMemory(const xmlXPathContext &context) { return context.lastError.code == XML_ERR_NO_MEMORY; }

// The text goes from UTF-8 to UTF-16 before it becomes a BSTR; when allocation fails,
// E_OUTOFMEMORY is logged and NULL goes back to the host.
BSTR MakeString(const xmlChar *pszText) {
    CKivString strText;
    Utf8ToWide(reinterpret_cast<const char *>(pszText), strText);
    BSTR bstr = SysAllocString(strText.GetString());
    if (!bstr) Fail(E_OUTOFMEMORY, u"KivXPathResultString(...) out of memory");
    return bstr;
}

// Under namespace bindings the message adds what is wrong with the
// prefixes the expression uses.
HRESULT CannotEvaluate(const xmlDoc *pDoc, LPCWSTR pstrExpression, const char *pszExpression) {
    // Without bindings, or when the bindings find nothing wrong, the plain message is logged;
    // either way the host gets E_FAIL.
    const NamespaceBindings *pBindings = NamespaceBindings::Of(pDoc);
    const std::string note = pBindings ? pBindings->Diagnose(pszExpression) : std::string();
    if (note.empty())
        return Fail(E_FAIL, u"KivXmlEvaluate(...) XPath Expression %s cannot be evaluated", pstrExpression);
    CKivString strNote;
    Utf8ToWide(note.c_str(), strNote);
    return Fail(E_FAIL, u"KivXmlEvaluate(...) XPath Expression %s cannot be evaluated: %s", pstrExpression,
                strNote.GetString());
}

}  // namespace

// *ppResult is cleared before the other checks, so it is NULL after every failure. A result exists
// only once compiling and evaluating have both succeeded, and the host frees it with
// KivXPathResultFree.
extern "C" ORVANE_API HRESULT KivXmlEvaluate(IKivXml *pXml, LPCWSTR pstrExpression, KivXPathResult **ppResult) try {
    if (!ppResult) return Fail(E_POINTER, u"KivXmlEvaluate(...) ppResult=NULL");
    *ppResult = nullptr;
    if (!pXml) return Fail(E_POINTER, u"KivXmlEvaluate(...) pXml=NULL");
    if (!pstrExpression) return Fail(E_POINTER, u"KivXmlEvaluate(...) pstrExpression=NULL");
    xmlDocPtr pDoc = static_cast<CKivXml *>(pXml)->OpenDocument();
    if (!pDoc) return Fail(E_HANDLE, u"KivXmlEvaluate(...) m_bOpen=FALSE No document open ?");
    Utf8Buffer expression(pstrExpression);
    XPathContextHandle context = NewBoundXPathContext(pDoc);
    if (!expression || !context) return Operation::OutOfMemory(u"KivXmlEvaluate");
    // The bound text is what libxml2 compiles, while the messages quote the host's own expression
    // and the diagnosis reads its unbound UTF-8 form.
    const std::string strBound = BoundExpression(pDoc, expression.get());
    QuietLibXmlErrors quiet;
    // Compiling first tells a syntax error from an expression that is
    // well-formed but cannot be evaluated over this document.
    std::unique_ptr<xmlXPathCompExpr, decltype(&xmlXPathFreeCompExpr)> compiled(
        xmlXPathCtxtCompile(context.get(), reinterpret_cast<const xmlChar *>(strBound.c_str())), &xmlXPathFreeCompExpr);
    // Memory is checked first so that a failed allocation is not reported to the host as an
    // invalid expression.
    if (!compiled && RanOutOfMemory(*context)) return Operation::OutOfMemory(u"KivXmlEvaluate");
    if (!compiled)
        return Fail(E_INVALIDARG, u"KivXmlEvaluate(...) Invalid XPath Expression %s", pstrExpression);
    XPathObjectHandle object(xmlXPathCompiledEval(compiled.get(), context.get()));
    if (!object && RanOutOfMemory(*context)) return Operation::OutOfMemory(u"KivXmlEvaluate");
    if (!object) return CannotEvaluate(pDoc, pstrExpression, expression.get());
    *ppResult = new KivXPathResult{std::move(object), pDoc};
    return S_OK;
} catch (const std::exception &) {
    return Operation::OutOfMemory(u"KivXmlEvaluate");
}

// Deleting NULL does nothing, so freeing a result that was never made is harmless.
extern "C" ORVANE_API void KivXPathResultFree(KivXPathResult *pResult) { delete pResult; }

// NULL gives 0. Every type other than boolean, number and string is reported as nodes, and
// KivXPathResultCount returns 0 for those that hold no node set.
extern "C" ORVANE_API LONG KivXPathResultKind(const KivXPathResult *pResult) {
    if (!pResult) return 0;
    switch (pResult->pObject->type) {
        case XPATH_BOOLEAN: return KIV_XPATH_BOOLEAN;
        case XPATH_NUMBER: return KIV_XPATH_NUMBER;
        case XPATH_STRING: return KIV_XPATH_STRING;
        default: return KIV_XPATH_NODES;
    }
}

extern "C" ORVANE_API LONG KivXPathResultCount(const KivXPathResult *pResult) {
    if (!pResult || pResult->pObject->type != XPATH_NODESET || !pResult->pObject->nodesetval) return 0;
    return pResult->pObject->nodesetval->nodeNr;
}

// 0 means no node at lIndex. CDATA counts as text, and comments, processing instructions and
// namespace nodes fall under KIV_XPATH_OTHER.
extern "C" ORVANE_API LONG KivXPathResultNodeType(const KivXPathResult *pResult, LONG lIndex) {
    const xmlNodePtr pNode = NodeAt(pResult, lIndex);
    if (!pNode) return 0;
    switch (pNode->type) {
        case XML_ELEMENT_NODE: return KIV_XPATH_ELEMENT;
        case XML_ATTRIBUTE_NODE: return KIV_XPATH_ATTRIBUTE;
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE: return KIV_XPATH_TEXT;
        default: return KIV_XPATH_OTHER;
    }
}

// For a node set, lIndex picks a node and its string value is returned. A boolean, number or
// string has only index 0, which gives its XPath string form (the number 3 gives "3"). Any other
// index yields E_INVALIDARG and NULL.
extern "C" ORVANE_API BSTR KivXPathResultString(const KivXPathResult *pResult, LONG lIndex) try {
    if (!pResult) {
        Fail(E_POINTER, u"KivXPathResultString(...) pResult=NULL");
        return nullptr;
    }
    XmlText text;
    if (KivXPathResultKind(pResult) == KIV_XPATH_NODES) {
        const xmlNodePtr pNode = NodeAt(pResult, lIndex);
        if (pNode) text.reset(xmlXPathCastNodeToString(pNode));
    } else if (lIndex == 0) {
        text.reset(xmlXPathCastToString(pResult->pObject.get()));
    }
    if (!text) {
        Fail(E_INVALIDARG, u"KivXPathResultString(...) No item at lIndex=%d", lIndex);
        return nullptr;
    }
    return MakeString(text.get());
} catch (const std::exception &) {
    Operation::OutOfMemory(u"KivXPathResultString");
    return nullptr;
}

extern "C" ORVANE_API HRESULT KivXPathResultNode(const KivXPathResult *pResult, LONG lIndex,
                                                 IKivXmlNode **ppNode) try {
    if (!ppNode) return Fail(E_POINTER, u"KivXPathResultNode(...) ppNode=NULL");
    *ppNode = nullptr;
    if (!pResult) return Fail(E_POINTER, u"KivXPathResultNode(...) pResult=NULL");
    // An index out of range also fails here, because KivXPathResultNodeType returns 0 when there
    // is no node.
    if (KivXPathResultNodeType(pResult, lIndex) != KIV_XPATH_ELEMENT)
        return Fail(E_INVALIDARG, u"KivXPathResultNode(...) No element at lIndex=%d", lIndex);
    // The node constructor finds the element again by its own node path; when that fails, the
    // object is invalid and HandOut returns E_FAIL.
    return CKivXmlNode::HandOut(NewObject<CKivXmlNode>(pResult->pDoc, NodeAt(pResult, lIndex)), ppNode,
                                u"KivXPathResultNode");
} catch (const std::exception &) {
    return Operation::OutOfMemory(u"KivXPathResultNode");
}

extern "C" ORVANE_API HRESULT KivXPathResultParent(const KivXPathResult *pResult, LONG lIndex, IKivXmlNode **ppParent,
                                                   LONG *plChildIndex) try {
    if (!ppParent) return Fail(E_POINTER, u"KivXPathResultParent(...) ppParent=NULL");
    if (!plChildIndex) return Fail(E_POINTER, u"KivXPathResultParent(...) plChildIndex=NULL");
    *ppParent = nullptr;
    *plChildIndex = -1;
    if (!pResult) return Fail(E_POINTER, u"KivXPathResultParent(...) pResult=NULL");
    const xmlNodePtr pElement =
        KivXPathResultNodeType(pResult, lIndex) == KIV_XPATH_ELEMENT ? NodeAt(pResult, lIndex) : nullptr;
    // The root element is rejected, because its parent is the document node.
    if (!pElement || !pElement->parent || pElement->parent->type != XML_ELEMENT_NODE)
        return Fail(E_INVALIDARG, u"KivXPathResultParent(...) No element below the root at lIndex=%d", lIndex);
    // The loop counts the preceding element siblings, and stops early at the last placed one,
    // adding its index plus one. If the last placed element had index 4 and one element lies
    // between it and pElement, the count is 1 + 4 + 1 = 6.
    LONG lChildIndex = 0;
    for (xmlNodePtr pSibling = ElementChildren::Previous(pElement); pSibling;
         pSibling = ElementChildren::Previous(pSibling)) {
        if (pSibling == pResult->pLastPlaced) {
            lChildIndex += pResult->lLastPlacedIndex + 1;
            break;
        }
        ++lChildIndex;
    }
    // The position is remembered even when the parent object cannot be made, because the index is
    // right either way.
    pResult->pLastPlaced = pElement;
    pResult->lLastPlacedIndex = lChildIndex;
    const HRESULT hr = CKivXmlNode::HandOut(NewObject<CKivXmlNode>(pResult->pDoc, pElement->parent), ppParent,
                                            u"KivXPathResultParent");
    // On failure *plChildIndex stays -1.
    if (SUCCEEDED(hr)) *plChildIndex = lChildIndex;
    return hr;
} catch (const std::exception &) {
    return Operation::OutOfMemory(u"KivXPathResultParent");
}
