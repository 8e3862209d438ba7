#include "Usage.h"

#include <algorithm>

namespace {

// The edits that make one word another: a letter added, dropped, changed,
// or two neighbours swapped ("gte" is one from "get").
size_t Distance(const std::string &a, const std::string &b) {
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

std::vector<std::string> CommandNames(const CLI::App &app) {
    std::vector<std::string> names;
    for (const CLI::App *command : app.get_subcommands({})) names.push_back(command->get_name());
    return names;
}

// Whether arg is an option of app that takes its value from the next
// argument (--key-file FILE, -N PREFIX=URI), not after '='.
bool TakesNextArgument(const CLI::App &app, const std::string &arg) {
    if (arg.find('=') != std::string::npos) return false;
    const CLI::Option *option = app.get_option_no_throw(arg);
    return option && option->get_items_expected_max() > 0;
}

// The commands closest to word, when any is within a third of its length
// (one edit at least): a slip of the fingers, not another word.
std::vector<std::string> Closest(const std::vector<std::string> &names, const std::string &word) {
    const size_t allowed = std::max<size_t>(1, word.size() / 3);
    size_t best = allowed + 1;
    std::vector<std::string> closest;
    for (const std::string &name : names) {
        const size_t distance = Distance(word, name);
        if (distance < best) closest.clear();
        if (distance <= std::min(best, allowed)) closest.push_back(name);
        best = std::min(best, distance);
    }
    return closest;
}

std::string Quoted(const std::vector<std::string> &names, const std::string &last) {
    std::string text;
    for (const std::string &name : names)
        text += (text.empty() ? "'" : &name == &names.back() ? "' " + last + " '" : "', '") + name;
    return text + "'";
}

// Each line of text that holds any, after indent.
std::string Indented(const std::string &text, const std::string &indent) {
    std::string out;
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
        end = std::min(text.find('\n', at), text.size());
        if (end > at) out += indent + text.substr(at, end - at);
        out += '\n';
    }
    return out;
}

}  // namespace

std::string UnknownCommand(const CLI::App &app, const std::vector<std::string> &args) {
    for (auto arg = args.begin(); arg != args.end(); ++arg) {
        if (*arg == "--") return "";
        if (arg->size() > 1 && (*arg)[0] == '-') {
            if (TakesNextArgument(app, *arg) && arg + 1 != args.end()) ++arg;
            continue;
        }
        const std::vector<std::string> names = CommandNames(app);
        if (std::find(names.begin(), names.end(), *arg) != names.end()) return "";
        const std::vector<std::string> closest = Closest(names, *arg);
        return "unknown command '" + *arg + "'; " +
               (closest.empty() ? "the commands are " + Quoted(names, "and") : "did you mean " + Quoted(closest, "or") + "?");
    }
    return "";
}

std::vector<std::string> StandardInputCommands(const CLI::App &app) {
    std::vector<std::string> names;
    for (const CLI::App *command : app.get_subcommands({})) {
        const auto reads = [](const CLI::Option *option) {
            return option->get_positional() && option->get_description().find("- reads standard input") != std::string::npos;
        };
        if (!command->get_options(reads).empty()) names.push_back(command->get_name());
    }
    return names;
}

std::string HelpFormatter::make_option_opts(const CLI::Option *option) const {
    if (option->get_positional()) return "";
    std::string opts;
    if (option->get_type_size() != 0) opts += " " + option->get_type_name();
    if (!option->get_envname().empty()) opts += " (or $" + option->get_envname() + ")";
    // Sorted by name: CLI11 keeps them in the order of their addresses.
    std::vector<std::string> excluded;
    for (const CLI::Option *other : option->get_excludes()) excluded.push_back(other->get_name());
    std::sort(excluded.begin(), excluded.end());
    for (const std::string &name : excluded) opts += (&name == &excluded.front() ? "; not with " : ", ") + name;
    return opts;
}

// The commands under one heading: their names and descriptions in --help,
// each one whole in --help-all.
std::string HelpFormatter::make_subcommands(const CLI::App *app, CLI::AppFormatMode mode) const {
    const std::vector<const CLI::App *> commands = app->get_subcommands({});
    if (commands.empty()) return "";
    std::string out = "\nCommands:\n";
    for (const CLI::App *command : commands)
        out += mode == CLI::AppFormatMode::All ? make_expanded(command) + "\n" : make_subcommand(command);
    return out;
}

// A command in --help-all: its synopsis, then its description and its
// arguments and options (but the help options) indented below it, a blank line
// between them, which help2man lays out as a paragraph and a list.
std::string HelpFormatter::make_expanded(const CLI::App *command) const {
    const std::string usage = make_usage(command, command->get_name());
    std::string arguments;
    for (const CLI::Option *option : command->get_options({})) {
        if (option != command->get_help_ptr() && option != command->get_help_all_ptr())
            arguments += make_option(option, option->get_positional());
    }
    return "  " + usage.substr(usage.find(':') + 2) + Indented(make_description(command), "      ") + "\n" +
           Indented(arguments, "    ");
}
