#include "DeferredSignals.h"

#include <signal.h>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
volatile sig_atomic_t g_pending = 0;

void OnSignal(int signal) { g_pending = signal; }

}  // namespace

struct DeferredSignals::Previous {
    struct sigaction actions[3];
};

// Without SA_RESTART a wait or read in progress returns EINTR, so the tool
// notices the signal at once.
DeferredSignals::DeferredSignals() : m_previous(new Previous) {
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &action, &m_previous->actions[i]);
}

DeferredSignals::~DeferredSignals() {
    for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &m_previous->actions[i], nullptr);
}

int DeferredSignals::Pending() { return g_pending; }

void DeferredSignals::Record(int signal) { g_pending = signal; }

void DeferredSignals::ThrowIfPending() {
    if (g_pending) throw Interrupted{g_pending};
}
