#include "XmlPushParser.h"

#include <cstring>
#include <utility>

#include <libxml/SAX2.h>
#include <libxml/parserInternals.h>

#include "support/EntityExpansion.h"
#include "support/XmlCharacters.h"

namespace {

// libxml2 copies each chunk into its own input buffer: small chunks keep
// that copy small.
constexpr size_t kChunk = 64 * 1024;

// Builds each element as libxml2 does, unless it breaks the attribute or
// namespace bound; then the parse stops there.
void StartElement(void *pContext, const xmlChar *pszLocalName, const xmlChar *pszPrefix, const xmlChar *pszUri,
                  int nNamespaces, const xmlChar **ppNamespaces, int nAttributes, int nDefaulted,
                  const xmlChar **ppAttributes) {
    auto *pParser = static_cast<xmlParserCtxt *>(pContext);
    if (static_cast<size_t>(nNamespaces) + static_cast<size_t>(nAttributes) > XmlPushParser::kMaxAttributes ||
        static_cast<size_t>(pParser->nsNr / 2) > XmlPushParser::kMaxAttributes) {
        xmlStopParser(pParser);
        return;
    }
    xmlSAX2StartElementNs(pContext, pszLocalName, pszPrefix, pszUri, nNamespaces, ppNamespaces, nAttributes,
                          nDefaulted, ppAttributes);
}

// libxml2's push parser checks a CDATA section's bytes only for the shape of
// UTF-8, so an overlong form or a character XML cannot carry gets into the
// tree, where its pull parser refuses the same document and the next save
// would write bytes no parser reads back. Such a section stops the parse.
//
// It also leaves a section's line ends as they are; XML reads every CR LF
// pair and every lone CR as one LF, and so do the other routes into the
// tree. A long section arrives in several blocks, each followed in the
// parser's input by the rest of the section or by "]]>": a CR that ends a
// block is half of a pair when that next byte is an LF.
void CDataBlock(void *pContext, const xmlChar *pValue, int nLength) {
    auto *pParser = static_cast<xmlParserCtxt *>(pContext);
    const size_t nBytes = static_cast<size_t>(nLength);
    if (!IsXmlTextUtf8(pValue, nBytes)) {
        xmlStopParser(pParser);
        return;
    }
    if (!std::memchr(pValue, '\r', nBytes)) {
        xmlSAX2CDataBlock(pContext, pValue, nLength);
        return;
    }
    const xmlParserInput *pInput = pParser->input;
    const bool bLfFollows = pInput && pValue >= pInput->base && pValue + nBytes < pInput->end && pValue[nBytes] == '\n';
    // Passed on in pieces, which libxml2 joins into one section.
    xmlChar abPiece[4096];
    size_t nPiece = 0;
    for (size_t i = 0; i < nBytes; ++i) {
        if (pValue[i] == '\r') {
            const bool bPair = i + 1 < nBytes ? pValue[i + 1] == '\n' : bLfFollows;
            if (bPair) continue;
        }
        abPiece[nPiece++] = pValue[i] == '\r' ? '\n' : pValue[i];
        if (nPiece == sizeof abPiece) {
            xmlSAX2CDataBlock(pContext, abPiece, static_cast<int>(nPiece));
            nPiece = 0;
        }
    }
    if (nPiece > 0) xmlSAX2CDataBlock(pContext, abPiece, static_cast<int>(nPiece));
}

}  // namespace

size_t XmlPushParser::PendingStartTag::Count(const xmlParserInput &input) {
    if (input.line != m_iLine || input.col != m_iColumn) {
        *this = PendingStartTag();
        m_iLine = input.line;
        m_iColumn = input.col;
    }
    const xmlChar *pNext = input.cur + m_nScanned;
    for (; pNext < input.end && (m_quote || *pNext != '>'); ++pNext) {
        if (m_quote) {
            if (*pNext == m_quote) m_quote = 0;
        } else if (*pNext == '"' || *pNext == '\'') {
            m_quote = *pNext;
        } else if (*pNext == '=') {
            ++m_nAttributes;
        }
    }
    m_nScanned = static_cast<size_t>(pNext - input.cur);
    return m_nAttributes;
}

XmlPushParser::XmlPushParser(int iExtraOptions)
    : m_context(xmlCreatePushParserCtxt(nullptr, nullptr, nullptr, 0, nullptr)) {
    if (!m_context) return;
    SilenceParser(m_context.get());
    m_context->sax->startElementNs = StartElement;
    m_context->sax->cdataBlock = CDataBlock;
    xmlCtxtUseOptions(m_context.get(), kParseOptions | iExtraOptions);
}

// The context does not own the tree it builds: a tree that was never handed
// out goes here.
XmlPushParser::~XmlPushParser() {
    if (m_context) XmlDocHandle unclaimed(std::exchange(m_context->myDoc, nullptr));
}

bool XmlPushParser::Accept(const BYTE *pBytes, size_t nCount) {
    while (nCount > 0 && IsWhole() && WithinBounds()) {
        const size_t nChunk = nCount < kChunk ? nCount : kChunk;
        xmlParseChunk(m_context.get(), reinterpret_cast<const char *>(pBytes), static_cast<int>(nChunk), 0);
        m_nBytes += nChunk;
        pBytes += nChunk;
        nCount -= nChunk;
    }
    return IsWhole() && WithinBounds();
}

XmlDocHandle XmlPushParser::Finish() {
    if (!m_context) return nullptr;
    const bool bParsed = IsWhole() && WithinBounds();
    if (bParsed) xmlParseChunk(m_context.get(), nullptr, 0, 1);
    XmlDocHandle doc(m_context->myDoc);
    m_context->myDoc = nullptr;
    if (!bParsed || !IsWhole() || !EntityExpansion::IsBounded(doc.get(), m_nBytes)) doc.reset();
    return doc;
}

// The result of xmlParseChunk is the last error's number, which a namespace
// error sets in a document that loads: what counts is the parser's state.
// A parser that halted (an input it cannot decode, an allocation that
// failed, a limit reached, the attribute bound) has its callbacks disabled;
// errors raised outside the parser show on the quiet handler.
bool XmlPushParser::IsWhole() {
    if (!m_context || !m_context->wellFormed || m_context->disableSAX || m_context->errNo == XML_ERR_NO_MEMORY ||
        m_quiet.SawError())
        return false;
    const xmlParserInput *pInput = m_context->input;
    return !pInput || !pInput->buf || pInput->buf->error == 0;
}

// A start tag is counted before the chunk that would complete it is parsed.
bool XmlPushParser::WithinBounds() {
    if (m_context->instate != XML_PARSER_START_TAG || !m_context->input) return true;
    return m_pendingTag.Count(*m_context->input) <= kMaxAttributes;
}
