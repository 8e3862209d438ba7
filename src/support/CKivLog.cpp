#include "CKivLog.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FailureReason.h"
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
    va_list args;
    va_start(args, pszFormat);
    Enter(pszFormat, HasDirective(pszFormat), args);
    va_end(args);
    return 0;
}

int CKivLog::EnterFixedFunction(const char16_t *pszFormat, ...) {
    if (!m_sink) return 0;
    va_list args;
    va_start(args, pszFormat);
    Enter(pszFormat, FixedHasDirective(pszFormat), args);
    va_end(args);
    return 0;
}

// A slot holds a fixed format's address, with the lowest bit (free: the
// units are two bytes each) set when the format has directives.
bool CKivLog::FixedHasDirective(const char16_t *pszFormat) {
    if (!pszFormat) return false;
    const uintptr_t address = reinterpret_cast<uintptr_t>(pszFormat);
    std::atomic<uintptr_t> &slot = m_fixedText[FixedSlot(pszFormat)];
    const uintptr_t known = slot.load(std::memory_order_relaxed);
    if ((known & ~uintptr_t(1)) == address) return (known & 1) != 0;
    const bool bDirectives = HasDirective(pszFormat);
    slot.store(address | (bDirectives ? 1 : 0), std::memory_order_relaxed);
    return bDirectives;
}

void CKivLog::Enter(const char16_t *pszFormat, bool bDirectives, va_list args) {
    if (!bDirectives) {
        Emit(kEnter, pszFormat ? pszFormat : u"");
        return;
    }
    WideText text;
    FormatWide(text, pszFormat, args);
    Emit(kEnter, text.c_str());
}

size_t CKivLog::FixedSlot(const char16_t *pszFormat) {
    const uint64_t address = reinterpret_cast<uintptr_t>(pszFormat);
    return static_cast<size_t>(((address >> 1) * 0x9E3779B97F4A7C15ull) >> 56) % kFixedSlots;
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
    FailureReason::NoteLogged(text.c_str());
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
