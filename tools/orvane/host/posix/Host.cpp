#include "host/Host.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <random>

#include "DeferredSignals.h"
#include "Session.h"

extern char **environ;

namespace {

// Signals blocked while the object lives, to be taken with sigwaitinfo
// rather than missed between a check and a wait.
class BlockedSignals {
public:
    explicit BlockedSignals(std::initializer_list<int> signals) {
        sigemptyset(&m_blocked);
        for (const int signal : signals) sigaddset(&m_blocked, signal);
        sigprocmask(SIG_BLOCK, &m_blocked, &m_previous);
    }
    ~BlockedSignals() { sigprocmask(SIG_SETMASK, &m_previous, nullptr); }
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
    TerminalSignalsToChild() {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGINT, &ignore, &m_interrupt);
        sigaction(SIGQUIT, &ignore, &m_quit);
    }
    ~TerminalSignalsToChild() {
        sigaction(SIGINT, &m_interrupt, nullptr);
        sigaction(SIGQUIT, &m_quit, nullptr);
    }
    TerminalSignalsToChild(const TerminalSignalsToChild &) = delete;
    TerminalSignalsToChild &operator=(const TerminalSignalsToChild &) = delete;

private:
    struct sigaction m_interrupt, m_quit;
};

struct SpawnAttributes {
    SpawnAttributes() { posix_spawnattr_init(&attributes); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
    posix_spawnattr_t attributes;
};

std::string EditorCommand() {
    for (const char *name : {"VISUAL", "EDITOR"}) {
        const char *value = std::getenv(name);
        if (value && *value) return value;
    }
    return "vi";
}

void Flush(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool bSynced = fd >= 0 && ::fsync(fd) == 0;
    const int error = errno;
    if (fd >= 0) ::close(fd);
    if (!bSynced) throw ToolError(kExitFile, "cannot flush '" + path + "' to the disk: " + std::strerror(error));
}

}  // namespace

namespace host {

Arguments::Arguments(int argc, char **argv) : m_arguments(argv, argv + argc) { Point(); }

int EndBySignal(int signal) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return 128 + signal;
}

std::filesystem::path Path(const std::string &utf8) { return utf8; }

std::string Utf8(const std::filesystem::path &path) { return path.string(); }

void AwaitSave(const std::string &) {}

bool SaveMayHaveKeptTheLoadOut(const std::string &, const std::string &) { return false; }

bool IsTerminal(FILE *stream) { return ::isatty(::fileno(stream)); }

void Write(FILE *stream, const std::string &bytes) { std::fwrite(bytes.data(), 1, bytes.size(), stream); }

const char *const kEditorHelp = "$VISUAL or $EDITOR (else vi)";

const char *const kPrivateTextHelp =
    "The text of an encrypted container is kept in a private file on a memory-backed file system "
    "($XDG_RUNTIME_DIR, else /dev/shm; without one, edit refuses), removed however the edit ends.";

