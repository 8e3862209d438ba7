#include "CKivLog.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "WideFormat.h"
#include "TextConversion.h"

namespace {

void WriteErrorLine(const char16_t *pszText) {
    std::string line = Utf16ToUtf8String(pszText);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

bool HasDirective(const char16_t *psz) {
    if (!psz) return false;
    for (; *psz; ++psz) {
        if (*psz == u'%') return true;
    }
    return false;
}

}  // namespace

void CKivLog::SetSink(KivLogSink sink, void *context) {
    m_sink = sink;
    m_context = context;
}

void CKivLog::Emit(Kind kind, const char16_t *pszText) {
    if (m_sink) {
        m_sink(m_context, kind, pszText);
    } else if (kind == kError) {
        WriteErrorLine(pszText);
    }
}

int CKivLog::AddError(const char16_t *pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    WideText text;
    FormatWide(text, pszFormat, args);
    va_end(args);
    Emit(kError, text.c_str());
    return 0;
}

// Without a sink traces go nowhere, so the text is not even made: every
// operation of the x64 edition passes through here. With one, a format
// without directives is its own text, and the others are made on the
// stack: a host that logs pays for no allocation per operation.
int CKivLog::EnterFunction(const char16_t *pszFormat, ...) {
    if (!m_sink) return 0;
    if (!HasDirective(pszFormat)) {
        Emit(kEnter, pszFormat ? pszFormat : u"");
        return 0;
    }
    va_list args;
    va_start(args, pszFormat);
    WideText text;
    FormatWide(text, pszFormat, args);
    va_end(args);
    Emit(kEnter, text.c_str());
    return 0;
}

// The result is written out without allocating: an exit trace comes after
// the operation's work, and must not fail for want of memory.
int CKivLog::ExitFunction(int iResult) {
    char16_t text[12];
    char16_t *p = text + sizeof text / sizeof text[0];
    *--p = 0;
    // Counted in the unsigned type so that the most negative value survives.
    uint32_t magnitude = iResult < 0 ? 0u - static_cast<uint32_t>(iResult) : static_cast<uint32_t>(iResult);
    do {
        *--p = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (iResult < 0) *--p = u'-';
    Emit(kExit, p);
    return iResult;
}

void CKivLog::ExitFunction() { Emit(kExit, u""); }

const char16_t *CKivLog::ExitFunction(const char16_t *pszText) {
    Emit(kExit, pszText ? pszText : u"");
    return pszText;
}

HRESULT FailWithArguments(HRESULT hr, const char16_t *pszFormat, va_list args) {
    WideText text;
    FormatWide(text, pszFormat, args);
    CKivLog::GetInstance()->AddError(u"%s", text.c_str());
    return hr;
}

HRESULT Fail(HRESULT hr, const char16_t *pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    FailWithArguments(hr, pszFormat, args);
    va_end(args);
    return hr;
}

extern "C" ORVANE_API void KivLogSetSink(KivLogSink sink, void *context) {
    CKivLog::GetInstance()->SetSink(sink, context);
}
