/*
 * Installs one handler for the three signals in kSignals. The handler only records the latest
 * signal, and the destructor puts the previous handlers back. BlockedSignals masks the given
 * signals for its lifetime, and TerminalSignalsToChild makes this process ignore SIGINT and
 * SIGQUIT until it is destroyed.
 */
#include "DeferredSignals.h"

namespace {

// volatile sig_atomic_t is the type the C standard lets a signal handler write.
volatile sig_atomic_t g_pending = 0;

// A later signal overwrites an earlier one.
void OnSignal(int signal) { g_pending = signal; }

}  // namespace

// Without SA_RESTART a wait or read in progress returns EINTR, so the tool
// notices the signal at once.
DeferredSignals::DeferredSignals() {
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &action, &m_previous[i]);
}

DeferredSignals::~DeferredSignals() {
    for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &m_previous[i], nullptr);
}

int DeferredSignals::Pending() { return g_pending; }

void DeferredSignals::Record(int signal) { g_pending = signal; }

void DeferredSignals::ThrowIfPending() {
    // g_pending is never reset, so once it is set every later call throws.
    if (g_pending) throw Interrupted{g_pending};
}

BlockedSignals::BlockedSignals(std::initializer_list<int> signals) {
    sigemptyset(&m_blocked);
    for (const int signal : signals) sigaddset(&m_blocked, signal);
    sigprocmask(SIG_BLOCK, &m_blocked, &m_previous);
}

// SIG_SETMASK restores the exact mask in place before, rather than unblocking signals that were
// blocked already.
BlockedSignals::~BlockedSignals() { sigprocmask(SIG_SETMASK, &m_previous, nullptr); }

TerminalSignalsToChild::TerminalSignalsToChild() {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &m_interrupt);
    sigaction(SIGQUIT, &ignore, &m_quit);
}

TerminalSignalsToChild::~TerminalSignalsToChild() {
    sigaction(SIGINT, &m_interrupt, nullptr);
    sigaction(SIGQUIT, &m_quit, nullptr);
}
