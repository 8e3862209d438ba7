// XPath over a whole document, for hosts that need more than the first
// element GetNode gives: every node an expression selects (elements,
// attributes, text), and the number, string and boolean results of
// expressions such as count(//item).
//
//  - An expression is evaluated from the document node and knows no
//    namespace prefixes, as GetNode's paths are, unless the document
//    object's namespace settings give it bindings (KivXml.h).
//  - A result points into the document's tree: free it with
//    KivXPathResultFree (KivOwnedXPathResult in KivOwned.h does) before
//    the document is changed, loaded again, closed or released. Node objects made from a result (KivXPathResultNode)
//    are ordinary node objects and outlive it.
//  - Strings returned are BSTRs, freed with SysFreeString. Failures are
//    reported through the log, as the interfaces' are.
#ifndef ORVANE_KIVXPATH_H
#define ORVANE_KIVXPATH_H

#include "KivXml.h"

typedef struct KivXPathResult KivXPathResult;

// What an expression gave (KivXPathResultKind).
enum KivXPathKind { KIV_XPATH_NODES = 1, KIV_XPATH_BOOLEAN = 2, KIV_XPATH_NUMBER = 3, KIV_XPATH_STRING = 4 };

// What one selected node is (KivXPathResultNodeType). Text covers CDATA;
// other covers comments, processing instructions, the document node and
// namespace nodes.
enum KivXPathNodeType {
    KIV_XPATH_ELEMENT = 1,
    KIV_XPATH_ATTRIBUTE = 2,
    KIV_XPATH_TEXT = 3,
    KIV_XPATH_OTHER = 4
};

ORVANE_BEGIN_C_EXPORTS
// Evaluates pstrExpression (XPath 1.0) over the document open in pXml.
// S_OK with a new result in *ppResult; otherwise *ppResult is NULL and the
// result is E_POINTER (a NULL argument), E_HANDLE (no document open),
// E_INVALIDARG (the expression is not XPath: a syntax error), E_FAIL (it
// cannot be evaluated: an unknown function or namespace prefix, or
// arguments of the wrong type) or E_OUTOFMEMORY.
ORVANE_API HRESULT KivXmlEvaluate(IKivXml *pXml, LPCWSTR pstrExpression, KivXPathResult **ppResult);
// Frees a result; NULL is allowed.
ORVANE_API void KivXPathResultFree(KivXPathResult *pResult);
// A KivXPathKind, or 0 for NULL.
ORVANE_API LONG KivXPathResultKind(const KivXPathResult *pResult);
// The number of nodes a KIV_XPATH_NODES result selects, in document order;
// 0 for the other kinds and for NULL.
ORVANE_API LONG KivXPathResultCount(const KivXPathResult *pResult);
// The KivXPathNodeType of the node at lIndex, or 0 when there is none.
ORVANE_API LONG KivXPathResultNodeType(const KivXPathResult *pResult, LONG lIndex);
// The XPath string value of the node at lIndex (an attribute's value, a
// text's text, all the text inside an element), or, for the other kinds,
// the result itself as XPath's string() writes it ("3", "0.5", "NaN",
// "true") at index 0. NULL for a NULL result, when there is no such item
// or when memory runs out.
ORVANE_API BSTR KivXPathResultString(const KivXPathResult *pResult, LONG lIndex);
// The element at lIndex as a node object, owned by the caller; *ppNode is
// NULL on failure. E_POINTER for a NULL argument, E_INVALIDARG when the
// node there is no element or lIndex is out of range, E_FAIL when the
// element has no node object (node objects find their element by its path,
// and without namespace bindings, see KivXmlSetSelectionNamespaces, the
// path of an element whose name has a namespace prefix cannot be
// evaluated), E_OUTOFMEMORY.
ORVANE_API HRESULT KivXPathResultNode(const KivXPathResult *pResult, LONG lIndex, IKivXmlNode **ppNode);
// Where the element at lIndex sits: its parent element as a node object,
// owned by the caller, and its index among that parent's element children,
// as GetChildAt and RemoveChild count them. Given both pointers, a
// failure leaves NULL and -1 in them. E_POINTER for a NULL argument,
// E_INVALIDARG when the node there is no element or is the root element,
// E_FAIL when the parent has no node object (see KivXPathResultNode),
// E_OUTOFMEMORY.
ORVANE_API HRESULT KivXPathResultParent(const KivXPathResult *pResult, LONG lIndex, IKivXmlNode **ppParent,
                                        LONG *plChildIndex);
ORVANE_END_C_EXPORTS

#endif
