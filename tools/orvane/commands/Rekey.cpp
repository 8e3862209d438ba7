// rekey: moves encrypted containers to another key.
#include "commands/Commands.h"

#include "Change.h"

namespace {

class Rekey : public Command {
public:
    CLI::App *Define(CLI::App &app, ToolOptions &tool) override {
        m_tool = &tool;
        CLI::App *command = app.add_subcommand(
            "rekey", "Move encrypted containers to another key: a secret key file, or the key of each file's own "
                     "name. Each is opened with --key-file (or ORVANE_KEY_FILE) or its name (or --key-name) and "
                     "saved in place, keeping its mode and permissions.");
        command->add_option("FILE", m_files, "Encrypted containers")->check(Utf8NameFault)->required();
        CLI::Option *toKey =
            command->add_option("--to-key-file", m_toKeyFile, "The secret key file that keys them from now on")
                ->type_name("NEW")
                ->check(Utf8NameFault);
        command->add_flag("--to-name", m_bToName, "Key them by their own file names again")->excludes(toKey);
        AddKeyName(*command, tool);
        return command;
    }

    // Each container is opened with the keys given (--key-file or the
    // environment, --key-name or its name) and saved in place, atomically
    // and keeping its permissions, under the new key file, or under the key
    // of its own name. A signal during a save waits for it to end, so that
    // it leaves no temporary file beside the container; the tool then ends
    // by it.
    int Run(Session &session) override {
        if (m_toKeyFile.empty() == !m_bToName)
            throw ToolError(kExitUsage, "rekey needs --to-key-file NEW or --to-name");
        for (const std::string &file : m_files) {
            session.SetKeyName(m_tool->keyName);
            session.SetKeyFile(m_tool->keyFile);
            session.LoadForChange(file);
            if (!session.storage().bEncrypt)
                throw ToolError(kExitUsage, "'" + file + "' is no encrypted container: it has no key to change");
            session.SetKeyName("");
            session.SetKeyFile(m_toKeyFile);
            SaveWhole(session);
        }
        return kExitOk;
    }

private:
    const ToolOptions *m_tool = nullptr;
    std::vector<std::string> m_files;
    std::string m_toKeyFile;
    bool m_bToName = false;
};

}  // namespace

std::unique_ptr<Command> RekeyCommand() { return std::make_unique<Rekey>(); }
