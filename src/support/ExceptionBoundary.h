// Keeps exceptions inside the library.
//
// The library's own code raises no exceptions, but strings and standard
// containers do when memory runs out (std::bad_alloc, std::length_error).
// Every interface operation therefore ends in a handler that turns such an
// exception into the operation's failure result, stored where the object
// stores its results:
//
//   HRESULT ORVANE_CALL CKivXmlNode::AddChild(...) try {
//       ...
//   } catch (const std::exception &) {
//       return Store(OutOfMemory(u"CKivXmlNode::AddChild"));
//   }
//
// Everything an operation holds is owned by RAII, so the unwinding releases
// it. An entry trace written before the exception gets no exit trace.
#ifndef ORVANE_EXCEPTIONBOUNDARY_H
#define ORVANE_EXCEPTIONBOUNDARY_H

#include <exception>
#include <new>
#include <utility>

#include <orvane/KivTypes.h>

// Logs "<pszOperation>(...) out of memory", as far as memory still allows a
// message, and returns E_OUTOFMEMORY. Never throws.
HRESULT OutOfMemory(const char16_t *pszOperation) noexcept;

// A new T, or NULL both when no memory is left for it and when its
// constructor throws: a creator reports either as an object it could not
// make.
template <typename T, typename... Args>
T *NewObject(Args &&...args) noexcept {
    try {
        return new (std::nothrow) T(std::forward<Args>(args)...);
    } catch (const std::exception &) {
        return nullptr;
    }
}

#endif
