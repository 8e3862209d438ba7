// The tool's usage beyond what CLI11 says by itself: the command closest
// to a mistyped one, and help laid out for people and for help2man, which
// makes the manual page from --help-all.
#ifndef ORVANE_TOOL_USAGE_H
#define ORVANE_TOOL_USAGE_H

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

// When the command args name (the first argument that is neither an
// option of app nor an option's value) is no command of app, why, with
// the closest command when one is close: "unknown command 'gte'; did you
// mean 'get'?". Otherwise "".
std::string UnknownCommand(const CLI::App &app, const std::vector<std::string> &args);

// The commands whose FILE reads standard input when it is "-", as their
// help says ("- reads standard input"), for the tool's description.
std::vector<std::string> StandardInputCommands(const CLI::App &app);

// Help without CLI11's markers: positionals by their names alone, no
// "REQUIRED" or type of a positional, and in --help-all under "Commands:"
// each command's synopsis with its description, arguments and options
// below it, as help2man makes a subsection of them.
class HelpFormatter : public CLI::Formatter {
public:
    std::string make_option_opts(const CLI::Option *option) const override;
    std::string make_subcommands(const CLI::App *app, CLI::AppFormatMode mode) const override;
    std::string make_expanded(const CLI::App *command) const override;
};

#endif
