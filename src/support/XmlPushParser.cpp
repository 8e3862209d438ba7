#include "XmlPushParser.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include <libxml/SAX2.h>
#include <libxml/parserInternals.h>

#include "support/EntityExpansion.h"
#include "support/FailureReason.h"
#include "support/XmlCharacters.h"

namespace {

// libxml2 copies each chunk into its own input buffer: small chunks keep
// that copy small.
constexpr size_t kChunk = 64 * 1024;

XmlPushParser::Limits &LimitsOf(void *pContext) {
    return *static_cast<XmlPushParser::Limits *>(static_cast<xmlParserCtxt *>(pContext)->_private);
}

std::string Named(const char *pszWhat, const xmlChar *pszName, const char *pszAfter = "") {
    return std::string(pszWhat) + " '" + (pszName ? reinterpret_cast<const char *>(pszName) : "") + "'" + pszAfter;
}

const std::string kBound = std::to_string(XmlPushParser::kMaxAttributes);

// libxml2 hands each error of the parse (and of an entity's content, parsed
// in a context of its own with the same state) to the context's handler,
// with the context as user data.
void KeepError(void *pContext, xmlErrorPtr pError) {
    if (pContext && pError) LimitsOf(pContext).Keep(*pError);
}

// What the tree's nodes take, allocation overhead included: an element or a
// text, comment or other node, an attribute (with the text node holding its
// value), a namespace declaration, and each byte of text.
constexpr size_t kAllocation = 16;
constexpr size_t kNodeBytes = sizeof(xmlNode) + kAllocation;
constexpr size_t kAttributeBytes = sizeof(xmlAttr) + kAllocation + kNodeBytes;
constexpr size_t kNamespaceBytes = sizeof(xmlNs) + kAllocation;

std::string Mebibytes(size_t nBytes) {
    return nBytes % (size_t(1) << 20) == 0 ? std::to_string(nBytes >> 20) + " MiB" : std::to_string(nBytes) + " bytes";
}

// Charges the tree's budget with nBytes; past it the parse stops.
bool Spend(void *pContext, size_t nBytes) {
    XmlPushParser::Limits &limits = LimitsOf(pContext);
    if (limits.Spend(nBytes)) return true;
    limits.Stop(static_cast<xmlParserCtxt *>(pContext),
                "the tree needs more memory than its budget of " + Mebibytes(limits.Budget()));
    return false;
}

size_t LengthOf(const xmlChar *pszText) { return pszText ? std::strlen(reinterpret_cast<const char *>(pszText)) : 0; }

// Text, or a CDATA section's, arrives in pieces that libxml2 joins to the
// node of its kind before them, where there is one.
bool SpendText(void *pContext, size_t nLength, xmlElementType type) {
    const xmlNode *pParent = static_cast<xmlParserCtxt *>(pContext)->node;
    const bool bJoins = pParent && pParent->last && pParent->last->type == type;
    return Spend(pContext, nLength + (bJoins ? 0 : kNodeBytes));
}

void Characters(void *pContext, const xmlChar *pText, int nLength) {
    if (SpendText(pContext, static_cast<size_t>(nLength), XML_TEXT_NODE))
        xmlSAX2Characters(pContext, pText, nLength);
}

void Comment(void *pContext, const xmlChar *pszValue) {
    if (Spend(pContext, kNodeBytes + LengthOf(pszValue))) xmlSAX2Comment(pContext, pszValue);
}

void ProcessingInstruction(void *pContext, const xmlChar *pszTarget, const xmlChar *pszData) {
    if (Spend(pContext, kNodeBytes + LengthOf(pszData))) xmlSAX2ProcessingInstruction(pContext, pszTarget, pszData);
}

void Reference(void *pContext, const xmlChar *pszName) {
    if (Spend(pContext, kNodeBytes)) xmlSAX2Reference(pContext, pszName);
}

// Builds each element as libxml2 does, unless it breaks the attribute or
// namespace bound, its default attributes the bound on their work, or the
// tree its memory budget; then the parse stops there.
void StartElement(void *pContext, const xmlChar *pszLocalName, const xmlChar *pszPrefix, const xmlChar *pszUri,
                  int nNamespaces, const xmlChar **ppNamespaces, int nAttributes, int nDefaulted,
                  const xmlChar **ppAttributes) {
    auto *pParser = static_cast<xmlParserCtxt *>(pContext);
    XmlPushParser::Limits &limits = LimitsOf(pContext);
    if (static_cast<size_t>(nNamespaces) + static_cast<size_t>(nAttributes) > XmlPushParser::kMaxAttributes)
        return limits.Stop(pParser, Named("the element", pszLocalName, " has more than ") + kBound +
                                        " attributes and namespace declarations");
    if (static_cast<size_t>(pParser->nsNr / 2) > XmlPushParser::kMaxAttributes)
        return limits.Stop(pParser, "more than " + kBound + Named(" namespace declarations are in scope at the element",
                                                                  pszLocalName));
    if (nDefaulted > 0 && !limits.AddDefaults(static_cast<size_t>(nAttributes), static_cast<size_t>(nDefaulted)))
        return limits.Stop(pParser, "the default attributes of the document type take more work than a document of "
                                    "this size may");
    // Attributes come as name, prefix, URI, value and value end, those from
    // defaults last; the tree holds defaults only when told to.
    const int nBuilt = (pParser->loadsubset & XML_COMPLETE_ATTRS) ? nAttributes : nAttributes - nDefaulted;
    size_t nBytes = kNodeBytes + static_cast<size_t>(nNamespaces) * kNamespaceBytes;
    for (int i = 0; i < nBuilt; ++i)
        nBytes += kAttributeBytes + static_cast<size_t>(ppAttributes[5 * i + 4] - ppAttributes[5 * i + 3]);
    if (!Spend(pContext, nBytes)) return;
    xmlSAX2StartElementNs(pContext, pszLocalName, pszPrefix, pszUri, nNamespaces, ppNamespaces, nAttributes,
                          nDefaulted, ppAttributes);
}

// An attribute declaration beyond the bound for its element stops the parse
// before libxml2 records it. The declaration's list of values is this
// callback's to free.
void AttributeDecl(void *pContext, const xmlChar *pszElement, const xmlChar *pszName, int iType, int iDefault,
                   const xmlChar *pszDefault, xmlEnumerationPtr pValues) {
    XmlPushParser::Limits &limits = LimitsOf(pContext);
    if (!limits.Declare(pszElement)) {
        xmlFreeEnumeration(pValues);
        limits.Stop(static_cast<xmlParserCtxt *>(pContext),
                    "the document type declares more than " + kBound + Named(" attributes for the element", pszElement));
        return;
    }
    xmlSAX2AttributeDecl(pContext, pszElement, pszName, iType, iDefault, pszDefault, pValues);
}

// The most attributes one start tag in a text of markup holds: its '='
// signs outside quoted values, as PendingStartTag counts them. Comments,
// processing instructions and CDATA sections are passed over whole, so that
// a quote in them cannot hide the attributes of a tag after them.
size_t MostAttributesInATag(const char *pszText) {
    static const std::pair<const char *, const char *> kPassedOver[] = {
        {"<!--", "-->"}, {"<?", "?>"}, {"<![CDATA[", "]]>"}};
    size_t nMost = 0;
    const char *p = pszText;
    while ((p = std::strchr(p, '<')) != nullptr) {
        bool bPassed = false;
        for (const auto &[pszOpen, pszClose] : kPassedOver) {
            if (std::strncmp(p, pszOpen, std::strlen(pszOpen)) != 0) continue;
            const char *pEnd = std::strstr(p + std::strlen(pszOpen), pszClose);
            p = pEnd ? pEnd + std::strlen(pszClose) : p + std::strlen(p);
            bPassed = true;
            break;
        }
        if (bPassed) continue;
        size_t nTag = 0;
        char quote = 0;
        for (++p; *p && (quote || *p != '>'); ++p) {
            if (quote) {
                if (*p == quote) quote = 0;
            } else if (*p == '"' || *p == '\'') {
                quote = *p;
            } else if (*p == '=') {
                ++nTag;
            }
        }
        nMost = std::max(nMost, nTag);
    }
    return nMost;
}

// libxml2 parses an entity's content where it is first referred to, all at
// once, so a start tag in it never waits for the pending-tag count: an
// entity holding a start tag beyond the attribute bound is refused when it
// is declared.
void EntityDecl(void *pContext, const xmlChar *pszName, int iType, const xmlChar *pszPublicId,
                const xmlChar *pszSystemId, xmlChar *pszContent) {
    if (iType == XML_INTERNAL_GENERAL_ENTITY && pszContent &&
        MostAttributesInATag(reinterpret_cast<const char *>(pszContent)) > XmlPushParser::kMaxAttributes) {
        LimitsOf(pContext).Stop(static_cast<xmlParserCtxt *>(pContext),
                                Named("the entity", pszName, " holds a start tag of more than ") + kBound +
                                    " attributes");
        return;
    }
    xmlSAX2EntityDecl(pContext, pszName, iType, pszPublicId, pszSystemId, pszContent);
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
        LimitsOf(pContext).Stop(pParser, "a CDATA section holds bytes that are no character XML can carry");
        return;
    }
    if (!SpendText(pContext, nBytes, XML_CDATA_SECTION_NODE)) return;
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

bool XmlPushParser::Limits::Declare(const xmlChar *pszElement) try {
    return ++m_declared[reinterpret_cast<const char *>(pszElement)] <= kMaxAttributes;
} catch (const std::bad_alloc &) {
    return false;
}

// Each attribute added from a default is compared with every attribute
// before it.
bool XmlPushParser::Limits::AddDefaults(size_t nAttributes, size_t nDefaulted) {
    m_nWork += nAttributes * nDefaulted;
    return m_nWork <= kMaxAttributes * kMaxAttributes + kWorkPerByte * m_nGiven;
}

bool XmlPushParser::Limits::Spend(size_t nBytes) {
    m_nSpent += nBytes;
    return m_nSpent <= m_nBudget;
}

size_t XmlPushParser::DefaultBudget(size_t nSourceBytes) {
    const size_t nScaled =
        nSourceBytes > SIZE_MAX / kBudgetPerSourceByte ? SIZE_MAX : nSourceBytes * kBudgetPerSourceByte;
    return std::max(kMinBudget, nScaled);
}

void XmlPushParser::Limits::Stop(xmlParserCtxt *pContext, std::string strReason) {
    m_bStopped = true;
    const xmlParserInput *pInput = pContext->input;
    if (!m_bFinal) Replace(std::move(strReason), pInput);
    xmlStopParser(pContext);
}

void XmlPushParser::Limits::Keep(const xmlError &error) {
    if (m_bFinal || error.level < XML_ERR_ERROR || (error.level == XML_ERR_ERROR && !m_strReason.empty())) return;
    KeepReason(error.message ? error.message : "the text is no well-formed XML", error.line, error.int2);
    m_iError = error.code;
    m_bFinal = error.level == XML_ERR_FATAL;
}

void XmlPushParser::Limits::KeepReason(std::string strReason, int iLine, int iColumn) try {
    m_strReason = std::move(strReason);
    m_iLine = iLine;
    m_iColumn = iColumn;
} catch (const std::bad_alloc &) {
}

void XmlPushParser::Limits::Replace(std::string strReason, const xmlParserInput *pInput) {
    KeepReason(std::move(strReason), pInput ? pInput->line : 0, pInput ? pInput->col : 0);
    m_iError = 0;
    m_bFinal = true;
}

void XmlPushParser::Limits::NoteReason() const {
    if (!m_strReason.empty()) FailureReason::NoteUtf8At(m_iLine, m_iColumn, m_strReason.c_str());
}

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

XmlPushParser::XmlPushParser(size_t nBudget, int iExtraOptions)
    : m_context(xmlCreatePushParserCtxt(nullptr, nullptr, nullptr, 0, nullptr)) {
    m_limits.SetBudget(nBudget);
    if (!m_context) return;
    SilenceParser(m_context.get());
    m_context->sax->serror = KeepError;
    m_context->sax->startElementNs = StartElement;
    m_context->sax->cdataBlock = CDataBlock;
    m_context->sax->attributeDecl = AttributeDecl;
    m_context->sax->entityDecl = EntityDecl;
    m_context->sax->characters = Characters;
    m_context->sax->ignorableWhitespace = Characters;
    m_context->sax->comment = Comment;
    m_context->sax->processingInstruction = ProcessingInstruction;
    m_context->sax->reference = Reference;
    m_context->_private = &m_limits;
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
        m_limits.Given(nChunk);
        xmlParseChunk(m_context.get(), reinterpret_cast<const char *>(pBytes), static_cast<int>(nChunk), 0);
        m_nBytes += nChunk;
        pBytes += nChunk;
        nCount -= nChunk;
    }
    if (IsWhole() && WithinBounds()) return true;
    NoteFailure();
    return false;
}

