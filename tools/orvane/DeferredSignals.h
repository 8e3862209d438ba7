// The signals that end the tool (an interrupt, a request to terminate, a
// closed terminal) held back while it has something to remove: an object of
// this class records them instead of letting them end the tool, and the tool
// ends by the signal once it has cleaned up (Interrupted, which main turns
// into the signal again).
#ifndef ORVANE_TOOL_DEFERREDSIGNALS_H
#define ORVANE_TOOL_DEFERREDSIGNALS_H

#include <memory>

// Thrown to end the tool by a signal after the unwinding removed what the
// tool made.
struct Interrupted {
    int signal;
};

class DeferredSignals {
public:
    DeferredSignals();
    ~DeferredSignals();
    DeferredSignals(const DeferredSignals &) = delete;
    DeferredSignals &operator=(const DeferredSignals &) = delete;

    // The signal received, or 0.
    static int Pending();
    // Records a signal taken by other means (while waiting for an editor).
    static void Record(int signal);
    // Throws Interrupted when a signal was received.
    static void ThrowIfPending();

private:
    // The handlers in place before, restored at the end.
    struct Previous;
    std::unique_ptr<Previous> m_previous;
};

#endif
