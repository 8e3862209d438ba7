// A command of the tool: its options, the checks that need them all, and
// what it does, each command in a file of commands/. main.cpp builds the
// command line from their table, parses it and runs the command given.
#ifndef ORVANE_TOOL_COMMAND_H
#define ORVANE_TOOL_COMMAND_H

#include <functional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "Session.h"
#include "StorageMode.h"

// The tool's own options, which every command takes too.
struct ToolOptions {
    bool bVerbose = false;
    std::vector<std::string> namespaces;
    std::string keyFile;
    // Set by each command's --key-name.
    std::string keyName;
};

class Command {
public:
    virtual ~Command() = default;
    // Adds the command and its options to app and returns it; tool lives
    // as long as the command.
    virtual CLI::App *Define(CLI::App &app, ToolOptions &tool) = 0;
    // Checks what the options say together, once the command line is
    // parsed: a CLI::ValidationError, reported as a usage error.
    virtual void Check() {}
    virtual int Run(Session &session) = 0;
    // Whether --key-file (or ORVANE_KEY_FILE) opens what the command reads;
    // a command that writes a key file reads none.
    virtual bool ReadsWithKeyFile() const { return true; }
};

// ------------------------------------------------------------- options

// The help of an XPATH argument.
extern const char *const kXPathHelp;

// Checks of an option's value: what is wrong with it, or "".
// The library takes file names as UTF-16: bytes that are no UTF-8 would
// reach another file, so such a name is refused before anything opens.
std::string Utf8NameFault(const std::string &name);
// What is wrong with a NAME=VALUE, or "".
std::string AssignmentFault(const std::string &assignment);

void AddKeyName(CLI::App &command, ToolOptions &tool);
// --all and --first of a changing command; verb says what it does to each.
void AddChoice(CLI::App &command, const std::string &verb, bool &bAll, bool &bFirst);
// FILE of a changing command, and the storage options of what it writes
// to standard output for FILE -.
void AddChanged(CLI::App &command, std::string &file, ModeOptions &output);
// FILE... and XPATH of a reading command. CLI11 gives every argument to
// the list of files: the last of several is then taken as XPATH (where
// XPATH is optional, only when it names no file).
void AddFilesAndPath(CLI::App &command, std::vector<std::string> &files, std::string &xpath,
                     const std::string &pathHelp, bool bPathRequired);

// ---------------------------------------------------------------- work

// Loads FILE: standard input for "-", and a pipe such as /dev/stdin
// through a copy in memory.
void LoadSource(Session &session, const std::string &file);

// Where a message finds nothing: " in FILE", or "" when the note names the
// file already (see NamedLines).
std::string InFile(const std::string &file);

// Runs a reading command on each file in turn. With several, every line
// printed starts with the file's name and every note names it, as grep's
// do; a file that fails is reported and the others still run, and the
// status is the worst of them.
int EachFile(const std::vector<std::string> &files, const std::function<int(const std::string &)> &command);

#endif