XmlDocHandle XmlPushParser::Finish() {
    if (!m_context) return nullptr;
    const bool bParsed = IsWhole() && WithinBounds();
    if (bParsed) EndInput();
    XmlDocHandle doc(m_context->myDoc);
    m_context->myDoc = nullptr;
    if (!bParsed || !IsWhole()) {
        NoteFailure();
        doc.reset();
    } else if (!EntityExpansion::IsBounded(doc.get(), m_nBytes)) {
        FailureReason::Note(u"the document's entity references stand for more text than a document of its size may");
        doc.reset();
    }
    return doc;
}

// libxml2's push parser calls every text that ends too early "Extra content
// at the end of the document", as it does a text with more after the root
// element; for the first the reason says what is missing instead.
void XmlPushParser::EndInput() {
    const bool bReasoned = m_limits.HasReason();
    xmlParseChunk(m_context.get(), nullptr, 0, 1);
    if (IsWhole() || bReasoned || m_limits.KeptError() != XML_ERR_DOCUMENT_END) return;
    if (m_context->nameNr > 0 && m_context->name) {
        const std::string strOpen(reinterpret_cast<const char *>(m_context->name));
        m_limits.Replace("the text ends before the end tag of '" + strOpen + "'", m_context->input);
    } else if (!m_context->myDoc || !xmlDocGetRootElement(m_context->myDoc)) {
        m_limits.Replace("the text holds no whole element", m_context->input);
    }
}

