// Why the last document operation failed, in words, and where in the text
// (1-based line and column) when the failure has a place there: what the
// host export KivXmlGetLastError hands out.
//
// A reason is noted where the failure is found, deep in the file, storage,
// parser or lookup code, through the static Note functions. A note goes to
// the reason of the document operation running on this thread (an
// Operation made with a FailureReason); with none running it is dropped.
// The first note of an operation stands: it is the one nearest the cause,
// and the callers up the stack only learn that something failed. Code that
// goes on after a failure it can mend notes nothing. A failure that nobody
// noted takes the message the operation logged.
#ifndef ORVANE_FAILUREREASON_H
#define ORVANE_FAILUREREASON_H

#include <cstdarg>
#include <string>

#include <orvane/KivTypes.h>

class FailureReason {
public:
    FailureReason() = default;
    FailureReason(const FailureReason &) = delete;
    FailureReason &operator=(const FailureReason &) = delete;

    void Clear();
    bool IsEmpty() const { return m_strText.empty(); }
    const std::u16string &Text() const { return m_strText; }
    LONG Line() const { return m_lLine; }
    LONG Column() const { return m_lColumn; }

    // Notes a reason made as the log makes its messages (see WideFormat.h).
    static void Note(const char16_t *pszFormat, ...);
    // A reason given in UTF-8 (libxml2's and zlib's messages); the line ends
    // and blanks libxml2 ends its messages with are dropped, here only.
    static void NoteUtf8At(LONG lLine, LONG lColumn, const char *pszText);
    // The system's own words for the last error of a kernel32 call on this
    // thread ("No such file or directory"); with a format, after what it
    // makes and ": ".
    static void NoteSystemError();
    static void NoteSystemError(const char16_t *pszFormat, ...);
    // Notes what the log was told, when nothing more exact was noted.
    static void NoteLogged(const char16_t *pszMessage);

    // Makes reason the one notes go to on this thread while the object
    // lives; the one before it comes back after.
    class Scope {
    public:
        explicit Scope(FailureReason *pReason);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        FailureReason *m_pOuter;
        bool m_bActive;
    };

private:
    void Set(LONG lLine, LONG lColumn, std::u16string strText);
    // Notes the text pszFormat makes, then pszAfter when there is one.
    static void NoteWithArguments(const char16_t *pszFormat, va_list args, const char16_t *pszAfter);
    static FailureReason *Current();

    std::u16string m_strText;
    LONG m_lLine = 0;
    LONG m_lColumn = 0;
};

#endif
