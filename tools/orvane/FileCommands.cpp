#include "FileCommands.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include <libxml/parser.h>

#include "DeferredSignals.h"
#include "HostText.h"
#include "ScratchFile.h"

extern char **environ;

namespace fs = std::filesystem;

namespace {

// ------------------------------------------------------------------ edit

std::string EditorCommand() {
    for (const char *name : {"VISUAL", "EDITOR"}) {
        const char *value = std::getenv(name);
        if (value && *value) return value;
    }
    return "vi";
}

struct SpawnAttributes {
    SpawnAttributes() { posix_spawnattr_init(&attributes); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
    posix_spawnattr_t attributes;
};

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

struct FreeParserContext {
    void operator()(xmlParserCtxt *p) const { xmlFreeParserCtxt(p); }
};
struct FreeDocument {
    void operator()(xmlDoc *p) const { xmlFreeDoc(p); }
};

// What is wrong with edited text, where libxml2 finds it: "not well-formed
// XML at line L, column C: what"; empty when libxml2 finds nothing. Text
// declared in another encoding than UTF-8 is refused as well: the host side
// of the interfaces is UTF-8.
std::string WhatIsWrong(const std::string &text) {
    const std::unique_ptr<xmlParserCtxt, FreeParserContext> context(xmlNewParserCtxt());
    if (!context) throw ToolError(kExitFile, "cannot check the edited text: out of memory");
    const std::unique_ptr<xmlDoc, FreeDocument> doc(
        xmlCtxtReadMemory(context.get(), text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    const xmlError *fault = xmlCtxtGetLastError(context.get());
    if (!fault || fault->code == XML_ERR_OK)
        return IsUtf8(text) ? "" : "not UTF-8: keep the declaration's encoding=\"UTF-8\"";
    std::string what = fault->message ? fault->message : "";
    while (!what.empty() && (what.back() == '\n' || what.back() == ' ')) what.pop_back();
    return "not well-formed XML at line " + std::to_string(fault->line) + ", column " + std::to_string(fault->int2) +
           ": " + what;
}

// Asks on the terminal whether to edit again; no terminal means no.
bool AskToEditAgain() {
    if (!::isatty(STDIN_FILENO)) return false;
    std::fputs("Edit again? [Y/n] ", stderr);
    char answer[64];
    const bool bAnswered = std::fgets(answer, sizeof answer, stdin) != nullptr;
    DeferredSignals::ThrowIfPending();
    return bAnswered && answer[0] != 'n' && answer[0] != 'N';
}

// The scratch file takes the document's name, so that an editor that
// chooses its syntax by extension sees XML.
std::string ScratchName(const std::string &file) {
    const std::string name = fs::path(file).filename().string();
    return fs::path(name).extension() == ".xml" ? name : name + ".xml";
}

// -------------------------------------------------------------------- mv

// Flushes a file or folder to the disk.
void Sync(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool bSynced = fd >= 0 && ::fsync(fd) == 0;
    const int error = errno;
    if (fd >= 0) ::close(fd);
    if (!bSynced) throw ToolError(kExitFile, "cannot flush '" + path + "' to the disk: " + std::strerror(error));
}

std::string FolderOf(const std::string &path) {
    const fs::path folder = fs::path(path).parent_path();
    return folder.empty() ? "." : folder.string();
}

}  // namespace

int Edit(Session &session, const std::string &file) {
    session.LoadForChange(file);
    if (session.storage().bGzipFile)
        throw ToolError(kExitFile,
                        "cannot edit '" + file +
                            "': a gzip-compressed plain XML file cannot be written "
                            "back as one from edited text; 'orvane convert --compress' makes it a container");
    const std::string original = session.Text();
    const DeferredSignals signals;
    // Only an encrypted file's text is kept off the disk: the others' text
    // is on the disk already.
    const ScratchFile scratch(ScratchName(file), original, session.storage().bEncrypt);
    for (;;) {
        RunEditor(scratch.path());
        const std::string edited = scratch.Read();
        if (edited == original) {
            std::fprintf(stderr, "orvane: no changes; '%s' is left as it was\n", file.c_str());
            return kExitOk;
        }
        const std::string wrong = WhatIsWrong(edited);
        if (wrong.empty() && session.Replace(edited)) break;
        std::fprintf(
            stderr, "orvane: the edited text is %s\n",
            wrong.empty() ? "not a document the library accepts (run with --verbose to see why)" : wrong.c_str());
        if (!AskToEditAgain()) throw ToolError(kExitFile, "nothing saved; '" + file + "' is left as it was");
    }
    session.SaveInPlace();
    return kExitOk;
}

int Move(Session &session, const std::string &from, const std::string &target, bool bForce) {
    std::error_code error;
    const std::string to =
        fs::is_directory(target, error) ? (fs::path(target) / fs::path(from).filename()).string() : target;
    const bool bSame = fs::equivalent(from, to, error);
    if (bSame && session.keyName().empty())
        throw ToolError(kExitUsage, "'" + from + "' and '" + to + "' are the same file");
    if (!bSame && fs::symlink_status(to, error).type() != fs::file_type::not_found && !bForce)
        throw ToolError(kExitFile, "'" + to + "' exists; give --force to replace it");
    session.LoadForChange(from);
    session.Lock(to);
    // A file whose bytes do not depend on its name keeps them: a rename is
    // atomic and keeps everything. Across file systems it is saved anew.
    if (!session.storage().bEncrypt && !bSame && (fs::rename(from, to, error), !error)) {
        Sync(FolderOf(to));
        if (FolderOf(to) != FolderOf(from)) Sync(FolderOf(from));
        return kExitOk;
    }
    const fs::perms permissions = fs::status(from, error).permissions();
    session.SaveAs(to, session.storage());
    fs::permissions(to, permissions, error);
    if (error)
        throw ToolError(kExitFile, "'" + to + "' is written, but its permissions cannot be set like those of '" + from +
                                       "': " + error.message() + "; '" + from + "' is kept");
    Sync(to);
    Sync(FolderOf(to));
    if (bSame) return kExitOk;
    if (!fs::remove(from, error))
        throw ToolError(kExitFile, "'" + to + "' is written, but '" + from + "' cannot be removed: " + error.message());
    Sync(FolderOf(from));
    return kExitOk;
}
