// Keeps exceptions inside the library.
//
// The library's own code raises no exceptions, but strings and standard
// containers do when memory runs out (std::bad_alloc, std::length_error).
// Every interface operation therefore ends in the handler of Operation.h
// (ORVANE_CATCH_RETURN), which turns such an exception into the operation's
// failure result. Everything an operation holds is owned by RAII, so the
// unwinding releases it. An entry trace written before the exception gets
// no exit trace.
#ifndef ORVANE_EXCEPTIONBOUNDARY_H
#define ORVANE_EXCEPTIONBOUNDARY_H

#include <exception>
#include <memory>
#include <new>
#include <utility>

// A new T, or empty both when no memory is left for it and when its
// constructor throws: a creator reports either as an object it could not
// make.
template <typename T, typename... Args>
std::unique_ptr<T> NewObject(Args &&...args) noexcept {
    try {
        return std::unique_ptr<T>(new (std::nothrow) T(std::forward<Args>(args)...));
    } catch (const std::exception &) {
        return nullptr;
    }
}

#endif