// Runs the editor on path through the shell, as an editor given with
// options ("code --wait") needs, and waits for it. The terminal's SIGINT and
// SIGQUIT are the editor's once it runs; SIGTERM and SIGHUP sent to the tool
// are passed on, and end the tool once the editor is gone. Those are blocked
// from before the editor starts and taken as they come; a signal recorded
// before the editor ran is passed on to it as soon as it runs.
void RunEditor(const std::string &path) {
    const std::string editor = EditorCommand();
    const std::string script = editor + " \"$@\"";
    const BlockedSignals blocked({SIGCHLD, SIGTERM, SIGHUP});
    DeferredSignals::ThrowIfPending();
    SpawnAttributes spawn;
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&spawn.attributes, &none);
    posix_spawnattr_setflags(&spawn.attributes, POSIX_SPAWN_SETSIGMASK);
    const char *argv[] = {"sh", "-c", script.c_str(), editor.c_str(), path.c_str(), nullptr};
    pid_t child = 0;
    const int error =
        posix_spawn(&child, "/bin/sh", nullptr, &spawn.attributes, const_cast<char *const *>(argv), environ);
    if (error != 0) throw ToolError(kExitFile, "cannot start the editor '" + editor + "': " + std::strerror(error));
    const TerminalSignalsToChild terminal;
    // A shell waiting for its command waits out a SIGINT sent to it alone,
    // so one that came before the editor ran ends it as SIGTERM.
    if (const int pending = DeferredSignals::Pending()) ::kill(child, pending == SIGINT ? SIGTERM : pending);
    int status = 0;
    for (;;) {
        const int signal = ::sigwaitinfo(&blocked.set(), nullptr);
        if (signal == SIGTERM || signal == SIGHUP) {
            DeferredSignals::Record(signal);
            ::kill(child, signal);
        }
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child) break;
        if (ended < 0) throw ToolError(kExitFile, "cannot wait for the editor: " + std::string(std::strerror(errno)));
    }
    DeferredSignals::ThrowIfPending();
    if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGQUIT))
        throw Interrupted{WTERMSIG(status)};
    if (WIFSIGNALED(status))
        throw ToolError(kExitFile, "the editor '" + editor + "' was ended by signal " +
                                       std::to_string(WTERMSIG(status)) + "; nothing saved");
    if (WEXITSTATUS(status) == 127)
        throw ToolError(kExitFile, "the editor '" + editor + "' cannot be run; set VISUAL or EDITOR");
    if (WEXITSTATUS(status) != 0)
        throw ToolError(kExitFile, "the editor '" + editor + "' exited with status " +
                                       std::to_string(WEXITSTATUS(status)) + "; nothing saved");
}

bool Rename(const std::string &from, const std::string &to) { return ::rename(from.c_str(), to.c_str()) == 0; }

// A file system that cannot rename exclusively takes a second name, which
// is exclusive too, and drops the first.
bool RenameToFree(const std::string &from, const std::string &to, bool &bTaken) {
    int result = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (result != 0 && errno == EINVAL && (result = ::link(from.c_str(), to.c_str())) == 0) ::unlink(from.c_str());
    bTaken = result != 0 && errno == EEXIST;
    return result == 0;
}

// Only root may give a file away; otherwise the file stays the user's, takes
// the group where the user belongs to it, and drops what would open it to
// more people or lend it privileges.
void MakeStandIn(const std::string &path, const std::string &original) {
    if (::link(original.c_str(), path.c_str()) == 0) return;
    struct stat like = {};
    if (::stat(original.c_str(), &like) != 0)
        throw ToolError(kExitFile, "cannot read '" + original + "': " + std::strerror(errno));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw ToolError(kExitFile, "cannot create '" + path + "': " + std::strerror(errno));
    mode_t mode = like.st_mode & 07777;
    if (::fchown(fd, like.st_uid, like.st_gid) != 0) {
        mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
        if (::fchown(fd, static_cast<uid_t>(-1), like.st_gid) != 0) mode &= ~static_cast<mode_t>(S_IRWXG);
    }
    ::fchmod(fd, mode);
    ::close(fd);
}

void FlushFile(const std::string &path) { Flush(path); }

void FlushFolder(const std::string &path) { Flush(path); }

// Made under a new name and renamed over the target, so that the file is
// private from its first byte and never holds part of a key.
void WriteKeyFile(const std::string &path, const std::string &text, bool bForce) {
    struct stat st;
    if (!bForce && ::lstat(path.c_str(), &st) == 0)
        throw ToolError(kExitFile, "'" + path + "' exists: --force replaces it");
    const std::string partial = path + ".orvane-keygen.tmp";
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw ToolError(kExitFile, "cannot create '" + partial + "': " + std::strerror(errno));
    const bool bWritten = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                          ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!bWritten || ::rename(partial.c_str(), path.c_str()) != 0) {
        const std::string reason = std::strerror(bWritten ? errno : error);
        ::unlink(partial.c_str());
        throw ToolError(kExitFile, "cannot write '" + path + "': " + reason);
    }
}

std::string NewSecretKey() {
    std::random_device source("/dev/urandom");
    std::string key;
    while (key.size() < 32) {
        const unsigned int value = source();
        for (int i = 0; i < 4; ++i) key += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return key;
}

}  // namespace host
