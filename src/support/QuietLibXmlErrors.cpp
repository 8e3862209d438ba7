#include "QuietLibXmlErrors.h"

#include <libxml/globals.h>

namespace {

void IgnoreStructuredError(void *, xmlErrorPtr) {}

}  // namespace

QuietLibXmlErrors::QuietLibXmlErrors()
    : m_pStructured(xmlStructuredError), m_pStructuredContext(xmlStructuredErrorContext) {
    xmlSetStructuredErrorFunc(nullptr, IgnoreStructuredError);
}

QuietLibXmlErrors::~QuietLibXmlErrors() {
    xmlSetStructuredErrorFunc(m_pStructuredContext, m_pStructured);
}
