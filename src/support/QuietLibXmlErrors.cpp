#include "QuietLibXmlErrors.h"

#include <libxml/globals.h>

QuietLibXmlErrors::QuietLibXmlErrors()
    : m_pStructured(xmlStructuredError),
      m_pStructuredContext(xmlStructuredErrorContext),
      m_pGeneric(xmlGenericError),
      m_pGenericContext(xmlGenericErrorContext) {
    xmlSetStructuredErrorFunc(this, KeepStructured);
    xmlSetGenericErrorFunc(this, KeepGeneric);
}

QuietLibXmlErrors::~QuietLibXmlErrors() {
    xmlSetGenericErrorFunc(m_pGenericContext, m_pGeneric);
    xmlSetStructuredErrorFunc(m_pStructuredContext, m_pStructured);
}

void QuietLibXmlErrors::KeepStructured(void *pContext, xmlErrorPtr pError) {
    if (pError && pError->level >= XML_ERR_ERROR) static_cast<QuietLibXmlErrors *>(pContext)->m_bSawError = true;
}

void QuietLibXmlErrors::KeepGeneric(void *pContext, const char *, ...) {
    static_cast<QuietLibXmlErrors *>(pContext)->m_bSawError = true;
}
