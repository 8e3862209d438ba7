// The logging facility: failures, and in the x64 edition the entry and exit
// traces of the interface operations. Messages go to the host's sink
// (KivLogSetSink) or, without one, errors go to standard error.
#ifndef ORVANE_CKIVLOG_H
#define ORVANE_CKIVLOG_H

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include <orvane/KivXml.h>

class CKivLog {
public:
    enum Kind { kError = 0, kEnter = 1, kExit = 2 };

    static CKivLog *GetInstance() {
        static CKivLog log;
        return &log;
    }

    int AddError(const char16_t *pszFormat, ...);
    int EnterFunction(const char16_t *pszFormat, ...);
    // EnterFunction for a format that is a string literal (or otherwise
    // never changes at its address, as every trace's is): which formats
    // are their own text is remembered by address, so the text of a trace
    // without arguments is not even scanned again.
    int EnterFixedFunction(const char16_t *pszFormat, ...);
    // Ends a trace with a result; returns the result unchanged.
    int ExitFunction(int iResult);
    // Ends a trace of an operation that returns nothing.
    void ExitFunction();
    // Ends a trace with a fixed text.
    const char16_t *ExitFunction(const char16_t *pszText);

    void SetSink(KivLogSink sink, void *context);
    // Whether the host installed a sink (without one, traces go nowhere).
    bool HasSink() const { return m_sink != nullptr; }

private:
    void Emit(Kind kind, const char16_t *pszText);
    // The entry trace: the format itself, or its text made with args.
    void Enter(const char16_t *pszFormat, bool bDirectives, va_list args);
    // Whether a fixed format has directives, remembered by its address.
    bool FixedHasDirective(const char16_t *pszFormat);
    static size_t FixedSlot(const char16_t *pszFormat);

    // Addresses of fixed formats and whether they have directives, one per
    // slot (a word each, so that threads that trace at once read whole
    // entries).
    static constexpr size_t kFixedSlots = 256;
    std::atomic<uintptr_t> m_fixedText[kFixedSlots] = {};

    KivLogSink m_sink = nullptr;
    void *m_context = nullptr;
};

// Logs one failure message and returns hr, so a failure is one line:
//   return Fail(E_INVALIDARG, u"CKivXml::LoadFromText pstrText=NULL");
HRESULT Fail(HRESULT hr, const char16_t *pszFormat, ...);
HRESULT FailWithArguments(HRESULT hr, const char16_t *pszFormat, va_list args);

#endif
