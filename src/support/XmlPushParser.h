// libxml2's push parser: a document fed block by block, so the text is never
// held in full beside the tree it becomes. Parses with the library's options
// (blanks kept, no network) and reports nothing on the host's streams.
//
// A document comes out whole or not at all. libxml2 may stop before the end
// of its input and still call the document well-formed: bytes the declared
// encoding cannot decode, an allocation that failed, a text node beyond its
// limit of 10,000,000 bytes. What it built until then is never handed out.
//
// Work stays linear in the input. libxml2 2.9 compares each attribute of a
// start tag with every one before it, and builds an element's attributes
// and namespace declarations by walking the list built so far, so a start
// tag with n attributes costs n * n; prefixed names are looked up among all
// namespace declarations in scope. A start tag may therefore carry at most
// kMaxAttributes attributes and namespace declarations together, and at most
// kMaxAttributes namespace declarations may be in scope at any element; a
// document beyond either is refused, a start tag that is too long before
// libxml2 begins to parse it.
//
// Memory is bounded too: the tree may take at most a budget, by default the
// larger of 256 MiB and 64 times the bytes the document is read from (a
// file's, compressed or not), counted on the nodes and text as the parser
// builds them. Inflation bounds only the text: 100 kB of gzip inflate to 25
// million empty elements, some 3 GB of tree.
//
// Attributes a DTD declares with a default count as well: libxml2 adds them
// to every start tag of their element, comparing each with every attribute
// before it, before the tag reaches this parser. An element may have at
// most kMaxAttributes attributes declared, refused when the declaration
// that goes beyond is read, and the work of adding defaults to start tags
// is bounded by the input's size (Limits). libxml2 parses an entity's
// content all at once where it is first referred to, so an internal entity
// holding a start tag beyond the bound is refused when it is declared.
#ifndef ORVANE_XMLPUSHPARSER_H
#define ORVANE_XMLPUSHPARSER_H

#include <string>
#include <unordered_map>

#include "support/ByteSink.h"
#include "support/LibXml.h"
#include "support/QuietLibXmlErrors.h"

class XmlPushParser final : public ByteSink {
public:
    static constexpr size_t kMaxAttributes = 5000;
    static constexpr size_t kMinBudget = size_t(256) << 20;
    static constexpr size_t kBudgetPerSourceByte = 64;

    // The budget of a tree read from nSourceBytes bytes.
    static size_t DefaultBudget(size_t nSourceBytes);

    // A parser whose tree may take nBudget bytes of memory.
    explicit XmlPushParser(size_t nBudget, int iExtraOptions = 0);
    ~XmlPushParser();
    XmlPushParser(const XmlPushParser &) = delete;
    XmlPushParser &operator=(const XmlPushParser &) = delete;

    // False as soon as the bytes cannot be a whole, well-formed document
    // within the bounds.
    bool Accept(const BYTE *pBytes, size_t nCount) override;
    // Ends the input. The document, or NULL when the bytes were not one, the
    // parser stopped before their end, or its entity references stand for
    // more than it may hold.
    XmlDocHandle Finish();

    // What the callbacks keep between calls. libxml2 parses the content of
    // an entity in a context of its own, which it gives the same callbacks
    // and this state: a callback that stops one of those contexts stops the
    // document too.
    class Limits {
    public:
        // Work allowed for default attributes per byte of input, beside one
        // start tag of kMaxAttributes attributes that all come from
        // defaults: the cost of the densest start tags the input itself may
        // hold.
        static constexpr size_t kWorkPerByte = 1024;

        // False when the element has more than kMaxAttributes attributes
        // declared (or the count cannot be kept).
        bool Declare(const xmlChar *pszElement);
        // False when a start tag of nAttributes, nDefaulted of them added
        // from defaults, takes the work beyond the bound for the input so far.
        bool AddDefaults(size_t nAttributes, size_t nDefaulted);
        void Given(size_t nBytes) { m_nGiven += nBytes; }
        // False once the tree's memory goes beyond the budget.
        bool Spend(size_t nBytes);
        void SetBudget(size_t nBytes) { m_nBudget = nBytes; }
        size_t Budget() const { return m_nBudget; }

        // Stops the parse of pContext and of the document for the reason
        // given, at the place pContext has reached.
        void Stop(xmlParserCtxt *pContext, std::string strReason);
        bool Stopped() const { return m_bStopped; }

        // Keeps the first error libxml2 reports as the reason of a failed
        // parse: its first fatal error, else its first error.
        void Keep(const xmlError &error);
        // Notes the reason kept, if any (see FailureReason).
        void NoteReason() const;
        bool HasReason() const { return !m_strReason.empty(); }
        // libxml2's number of the error kept; 0 for none, or a reason of
        // this parser's.
        int KeptError() const { return m_iError; }
        // Puts a reason of this parser's in the place of libxml2's.
        void Replace(std::string strReason, const xmlParserInput *pInput);

    private:
        void KeepReason(std::string strReason, int iLine, int iColumn);

        std::unordered_map<std::string, size_t> m_declared;
        size_t m_nWork = 0;
        size_t m_nGiven = 0;
        size_t m_nSpent = 0;
        size_t m_nBudget = kMinBudget;
        bool m_bStopped = false;
        std::string m_strReason;
        int m_iLine = 0;
        int m_iColumn = 0;
        int m_iError = 0;
        bool m_bFinal = false;
    };

private:
    // Counts the attributes of the start tag that libxml2 waits to see
    // complete: its '=' signs outside quoted values. libxml2 holds the tag
    // in UTF-8 whatever the input's encoding; the count goes on where it
    // left off while the parser waits at the same place.
    class PendingStartTag {
    public:
        size_t Count(const xmlParserInput &input);

    private:
        int m_iLine = 0;
        int m_iColumn = 0;
        size_t m_nScanned = 0;
        size_t m_nAttributes = 0;
        xmlChar m_quote = 0;
    };

    bool IsWhole();
    bool WithinBounds();
    // Notes why the bytes are no document (see FailureReason).
    void NoteFailure() const;
    // Tells libxml2 that the input has ended.
    void EndInput();

    QuietLibXmlErrors m_quiet;
    ParserContextHandle m_context;
    PendingStartTag m_pendingTag;
    Limits m_limits;
    size_t m_nBytes = 0;
};

#endif
