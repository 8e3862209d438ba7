#include "ExceptionBoundary.h"

#include "CKivLog.h"

HRESULT OutOfMemory(const char16_t *pszOperation) noexcept {
    try {
        Fail(E_OUTOFMEMORY, u"%s(...) out of memory", pszOperation);
    } catch (const std::exception &) {
        // Not even the message could be made; the result still tells.
    }
    return E_OUTOFMEMORY;
}
