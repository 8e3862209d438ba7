// keygen: writes a new random secret key file.
#include "commands/Commands.h"

#include "host/Host.h"

namespace {

class KeyGen : public Command {
public:
    CLI::App *Define(CLI::App &app, ToolOptions &) override {
        CLI::App *command = app.add_subcommand(
            "keygen", "Write a new random secret key file, private to you, for --key-file and ORVANE_KEY_FILE.");
        command->add_option("FILE", m_file, "Key file to write")->check(Utf8NameFault)->required();
        command->add_flag("--force", m_bForce, "Replace FILE if it exists");
        return command;
    }

    // The key file in its text form: 64 hexadecimal digits and a line end.
    int Run(Session &) override {
        // Each 4-bit half of a byte indexes one lowercase digit.
        static const char kDigits[] = "0123456789abcdef";
        std::string text;
        for (const char c : host::NewSecretKey()) {
            // The cast keeps bytes of 128 and above from becoming negative. A signed char shifted
            // right could give a negative index.
            const auto byte = static_cast<unsigned char>(c);
            // Example: byte 0xA7 gives 0xA7 >> 4 = 10, which is 'a', and 0xA7 & 15 = 7, which is
            // '7', so the byte is written "a7".
            text += {kDigits[byte >> 4], kDigits[byte & 15]};
        }
        // --force decides whether an existing FILE may be replaced.
        host::WriteKeyFile(m_file, text + "\n", m_bForce);
        return kExitOk;
    }

    bool ReadsWithKeyFile() const override { return false; }

private:
    std::string m_file;
    bool m_bForce = false;
};

}  // namespace

std::unique_ptr<Command> KeyGenCommand() { return std::make_unique<KeyGen>(); }
