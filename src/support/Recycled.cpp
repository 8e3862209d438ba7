#include "Recycled.h"

namespace recycling {
namespace {

// Made on a thread when it first keeps a block; its end frees the blocks.
struct Cleanup {
    ~Cleanup() {
        FreeSpares();
        t_spares.bEnded = true;
    }
};

}  // namespace

void ArmCleanup() noexcept {
    static thread_local Cleanup cleanup;
    (void)cleanup;
    t_spares.bCleanupArmed = true;
}

void FreeSpares() noexcept {
    for (Spares::Slot &slot : t_spares.slots) {
        ::operator delete(slot.p);
        slot.p = nullptr;
    }
}

}  // namespace recycling
