// Keeps libxml2 quiet on this thread for a while. Many libxml2 errors are
// raised without any parser or XPath context (an input the declared
// encoding cannot decode, an allocation that failed while building the
// tree or serialising it, a character the XPath compiler or the writer
// cannot take) and go to the thread's handlers, which print to standard
// error. While an object of this class lives, handlers that drop them take
// precedence on this thread; the ones in place before, perhaps the host's
// own, are put back when it goes.
//
// Loads, saves, serialisation, XPath evaluation and the calls that edit the
// tree run under one. Reads that allocate (a text, an attribute value, a
// node path) do not: the handlers cost some 200 ns to put in place and
// back, more than half of such a read, and only an allocation failure there
// would print.
//
// The object also remembers whether such an error was raised: during a
// parse it means that the tree may lack part of the input. Two errors that
// libxml2 raises the same way while reading a document type do not count:
// a declaration it refuses and passes over (see IsRefusedDeclaration),
// after which it reads the rest of the document as before.
#ifndef ORVANE_SUPPORT_QUIETLIBXMLERRORS_H
#define ORVANE_SUPPORT_QUIETLIBXMLERRORS_H

#include <string>

#include <libxml/xmlerror.h>

class QuietLibXmlErrors {
public:
    QuietLibXmlErrors();
    ~QuietLibXmlErrors();
    QuietLibXmlErrors(const QuietLibXmlErrors &) = delete;
    QuietLibXmlErrors &operator=(const QuietLibXmlErrors &) = delete;

    // Whether an error (not a warning, nor a refused declaration) was raised
    // on this thread while the object lived. Messages passed to libxml2's
    // generic handler carry no level; each counts as an error.
    bool SawError() const { return m_bSawError; }
    // Notes the first such error as the reason of a failure (see
    // FailureReason), after pszBefore, with its line and column in a parsed
    // text.
    void NoteFirstError(const char *pszBefore = nullptr) const;

private:
    // Drop the message, remembering whether it reported an error, and the
    // first error's words.
    static void DropStructured(void *pContext, xmlErrorPtr pError);
    static void DropGeneric(void *pContext, const char *pszFormat, ...);
    void Keep(const char *pszMessage, int iLine, int iColumn) noexcept;

    xmlStructuredErrorFunc m_pStructured;
    void *m_pStructuredContext;
    xmlGenericErrorFunc m_pGeneric;
    void *m_pGenericContext;
    bool m_bSawError = false;
    std::string m_strFirst;
    int m_iLine = 0;
    int m_iColumn = 0;
};

#endif
