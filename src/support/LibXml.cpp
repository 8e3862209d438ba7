/*
 * Runs libxml2 parsing, serialisation and XPath without printing anything. Parser and XPath
 * contexts get their error callbacks replaced by a no-op or cleared, and serialisation runs under
 * a QuietLibXmlErrors scope. In-memory parses go through a silenced parser context and then the
 * entity-expansion bound. UTF-8 text goes through XmlPushParser and is parsed again, ignoring the
 * declaration, when its declared encoding is not UTF-8.
 */
#include "LibXml.h"

#include <climits>

#include "EntityExpansion.h"
#include "QuietLibXmlErrors.h"
#include "XmlPushParser.h"

namespace {

// Structured error callback that discards every error; it is installed on silenced parser contexts
// and on XPath contexts.
void IgnoreError(void *, xmlErrorPtr) {}

bool IsUtf8Name(const char *pszName) {
    return xmlStrcasecmp(reinterpret_cast<const xmlChar *>(pszName), BAD_CAST "UTF-8") == 0 ||
           xmlStrcasecmp(reinterpret_cast<const xmlChar *>(pszName), BAD_CAST "UTF8") == 0;
}

// Yields null when the push parser refuses the bytes; otherwise it yields whatever Finish builds.
// The memory budget and extra options go to the parser unchanged.
XmlDocHandle ParsePushed(const char *pBytes, size_t nSize, size_t nBudget, int iExtraOptions) {
    XmlPushParser parser(nBudget, iExtraOptions);
    if (!parser.Accept(reinterpret_cast<const BYTE *>(pBytes), nSize)) return nullptr;
    return parser.Finish();
}

}  // namespace

void InitLibXml() {
    // A function-local static is initialised once, even when several threads make the first call
    // together, so xmlInitParser runs once per process.
    static const bool bInitialised = [] {
        xmlInitParser();
        return true;
    }();
    (void)bInitialised;
}

ParserContextHandle NewParserContext() {
    ParserContextHandle context(xmlNewParserCtxt());
    if (context) SilenceParser(context.get());
    return context;
}

void SilenceParser(xmlParserCtxt *pContext) {
    // Parser errors go to the structured handler of a SAX2 context; without
    // one, some of them reach libxml2's generic handler, which prints.
    pContext->sax->serror = IgnoreError;
    pContext->sax->warning = nullptr;
    pContext->sax->error = nullptr;
    pContext->vctxt.error = nullptr;
    pContext->vctxt.warning = nullptr;
}

XmlDocHandle ParseXmlMemory(const char *pBytes, size_t nSize, const char *pszEncoding, int iExtraOptions) {
    // xmlCtxtReadMemory takes an int length, so a larger input is refused rather than truncated.
    if (!pBytes || nSize > static_cast<size_t>(INT_MAX)) return nullptr;
    ParserContextHandle context = NewParserContext();
    if (!context) return nullptr;
    XmlDocHandle doc(
        xmlCtxtReadMemory(context.get(), pBytes, static_cast<int>(nSize), nullptr, pszEncoding, kParseOptions | iExtraOptions));
    // The tree is freed when EntityExpansion::IsBounded rejects it for an input of nSize bytes.
    if (!EntityExpansion::IsBounded(doc.get(), nSize)) doc.reset();
    return doc;
}

XmlDocHandle ParseUtf8Text(const char *pBytes, size_t nSize, size_t nBudget) {
    XmlDocHandle doc = ParsePushed(pBytes, nSize, nBudget, 0);
    // Kept when nothing is declared or the declared name is UTF-8 or UTF8, in any case. A
    // declaration such as "ISO-8859-1", or a failed first parse, leads to a second parse with
    // XML_PARSE_IGNORE_ENC.
    if (doc && (!doc->encoding || IsUtf8Name(reinterpret_cast<const char *>(doc->encoding)))) return doc;
    return ParsePushed(pBytes, nSize, nBudget, XML_PARSE_IGNORE_ENC);
}

XmlText SerialiseDocument(xmlDoc *pDoc, int &nSize) {
    QuietLibXmlErrors quiet;
    xmlChar *pBytes = nullptr;
    nSize = 0;
    xmlDocDumpFormatMemory(pDoc, &pBytes, &nSize, 0);
    // The dump is owned before the error check, so it is also freed when it is dropped.
    XmlText bytes(pBytes);
    if (quiet.SawError()) bytes.reset();
    return bytes;
}

XPathContextHandle NewXPathContext(xmlDoc *pDoc) {
    XPathContextHandle context(xmlXPathNewContext(pDoc));
    // Errors raised through this context go to the no-op callback instead of being printed.
    if (context) context->error = IgnoreError;
    return context;
}
