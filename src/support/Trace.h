// Entry and exit tracing of an interface operation. The x64 edition writes
// the entry trace when the scope is made and the exit trace through Exit;
// the x86 edition writes nothing. Interface operations trace through their
// Operation (Operation.h); a helper that only traces uses Trace alone.
#ifndef ORVANE_TRACE_H
#define ORVANE_TRACE_H

#include "CKivLog.h"
#include "Edition.h"

class Trace {
public:
    // pszFormat is a string literal.
    template <typename... Args>
    explicit Trace(const char16_t *pszFormat, Args... args) {
        if (IsWritten()) CKivLog::GetInstance()->EnterFixedFunction(pszFormat, args...);
    }
    Trace(const Trace &) = delete;
    Trace &operator=(const Trace &) = delete;

    // Whether traces reach anyone: work done only for a trace's text can be
    // left out when they do not.
    static bool IsWritten() {
        if constexpr (edition::kTracesOperations) return CKivLog::GetInstance()->HasSink();
        return false;
    }

    // Exit trace with the result (an HRESULT or a count); returns what the
    // logging facility hands back, which is the result itself.
    int32_t Exit(int32_t iResult) {
        if (IsWritten()) return CKivLog::GetInstance()->ExitFunction(iResult);
        return iResult;
    }
    // Exit trace of an operation that returns nothing.
    void Exit() {
        if (IsWritten()) CKivLog::GetInstance()->ExitFunction();
    }
};

#endif
