/*
 * Helpers that the commands share: checks of option values, the functions that add common options
 * to a CLI11 command, loading of a source file, and running a reading command over several files.
 * CLI11 hands every positional argument to FILE, and the FILE callback in AddFilesAndPath moves
 * the last one to XPATH. EachFile then runs the command once for each file, prefixing its output
 * with the file's name and folding the exit statuses into the worst one.
 */
#include "Command.h"

#include <algorithm>
#include <filesystem>

#include "HostText.h"
#include "Input.h"
#include "Output.h"
#include "host/Host.h"

namespace {

// Whether an argument names a file: standard input ("-"), or anything on
// the disk (a folder is then refused as one).
bool NamesAFile(const std::string &argument) {
    std::error_code error;
    // The error_code overload does not throw: a path whose existence cannot be checked counts as
    // naming no file.
    return argument == kStandardStream || std::filesystem::exists(host::Path(argument), error);
}

}  // namespace

const char *const kXPathHelp =
    "XPath 1.0 expression, evaluated from the document node. The document's own namespace prefixes are bound, "
    "and its root's default namespace both to plain element names and to the prefix _; -N binds more";

std::string Utf8NameFault(const std::string &name) {
    // CLI11 takes an empty string from a check as a pass.
    return IsUtf8(name) ? std::string() : "not UTF-8: a file name must be UTF-8 text to reach that file";
}

std::string AssignmentFault(const std::string &assignment) {
    // Only the presence of '=' is checked, so "=x" passes with an empty NAME.
    return assignment.find('=') == std::string::npos ? "expected NAME=..." : "";
}

void AddKeyName(CLI::App &command, ToolOptions &tool) {
    command
        .add_option("--key-name", tool.keyName,
                    "Open an encrypted container with the key of this file name, the one it was saved under, "
                    "instead of its own; saved in place, it keeps that key")
        ->type_name("NAME")
        ->check(Utf8NameFault);
}

void AddChoice(CLI::App &command, const std::string &verb, bool &bAll, bool &bFirst) {
    CLI::Option *all = command.add_flag("--all", bAll, "When XPATH matches several elements, " + verb + " each");
    // excludes makes giving both flags a CLI11 usage error, raised while parsing.
    command.add_flag("--first", bFirst, "When XPATH matches several elements, " + verb + " the first only")
        ->excludes(all);
}

void AddChanged(CLI::App &command, std::string &file, ModeOptions &output) {
    command
        .add_option("FILE", file, "Document or container; - reads standard input and writes the result to "
                                  "standard output")
        ->check(Utf8NameFault)
        ->required();
    output.AddTo(command, "Encrypt with the secret key of --key-file (standard output has no file name to key it)",
                 "Standard output (FILE -), plain XML unless told");
}

void AddFilesAndPath(CLI::App &command, std::vector<std::string> &files, std::string &xpath,
                     const std::string &pathHelp, bool bPathRequired) {
    command
        .add_option_function<std::vector<std::string>>(
            "FILE",
            [&files, &command, bPathRequired](const std::vector<std::string> &given) {
                files = given;
                // A single argument always stays a file. With "a.xml b.xml //x" and XPATH
                // required, "//x" becomes XPATH. Where XPATH is optional and the last argument
                // exists on disk, every argument stays a file.
                if (files.size() < 2 || (!bPathRequired && NamesAFile(files.back()))) return;
                // add_result feeds XPATH as if it had been given by itself.
                command.get_option("XPATH")->add_result(files.back());
                files.pop_back();
            },
            "Documents or containers; - reads standard input. With several, each line printed starts with "
            "FILE:, and the status is the worst of them")
        ->check(Utf8NameFault)
        ->required();
    CLI::Option *path = command.add_option("XPATH", xpath, pathHelp);
    if (bPathRequired) path->required();
}

void LoadSource(Session &session, const std::string &file) {
    // A regular file is loaded directly. "-" and streams are loaded from a copy in memory, and the
    // name given is passed on as the second argument.
    if (file != kStandardStream && !IsStream(file)) return session.Load(file);
    const MemoryCopy copy(file);
    session.Load(copy.path(), file);
}

std::string InFile(const std::string &file) {
    // While NamedLines is active, each note already starts with the file's name.
    if (NamedLines::Active()) return "";
    return file == kStandardStream ? " in standard input" : " in '" + file + "'";
}

int EachFile(const std::vector<std::string> &files, const std::function<int(const std::string &)> &command) {
    // A single file gets no name prefix, and its ToolError reaches the caller unchanged.
    if (files.size() == 1) return command(files.front());
    int worst = kExitOk;
    for (const std::string &file : files) {
        const NamedLines named(file == kStandardStream ? "(standard input)" : file);
        try {
            // The worst status is the highest number.
            worst = std::max(worst, command(file));
        } catch (const ToolError &e) {
            Note(e.what());
            worst = std::max(worst, static_cast<int>(e.status()));
        }
    }
    return worst;
}
