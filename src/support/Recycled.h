// Allocation for the objects handed out to hosts, with one spare block per
// object size and thread. A host walking a tree makes and releases a node
// object and an attribute object at every step: the block a release gives
// back serves the next object of that size on the same thread without a
// trip through the allocator. The spares are freed when the thread ends.
//
// Not on Windows, where a DLL's thread-local destructors could run after
// the library was unloaded, nor under AddressSanitizer, which must go on
// seeing every use of a released object.
#ifndef ORVANE_RECYCLED_H
#define ORVANE_RECYCLED_H

#include <cstddef>
#include <new>

namespace recycling {

#if defined(_WIN32) || defined(__SANITIZE_ADDRESS__)
inline constexpr bool kEnabled = false;
#else
inline constexpr bool kEnabled = true;
#endif

// A thread's spare blocks: plain data, so that reaching them costs no
// initialisation check. Two sizes are made often enough to keep a block
// for: the node object's and the attribute object's.
struct Spares {
    struct Slot {
        std::size_t nSize;
        void *p;
    };
    Slot slots[2];
    bool bCleanupArmed;  // the thread's end frees the slots
    bool bEnded;         // the slots are freed: keep nothing more
};
inline thread_local Spares t_spares{};

// Arms the freeing of this thread's spares at the thread's end.
void ArmCleanup() noexcept;
// Frees this thread's spares now (for a caller that counts the blocks the
// process holds).
void FreeSpares() noexcept;

// This thread's spare block of nSize bytes, taken; NULL when there is none.
inline void *Take(std::size_t nSize) noexcept {
    for (Spares::Slot &slot : t_spares.slots) {
        if (slot.nSize == nSize && slot.p) {
            void *p = slot.p;
            slot.p = nullptr;
            return p;
        }
    }
    return nullptr;
}

// Keeps p, a block of nSize bytes, as this thread's spare of that size;
// false when there is one already, or the thread is ending.
inline bool Keep(void *p, std::size_t nSize) noexcept {
    Spares &spares = t_spares;
    if (spares.bEnded) return false;
    for (Spares::Slot &slot : spares.slots) {
        if (slot.nSize == 0) {
            if (!spares.bCleanupArmed) ArmCleanup();
            slot.nSize = nSize;
        }
        if (slot.nSize != nSize) continue;
        if (slot.p) return false;
        slot.p = p;
        return true;
    }
    return false;
}

}  // namespace recycling

// Derive T from Recycled<T> to allocate its objects this way.
template <typename T>
class Recycled {
public:
    static void *operator new(std::size_t nSize, const std::nothrow_t &) noexcept {
        if constexpr (recycling::kEnabled) {
            if (void *p = recycling::Take(nSize)) return p;
        }
        return ::operator new(nSize, std::nothrow);
    }
    static void *operator new(std::size_t nSize) {
        if (void *p = operator new(nSize, std::nothrow)) return p;
        throw std::bad_alloc();
    }
    static void operator delete(void *p, std::size_t nSize) noexcept {
        if constexpr (recycling::kEnabled) {
            if (p && recycling::Keep(p, nSize)) return;
        }
        ::operator delete(p);
    }
    // Called when a constructor throws.
    static void operator delete(void *p, const std::nothrow_t &) noexcept { ::operator delete(p); }
};

#endif
