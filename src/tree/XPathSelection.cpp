#include "XPathSelection.h"

#include "NamespaceBindings.h"
#include "support/QuietLibXmlErrors.h"

// libxml2's XPath module is initialised once for the process by InitLibXml
// (xmlInitParser), before any document exists; it is not initialised again
// for each evaluation.
XPathSelection::XPathSelection(xmlDoc *pDoc, const char *pszExpression) {
    XPathContextHandle context = NewBoundXPathContext(pDoc);
    if (!context) return;
    // The error goes to the quiet handler, which keeps libxml2's words for
    // it, rather than to the context's, which gets only its number.
    QuietLibXmlErrors quiet;
    context->error = nullptr;
    m_pResult.reset(xmlXPathEvalExpression(reinterpret_cast<const xmlChar *>(pszExpression), context.get()));
    if (!m_pResult) {
        quiet.NoteFirstError("the path is no XPath libxml2 can evaluate: ");
        m_status = kNoResult;
    } else if (m_pResult->type != XPATH_NODESET || !m_pResult->nodesetval) {
        m_status = kNotNodeSet;
    } else {
        m_status = kNodeSet;
    }
}

xmlNode *XPathSelection::FirstElement() const {
    xmlNode *pFirst = nullptr;
    ForEachElement([&](xmlNode *pElement) {
        pFirst = pElement;
        return false;
    });
    return pFirst;
}

xmlNode *XPathSelection::LastElement() const {
    xmlNode *pLast = nullptr;
    ForEachElement([&](xmlNode *pElement) {
        pLast = pElement;
        return true;
    });
    return pLast;
}
