#include "QuietLibXmlErrors.h"

#include <cstdarg>
#include <cstdio>
#include <new>

#include <libxml/globals.h>

#include "FailureReason.h"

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
    if (!pError || pError->level < XML_ERR_ERROR || IsRefusedDeclaration(*pError)) return;
    auto *pQuiet = static_cast<QuietLibXmlErrors *>(pContext);
    pQuiet->m_bSawError = true;
    if (!pQuiet->m_strFirst.empty() || !pError->message) return;
    // An XPath error has no place in a document.
    const bool bXPath = pError->domain == XML_FROM_XPATH;
    pQuiet->Keep(pError->message, bXPath ? 0 : pError->line, bXPath ? 0 : pError->int2);
}

void QuietLibXmlErrors::DropGeneric(void *pContext, const char *pszFormat, ...) {
    auto *pQuiet = static_cast<QuietLibXmlErrors *>(pContext);
    pQuiet->m_bSawError = true;
    if (!pQuiet->m_strFirst.empty() || !pszFormat) return;
    char text[256];
    va_list args;
    va_start(args, pszFormat);
    std::vsnprintf(text, sizeof text, pszFormat, args);
    va_end(args);
    pQuiet->Keep(text, 0, 0);
}

void QuietLibXmlErrors::Keep(const char *pszMessage, int iLine, int iColumn) noexcept try {
    m_strFirst = pszMessage;
    m_iLine = iLine;
    m_iColumn = iColumn;
} catch (const std::bad_alloc &) {
}

void QuietLibXmlErrors::NoteFirstError(const char *pszBefore) const try {
    if (m_strFirst.empty()) return;
    const std::string strReason = std::string(pszBefore ? pszBefore : "") + m_strFirst;
    FailureReason::NoteUtf8At(m_iLine, m_iColumn, strReason.c_str());
} catch (const std::bad_alloc &) {
}
