// What the tool does differently on each system, behind one set of calls:
// file names, the standard streams, the editor and flushing to the disk.
// host/posix and host/win32 each implement it, together with the classes
// whose workings differ (DeferredSignals, FileLock, MemoryCopy and the
// private folder of ScratchFile).
#ifndef ORVANE_TOOL_HOST_H
#define ORVANE_TOOL_HOST_H

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace host {

// The tool's arguments as UTF-8, from those its entry point is given:
// bytes from main, or on Windows UTF-16 from wmain, where the standard
// streams are then set to carry bytes (no newline translation for files
// and pipes; a console gets its text through WriteConsoleW).
class Arguments {
public:
    Arguments(int argc, char **argv);
    Arguments(int argc, wchar_t **argv);

    int count() const { return static_cast<int>(m_arguments.size()); }
    char **values() { return m_pointers.data(); }

private:
    // Points m_pointers at m_arguments, with a null pointer last.
    void Point() {
        for (std::string &argument : m_arguments) m_pointers.push_back(argument.data());
        m_pointers.push_back(nullptr);
    }

    std::vector<std::string> m_arguments;
    std::vector<char *> m_pointers;
};

// Ends the tool as the signal (an interrupt) would have; the status to
// return when it does not end there.
int EndBySignal(int signal);

// A UTF-8 file name as the file system takes it.
std::filesystem::path Path(const std::string &utf8);
// A path's name back as UTF-8.
std::string Utf8(const std::filesystem::path &path);

// Returns once the file is at rest: on Windows, a save by another process
// may keep it missing, pending deletion or held without sharing for a
// moment, and this waits that out (a few seconds at most; what remains is
// reported by whoever opens the file next). Elsewhere a save replaces a
// file in one step, and it returns at once.
void AwaitSave(const std::string &path);
// After a load of path failed for the library's reason: true when a save
// by another process may have kept the library out (on Windows the library
// opens the file with full access, sharing reading only, which a save's
// handle refuses for a moment: the reason is the system's words for a
// sharing violation or access denied) and the file opens so now, once any
// such moment has passed: worth loading again. A file that opened and
// held no document is not loaded again. Elsewhere nothing keeps a load
// out, and it is false.
bool SaveMayHaveKeptTheLoadOut(const std::string &path, const std::string &reason);

// The stream is a terminal (a console).
bool IsTerminal(FILE *stream);
// Writes UTF-8 text or bytes: to a console as its own text, elsewhere
// byte for byte.
void Write(FILE *stream, const std::string &bytes);

// Runs the user's editor on path and waits for it; ToolError when it cannot
// run or does not end well, Interrupted when the user interrupted it.
void RunEditor(const std::string &path);
// Which editor edit runs, and where it keeps the text of an encrypted
// container, for the help.
extern const char *const kEditorHelp;
extern const char *const kPrivateTextHelp;

// Gives a file a new name on the same file system, replacing a file of that
// name; false when it cannot (across file systems, for one). On Windows the
// new entry is on the disk when it returns; elsewhere FlushFolder puts it
// there.
bool Rename(const std::string &from, const std::string &to);

// Gives a file a new name that no file has yet, in one step; false when it
// cannot, with bTaken set when a file has the name.
bool RenameToFree(const std::string &from, const std::string &to, bool &bTaken);

// Makes path, which names nothing, a second name of the file original (a
// hard link), so that a save over path keeps all that original is set up
// with: owner, group, permissions, access lists, extended attributes.
// Where no second name can be made (across file systems), path becomes an
// empty file that only the user may open, then given original's owner,
// group and permission bits as far as the system lets the user. ToolError
// when neither can be made.
void MakeStandIn(const std::string &path, const std::string &original);

// Writes a new key file holding text, private to the user (0600; on
// Windows the folder's ACL applies); a file of that name is replaced only
// with bForce. ToolError when it cannot be written.
void WriteKeyFile(const std::string &path, const std::string &text, bool bForce);
// 32 bytes from the system's cryptographic random source.
std::string NewSecretKey();

// Flushes a file, or a folder's entries, to the disk; ToolError when it
// cannot.
void FlushFile(const std::string &path);
void FlushFolder(const std::string &path);

}  // namespace host

#endif
