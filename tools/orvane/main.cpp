// orvane: inspect and edit XML documents and Orvane containers. Each
// command is a file of commands/; this builds the command line from their
// table, parses it and runs the command given.
#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "DeferredSignals.h"
#include "Output.h"
#include "Session.h"
#include "Usage.h"
#include "commands/Commands.h"
#include "host/Host.h"

namespace {

// The commands, in the order the help lists them.
using CommandMaker = std::unique_ptr<Command> (*)();
constexpr CommandMaker kCommands[] = {
    ShowCommand, InfoCommand, GetCommand, SetCommand, RemoveCommand, AddCommand, RenameCommand, TreeCommand,
    ConvertCommand, EditCommand, MoveCommand, CreateCommand, RekeyCommand, ValidateCommand, KeyGenCommand};

// What is wrong with a -N PREFIX=URI, or "".
std::string NamespaceBindingFault(const std::string &binding) {
    const size_t equals = binding.find('=');
    if (equals == std::string::npos) return "expected PREFIX=URI";
    const std::string prefix = binding.substr(0, equals), uri = binding.substr(equals + 1);
    const auto nameChar = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-';
    };
    if (prefix.empty() || !(std::isalpha(static_cast<unsigned char>(prefix[0])) || prefix[0] == '_') ||
        !std::all_of(prefix.begin(), prefix.end(), nameChar))
        return "'" + prefix + "' is no namespace prefix: letters, digits, '_', '.' and '-', not first a digit";
    if (prefix == "xml" || prefix == "xmlns") return "the prefix " + prefix + " cannot be bound";
    if (uri.empty()) return "a namespace URI is expected after '='";
    if (uri.find('\'') != std::string::npos && uri.find('"') != std::string::npos)
        return "a namespace URI cannot hold both kinds of quote";
    return "";
}

std::vector<std::pair<std::string, std::string>> NamespaceBindings(const std::vector<std::string> &given) {
    std::vector<std::pair<std::string, std::string>> bindings;
    for (const std::string &binding : given) {
        const size_t equals = binding.find('=');
        bindings.emplace_back(binding.substr(0, equals), binding.substr(equals + 1));
    }
    return bindings;
}

std::string VersionText() {
    return std::string("orvane ") + ORVANE_VERSION + " (library " + KivXmlVersion() + ")";
}

// The tool's own options, which may also follow the command.
void AddToolOptions(CLI::App &app, ToolOptions &tool) {
    app.name("orvane");
    app.formatter(std::make_shared<HelpFormatter>());
    app.require_subcommand(1);
    // Paths and XPath expressions start with "/": never options, not even
    // on Windows.
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", VersionText(), "Print the tool's and the library's version");
    app.set_help_all_flag("--help-all", "Print the help of every command");
    app.add_flag("-v,--verbose", tool.bVerbose, "Show the library's own messages on standard error");
    app.fallthrough();
    app.add_option("-N,--namespace", tool.namespaces,
                   "Bind PREFIX to the namespace URI in XPath expressions, over the document's own prefixes; "
                   "may be repeated")
        ->type_name("PREFIX=URI")
        ->allow_extra_args(false)
        ->check(NamespaceBindingFault);
    app.add_option("--key-file", tool.keyFile,
                   "Secret key file (32 bytes, or 64 hexadecimal digits, private to its owner): opens containers "
                   "saved with it, and every encrypted save is keyed by it instead of the file name")
        ->type_name("FILE")
        ->envname("ORVANE_KEY_FILE");
}

// The tool's description, which names the commands that read standard
// input as their own help says.
void Describe(CLI::App &app) {
    const std::vector<std::string> commands = StandardInputCommands(app);
    std::string readers;
    for (const std::string &command : commands)
        readers += (readers.empty() ? "" : &command == &commands.back() ? " and " : ", ") + command;
    app.description("Inspect and edit XML documents and Orvane containers (plain, gzip, compressed and/or "
                    "encrypted). Paths, values and text are UTF-8; FILE - reads standard input for " + readers +
                    ", and OUT - writes standard output for convert; set, rm, add and rename with FILE - write "
                    "the result to standard output.");
}

int RunTool(host::Arguments arguments) {
    const int argc = arguments.count();
    char **const argv = arguments.values();
    CLI::App app;
    ToolOptions tool;
    AddToolOptions(app, tool);
    std::vector<std::unique_ptr<Command>> commands;
    Command *chosen = nullptr;
    for (const CommandMaker make : kCommands) {
        Command &command = *commands.emplace_back(make());
        command.Define(app, tool)->callback([&chosen, &command] {
            command.Check();
            chosen = &command;
        });
    }
    Describe(app);
    const std::string unknown = UnknownCommand(app, std::vector<std::string>(argv + 1, argv + argc));
    if (!unknown.empty()) {
        Note(unknown);
        return kExitUsage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion &e) {
        return app.exit(e);
    } catch (const CLI::ParseError &e) {
        app.exit(e);
        return kExitUsage;
    }
    try {
        Session session(tool.bVerbose);
        session.SetKeyName(tool.keyName);
        if (chosen->ReadsWithKeyFile()) session.SetKeyFile(tool.keyFile);
        session.SetNamespaces(NamespaceBindings(tool.namespaces));
        return chosen->Run(session);
    } catch (const ToolError &e) {
        Note(e.what());
        return e.status();
    } catch (const Interrupted &e) {
        // Everything the tool made is gone: end as the signal would have.
        return host::EndBySignal(e.signal);
    }
}

}  // namespace

// The one entry point of both systems: Windows gives the arguments as
// UTF-16 to wmain (-municode), the others as bytes to main.
#ifdef _WIN32
int wmain(int argc, wchar_t **argv) { return RunTool(host::Arguments(argc, argv)); }
#else
int main(int argc, char **argv) { return RunTool(host::Arguments(argc, argv)); }
#endif