void XmlPushParser::NoteFailure() const {
    m_limits.NoteReason();
    m_quiet.NoteFirstError();
    FailureReason::Note(u"the bytes are no whole XML document");
}

// The result of xmlParseChunk is the last error's number, which a namespace
// error sets in a document that loads: what counts is the parser's state.
// A parser that halted (an input it cannot decode, an allocation that
// failed, a limit reached, the attribute bound) has its callbacks disabled;
// errors raised outside the parser that cost part of the input show on the
// quiet handler. Errors libxml2 reports and passes over, keeping all of the
// input (a namespace error, an ID used twice, a predefined entity declared
// again), fail nothing. A bound that stopped the parse of an entity's
// content leaves the document's parser going, as if the entity had ended:
// the limits remember it.
bool XmlPushParser::IsWhole() {
    if (!m_context || !m_context->wellFormed || m_context->disableSAX || m_context->errNo == XML_ERR_NO_MEMORY ||
        m_quiet.SawError() || m_limits.Stopped())
        return false;
    const xmlParserInput *pInput = m_context->input;
    return !pInput || !pInput->buf || pInput->buf->error == 0;
}

// A start tag is counted before the chunk that would complete it is parsed.
bool XmlPushParser::WithinBounds() {
    if (m_context->instate != XML_PARSER_START_TAG || !m_context->input) return true;
    if (m_pendingTag.Count(*m_context->input) <= kMaxAttributes) return true;
    m_limits.Stop(m_context.get(), "a start tag holds more than " + kBound + " attributes");
    return false;
}
