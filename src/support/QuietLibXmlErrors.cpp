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

void QuietLibXmlErrors::DropStructured(void *pContext, xmlErrorPtr pError) {
    if (pError && pError->level >= XML_ERR_ERROR) static_cast<QuietLibXmlErrors *>(pContext)->m_bSawError = true;
}

void QuietLibXmlErrors::DropGeneric(void *pContext, const char *, ...) {
    static_cast<QuietLibXmlErrors *>(pContext)->m_bSawError = true;
}
