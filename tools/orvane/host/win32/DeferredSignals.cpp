#include "DeferredSignals.h"

#include <csignal>

#include <atomic>

#include "host/win32/Win32.h"

namespace {

std::atomic<int> g_pending{0};
std::atomic<bool> g_toChild{false};

// Ctrl+C and Ctrl+Break are recorded as an interrupt. Closing the console,
// logging off and shutting down end the process when the handler returns,
// whatever it does: those are left to the system.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    if (!g_toChild) g_pending = SIGINT;
    return TRUE;
}

}  // namespace

struct DeferredSignals::Previous {};

DeferredSignals::DeferredSignals() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

DeferredSignals::~DeferredSignals() { SetConsoleCtrlHandler(OnConsoleEvent, FALSE); }

int DeferredSignals::Pending() { return g_pending; }

void DeferredSignals::Record(int signal) { g_pending = signal; }

void DeferredSignals::ThrowIfPending() {
    if (g_pending) throw Interrupted{g_pending};
}

host::InterruptsToChild::InterruptsToChild() { g_toChild = true; }

host::InterruptsToChild::~InterruptsToChild() { g_toChild = false; }
