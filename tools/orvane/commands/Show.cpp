// show: prints documents as XML, whatever their mode.
#include "commands/Commands.h"

#include "Output.h"

namespace {

class Show : public Command {
public:
    // Registers show with one required FILE argument that takes several names, each checked by
    // Utf8NameFault, plus the option shared through AddKeyName.
    CLI::App *Define(CLI::App &app, ToolOptions &tool) override {
        CLI::App *command = app.add_subcommand("show", "Print the document as XML, whatever the file's mode.");
        command
            ->add_option("FILE", m_files,
                         "Documents or containers; - reads standard input. With several, each line starts with FILE:")
            ->check(Utf8NameFault)
            ->required();
        AddKeyName(*command, tool);
        return command;
    }

    int Run(Session &session) override {
        // The lambda returns kExitOk on every path it reaches, so no other status comes from its
        // return value; Text is read only after LoadSource has run for the same file.
        return EachFile(m_files, [&session](const std::string &file) {
            LoadSource(session, file);
            Print(session.Text());
            return kExitOk;
        });
    }

private:
    std::vector<std::string> m_files;
};

}  // namespace

std::unique_ptr<Command> ShowCommand() { return std::make_unique<Show>(); }
