#include "Operation.h"

#include <cstdarg>

#include "CKivLog.h"

namespace {

// Room for any class and operation name of the library; a longer one is
// cut, never overrun.
constexpr size_t kNameRoom = 96;

// Copies pszText up to (not including) the first unit for which bStop
// holds, or the end; the copy is cut to fit the buffer.
template <typename Unit, typename Stop>
void CopyUntil(const Unit *pszText, char16_t (&buffer)[kNameRoom], Stop bStop) {
    size_t n = 0;
    for (; pszText[n] && !bStop(pszText, n) && n + 1 < kNameRoom; ++n) buffer[n] = static_cast<char16_t>(pszText[n]);
    buffer[n] = 0;
}

// The operation's name: its trace format up to the parameter list, or to
// the first blank of a format without one.
void OperationName(const char16_t *pszFormat, char16_t (&name)[kNameRoom]) {
    CopyUntil(pszFormat, name, [](const char16_t *p, size_t n) { return p[n] == u'(' || p[n] == u' '; });
}

// The class that an operation's name begins with.
void ClassName(const char16_t *pszName, char16_t (&name)[kNameRoom]) {
    CopyUntil(pszName, name, [](const char16_t *p, size_t n) { return p[n] == u':' && p[n + 1] == u':'; });
}

}  // namespace

HRESULT Operation::Fail(HRESULT hr, const char16_t *pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    FailWithArguments(hr, pszFormat, args);
    va_end(args);
    return Return(hr);
}

void Operation::Abort(const char16_t *pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    FailWithArguments(E_FAIL, pszFormat, args);
    va_end(args);
    Finish();
}

Operation::~Operation() {
    // An exception leaving the operation is memory that ran out.
    if (m_pReason && std::uncaught_exceptions() > m_iUncaught) FailureReason::Note(u"out of memory");
}

void Operation::EndReason(HRESULT hr) {
    if (!m_pReason) return;
    if (SUCCEEDED(hr)) return m_pReason->Clear();
    FailureReason::Note(hr == E_OUTOFMEMORY ? u"out of memory" : u"the operation failed");
}

HRESULT Operation::Report(HRESULT hr) {
    char16_t name[kNameRoom];
    char16_t className[kNameRoom];
    OperationName(m_pszFormat, name);
    ClassName(name, className);
    return ::Fail(hr, u"%s(...) Invalid %s", name, className);
}

void Operation::ExitGuarded(const char16_t *pszFormat, HRESULT hr) noexcept {
    if constexpr (!edition::kGuardsGetStringValue) return;
    // An exit trace goes to the sink alone: without one, no text is made.
    if (!CKivLog::GetInstance()->HasSink()) return;
    char16_t text[2 * kNameRoom];
    const char16_t *pszSuffix = SUCCEEDED(hr) ? u"" : hr == E_OUTOFMEMORY ? u" Catch Error" : u" return NULL";
    size_t n = 0;
    for (const char16_t *p = pszFormat; *p && n + 1 < kNameRoom; ++p) text[n++] = *p;
    for (const char16_t *p = pszSuffix; *p; ++p) text[n++] = *p;
    text[n] = 0;
    CKivLog::GetInstance()->ExitFunction(text);
}

HRESULT Operation::OutOfMemory(const char16_t *pszClass, const char *pszMethod) noexcept {
    char16_t name[kNameRoom];
    size_t n = 0;
    for (const char16_t *p = pszClass; *p && n + 1 < kNameRoom; ++p) name[n++] = *p;
    for (const char *p = "::"; *p && n + 1 < kNameRoom; ++p) name[n++] = static_cast<char16_t>(*p);
    for (const char *p = pszMethod; *p && n + 1 < kNameRoom; ++p) name[n++] = static_cast<char16_t>(*p);
    name[n] = 0;
    return OutOfMemory(name);
}

HRESULT Operation::OutOfMemory(const char16_t *pszOperation) noexcept {
    try {
        ::Fail(E_OUTOFMEMORY, u"%s(...) out of memory", pszOperation);
    } catch (const std::exception &) {
        // Not even the message could be made; the result still tells.
    }
    return E_OUTOFMEMORY;
}
