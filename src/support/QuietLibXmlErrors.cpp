#include "QuietLibXmlErrors.h"

#include <libxml/globals.h>

QuietLibXmlErrors::QuietLibXmlErrors()
    : m_pStructured(xmlStructuredError),
      m_pStructuredContext(xmlStructuredErrorContext),
      m_pGeneric(xmlGenericError),
      m_pGenericContext(xmlGenericErrorContext) {
    xmlSetStructuredErrorFunc(this, DropStructured);
    xmlSetGenericErrorFunc(this, DropGeneric);
}

QuietLibXmlErrors::~QuietLibXmlErrors() {
    xmlSetGenericErrorFunc(m_pGenericContext, m_pGeneric);
    xmlSetStructuredErrorFunc(m_pStructuredContext, m_pStructured);
}

namespace {

// Declarations that libxml2 refuses while it reads a document type, keeping
// the earlier one and going on, as XML lets a processor do: a predefined
// entity declared again other than as itself (libxml2 keeps the predefined
// one), and a notation declared twice (libxml2 keeps the first). libxml2
// reports them with no parser context, so they reach the thread's handler,
// yet nothing of the input is lost.
bool IsRefusedDeclaration(const xmlError &error) {
    return (error.domain == XML_FROM_TREE && error.code == XML_ERR_ENTITY_PROCESSING) ||
           (error.domain == XML_FROM_VALID && error.code == XML_DTD_NOTATION_REDEFINED);
}

}  // namespace

void QuietLibXmlErrors::DropStructured(void *pContext, xmlErrorPtr pError) {
    if (pError && pError->level >= XML_ERR_ERROR && !IsRefusedDeclaration(*pError))
        static_cast<QuietLibXmlErrors *>(pContext)->m_bSawError = true;
}

void QuietLibXmlErrors::DropGeneric(void *pContext, const char *, ...) {
    static_cast<QuietLibXmlErrors *>(pContext)->m_bSawError = true;
}
