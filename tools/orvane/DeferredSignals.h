// The signals that end the tool (SIGINT, SIGTERM, SIGHUP) held back while
// it has something to remove: an object of this class records them instead
// of letting them end the tool, and the tool ends by the signal once it has
// cleaned up (Interrupted, which main turns into the signal again).
#ifndef ORVANE_TOOL_DEFERREDSIGNALS_H
#define ORVANE_TOOL_DEFERREDSIGNALS_H

#include <signal.h>

#include <initializer_list>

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
    // Records a signal taken by other means (sigwaitinfo).
    static void Record(int signal);
    // Throws Interrupted when a signal was received.
    static void ThrowIfPending();

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction m_previous[3];
};

// Signals blocked while the object lives, to be taken with sigwaitinfo
// rather than missed between a check and a wait.
class BlockedSignals {
public:
    explicit BlockedSignals(std::initializer_list<int> signals);
    ~BlockedSignals();
    BlockedSignals(const BlockedSignals &) = delete;
    BlockedSignals &operator=(const BlockedSignals &) = delete;

    const sigset_t &set() const { return m_blocked; }

private:
    sigset_t m_blocked, m_previous;
};

// While it lives, SIGINT and SIGQUIT from the terminal go to a program the
// tool waits for (an editor uses them for its own ends), not to the tool.
class TerminalSignalsToChild {
public:
    TerminalSignalsToChild();
    ~TerminalSignalsToChild();
    TerminalSignalsToChild(const TerminalSignalsToChild &) = delete;
    TerminalSignalsToChild &operator=(const TerminalSignalsToChild &) = delete;

private:
    struct sigaction m_interrupt, m_quit;
};

#endif
