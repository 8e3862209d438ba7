#include "FailureReason.h"

#include <cstdarg>
#include <new>
#include <utility>

#include "Kernel32.h"
#include "TextConversion.h"
#include "WideFormat.h"

namespace {

thread_local FailureReason *t_pCurrent = nullptr;

// Room for the system's words for one error.
constexpr int kSystemTextRoom = 512;

// Writes to pText (kSystemTextRoom units) the system's words for the last
// error of a kernel32 call, read before anything else can change it, or a
// stand-in when it has none.
void ReadSystemWords(char16_t *pText) {
    static constexpr char16_t kNoWords[] = u"the system gave no reason";
    if (kernel32::LastErrorText(pText, kSystemTextRoom) == 0)
        std::char_traits<char16_t>::copy(pText, kNoWords, sizeof kNoWords / sizeof *kNoWords);
}

}  // namespace

void FailureReason::Clear() {
    m_strText.clear();
    m_lLine = 0;
    m_lColumn = 0;
}

FailureReason *FailureReason::Current() {
    FailureReason *pReason = t_pCurrent;
    return pReason && pReason->IsEmpty() ? pReason : nullptr;
}

void FailureReason::Set(LONG lLine, LONG lColumn, std::u16string strText) {
    m_strText = std::move(strText);
    m_lLine = m_strText.empty() ? 0 : lLine;
    m_lColumn = m_strText.empty() ? 0 : lColumn;
}

// A reason that cannot be made for want of memory is dropped: the result
// code still tells the failure, and the logged message stands in for it.
void FailureReason::NoteWithArguments(const char16_t *pszFormat, va_list args, const char16_t *pszAfter) try {
    FailureReason *pReason = Current();
    if (!pReason) return;
    std::u16string strText = FormatWide(pszFormat, args);
    if (pszAfter) strText += pszAfter;
    pReason->Set(0, 0, std::move(strText));
} catch (const std::bad_alloc &) {
}

void FailureReason::Note(const char16_t *pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    NoteWithArguments(pszFormat, args, nullptr);
    va_end(args);
}

void FailureReason::NoteUtf8At(LONG lLine, LONG lColumn, const char *pszText) try {
    FailureReason *pReason = Current();
    if (!pReason || !pszText) return;
    CKivString strText;
    Utf8ToWide(pszText, strText);
    std::u16string strReason(strText.GetString(), static_cast<size_t>(strText.GetLength()));
    while (!strReason.empty() && (strReason.back() == u'\n' || strReason.back() == u'\r' || strReason.back() == u' '))
        strReason.pop_back();
    pReason->Set(lLine, lColumn, std::move(strReason));
} catch (const std::bad_alloc &) {
}

void FailureReason::NoteSystemError() {
    char16_t text[kSystemTextRoom];
    ReadSystemWords(text);
    Note(u"%s", text);
}

void FailureReason::NoteSystemError(const char16_t *pszFormat, ...) {
    char16_t after[kSystemTextRoom + 2] = u": ";
    ReadSystemWords(after + 2);
    va_list args;
    va_start(args, pszFormat);
    NoteWithArguments(pszFormat, args, after);
    va_end(args);
}

void FailureReason::NoteLogged(const char16_t *pszMessage) { Note(u"%s", pszMessage); }

FailureReason::Scope::Scope(FailureReason *pReason) : m_pOuter(t_pCurrent), m_bActive(pReason != nullptr) {
    if (m_bActive) t_pCurrent = pReason;
}

FailureReason::Scope::~Scope() {
    if (m_bActive) t_pCurrent = m_pOuter;
}
