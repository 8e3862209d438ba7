// The scope of one interface operation: its entry and exit traces, its
// stored result and its failure messages, in one object, so that an
// operation reads as its contract:
//
//   HRESULT ORVANE_CALL CKivXmlNode::RemoveAttribute(LPCWSTR pstrName) try {
//       Operation op(m_hrLast, u"CKivXmlNode::RemoveAttribute(LPCWSTR pstrName=%s)", pstrName);
//       if (!m_bValid) return op.Invalid();
//       if (!pstrName) return op.Fail(E_POINTER, u"CKivXmlNode::RemoveAttribute pstrName=NULL");
//       ...
//       return op.Return(S_OK);
//   } ORVANE_CATCH_RETURN(E_OUTOFMEMORY)
//
// The operation's name is the trace format up to its parameter list; the
// object's class is the name up to "::". The edition decides which traces
// are written; no operation tests the edition itself.
#ifndef ORVANE_OPERATION_H
#define ORVANE_OPERATION_H

#include <cstdarg>
#include <exception>
#include <optional>
#include <type_traits>

#include "Edition.h"
#include "ExceptionBoundary.h"
#include "FailureReason.h"
#include "Trace.h"

class Operation {
public:
    // How an operation ends its trace.
    enum ExitTrace {
        // The x64 edition ends it with the result (an HRESULT, count or flag).
        kTracesExit,
        // Only the entry is traced: operations that hand out a string or a
        // number whose failure shows through isOK().
        kEntryOnly,
        // Traced in both editions; the x86 edition ends the trace with a
        // text that tells success, NULL returned or memory exhausted.
        kGuarded,
    };

    // An operation of an object that stores its results in hrLast.
    template <typename... Args>
    Operation(HRESULT &hrLast, const char16_t *pszFormat, Args... args)
        : Operation(kTracesExit, &hrLast, pszFormat, args...) {}
    template <typename... Args>
    Operation(ExitTrace exitTrace, HRESULT &hrLast, const char16_t *pszFormat, Args... args)
        : Operation(exitTrace, &hrLast, pszFormat, args...) {}
    // An operation of an object that stores no result (the document).
    template <typename... Args>
    explicit Operation(const char16_t *pszFormat, Args... args)
        : Operation(kTracesExit, nullptr, pszFormat, args...) {}
    // A document operation that keeps the reason of its failure in reason:
    // the notes made while it runs go there, a success clears it.
    template <typename... Args>
    Operation(FailureReason &reason, const char16_t *pszFormat, Args... args)
        : Operation(kTracesExit, nullptr, pszFormat, args...) {
        reason.Clear();
        m_pReason = &reason;
        m_reasonScope.emplace(&reason);
    }
    ~Operation();
    Operation(const Operation &) = delete;
    Operation &operator=(const Operation &) = delete;

    // Stores hr and ends the trace with it.
    HRESULT Return(HRESULT hr) { return Finish(hr, hr); }
    // Logs the message, stores hr and ends the trace with it.
    HRESULT Fail(HRESULT hr, const char16_t *pszFormat, ...);
    // The same for an operation whose result is not an HRESULT: logs the
    // message, stores hr and ends the operation with result.
    template <typename T>
    T Fail(T result, HRESULT hr, const char16_t *pszFormat, ...) {
        va_list args;
        va_start(args, pszFormat);
        FailWithArguments(hr, pszFormat, args);
        va_end(args);
        return Finish(result, hr);
    }
    // "<operation>(...) Invalid <class>": the object failed construction.
    HRESULT Invalid() { return Finish(Report(E_HANDLE), E_HANDLE); }
    // The same for an operation whose result is not an HRESULT.
    template <typename T>
    T Invalid(T result) {
        return Finish(result, Report(E_HANDLE));
    }
    // Stores hr and ends the trace with result (when the result is a
    // number; a string or pointer result ends no trace).
    template <typename T>
    T Finish(T result, HRESULT hr) {
        Store(hr);
        EndReason(hr);
        if constexpr (std::is_integral_v<T>) {
            if (m_exitTrace == kTracesExit) return static_cast<T>(m_trace.Exit(static_cast<int32_t>(result)));
        }
        if constexpr (edition::kGuardsGetStringValue) {
            if (m_exitTrace == kGuarded) ExitGuarded(m_pszFormat, hr);
        }
        return result;
    }
    // Logs the message and ends an operation that returns nothing.
    void Abort(const char16_t *pszFormat, ...);
    // Ends the trace of an operation that returns nothing.
    void Finish() {
        if (m_exitTrace == kTracesExit) m_trace.Exit();
    }

    // Logs "<class>::<method>(...) out of memory" where the exception
    // boundary caught an exception; never throws.
    static HRESULT OutOfMemory(const char16_t *pszClass, const char *pszMethod) noexcept;
    // Logs "<operation>(...) out of memory" for an operation of no class
    // (a C export); never throws.
    static HRESULT OutOfMemory(const char16_t *pszOperation) noexcept;
    // The x86 edition's end of a guarded trace: the format alone on success,
    // with " Catch Error" when memory ran out, with " return NULL" on any
    // other failure. The x64 edition ends no guarded trace.
    static void ExitGuarded(const char16_t *pszFormat, HRESULT hr) noexcept;

private:
    template <typename... Args>
    Operation(ExitTrace exitTrace, HRESULT *phrLast, const char16_t *pszFormat, Args... args)
        : m_trace(pszFormat, args...), m_exitTrace(exitTrace), m_phrLast(phrLast), m_pszFormat(pszFormat) {
        if constexpr (edition::kGuardsGetStringValue) {
            if (exitTrace == kGuarded) CKivLog::GetInstance()->EnterFunction(pszFormat, args...);
        }
    }

    void Store(HRESULT hr) {
        if (m_phrLast) *m_phrLast = hr;
    }
    // A success leaves no reason; a failure that nothing noted gets one.
    void EndReason(HRESULT hr);
    // Logs the "Invalid <class>" message; returns hr.
    HRESULT Report(HRESULT hr);

    Trace m_trace;
    ExitTrace m_exitTrace;
    HRESULT *m_phrLast;
    const char16_t *m_pszFormat;
    FailureReason *m_pReason = nullptr;
    std::optional<FailureReason::Scope> m_reasonScope;
    int m_iUncaught = std::uncaught_exceptions();
};

// The exception boundary of an interface operation written as a function
// try block: an exception (memory ran out in a string or container) becomes
// "<class>::<method>(...) out of memory", stored as E_OUTOFMEMORY through
// the class's Store, and the operation returns result. The class names
// itself in kClassName.
#define ORVANE_CATCH_RETURN(result)                             \
    catch (const std::exception &) {                            \
        Store(Operation::OutOfMemory(kClassName, __func__));    \
        return result;                                          \
    }

#endif
