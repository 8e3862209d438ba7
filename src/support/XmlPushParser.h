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
#ifndef ORVANE_XMLPUSHPARSER_H
#define ORVANE_XMLPUSHPARSER_H

#include "support/ByteSink.h"
#include "support/LibXml.h"
#include "support/QuietLibXmlErrors.h"

class XmlPushParser final : public ByteSink {
public:
    static constexpr size_t kMaxAttributes = 5000;

    explicit XmlPushParser(int iExtraOptions = 0);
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

    QuietLibXmlErrors m_quiet;
    ParserContextHandle m_context;
    PendingStartTag m_pendingTag;
    size_t m_nBytes = 0;
};

#endif
