// info: the storage mode and header of each file, and whether it loads.
#include "commands/Commands.h"

#include "FileMode.h"
#include "Output.h"

namespace {

class Info : public Command {
public:
    CLI::App *Define(CLI::App &app, ToolOptions &tool) override {
        CLI::App *command = app.add_subcommand(
            "info", "Tell the storage mode and every header field of a container, and the namespaces the document "
                    "declares, and check the file: a header that disagrees with the file or the format, a file "
                    "that is no document, or a document that does not load exits with status 3.");
        command->add_option("FILE", m_files, "Documents or containers; the status is the worst of them")
            ->check(Utf8NameFault)
            ->required();
        AddKeyName(*command, tool);
        return command;
    }

    int Run(Session &session) override {
        return EachFile(m_files, [&session](const std::string &file) { return Describe(session, file); });
    }

private:
    static int Describe(Session &session, const std::string &file) {
        // The file is classified before any load. The four kinds below are refused with kExitFile,
        // and any other kind goes on to be described.
        const FileMode mode = FileMode::Read(file);
        switch (mode.kind) {
            case FileMode::kMissing: throw ToolError(kExitFile, "cannot read '" + file + "': no such file");
            case FileMode::kUnreadable: throw ToolError(kExitFile, "cannot read '" + file + "': " + mode.error);
            case FileMode::kFolder: throw ToolError(kExitFile, "'" + file + "' is a folder, not a document");
            case FileMode::kEmpty: throw ToolError(kExitFile, "'" + file + "' is empty: neither XML nor a container");
            default: break;
        }
        // Named lines start with the file's name already.
        Print((NamedLines::Active() ? "" : file + ":") + " " + mode.Describe() + "\n");
        if (mode.kind == FileMode::kContainer) {
            const KIV_FILE_INFO &header = mode.info;
            // The array order is the print order. Each field is printed as a decimal number, two
            // spaces in.
            const std::pair<const char *, DWORD> fields[] = {
                {"header size", header.dwHeaderSize},         {"compressed", header.dwCompressed},
                {"encrypted", header.dwEncrypted},            {"compressed size", header.dwCompressedSize},
                {"probe size", header.dwProbeSize},           {"cipher size", header.dwCipherSize},
                {"plain size", header.dwPlainSize}};
            for (const auto &[name, value] : fields)
                Print("  " + std::string(name) + ": " + std::to_string(value) + "\n");
            // A key line appears only for an encrypted container. SecretKeyed picks which of the
            // two key sources it names.
            if (header.dwEncrypted)
                Print(mode.SecretKeyed() ? "  key: a secret key file (--key-file FILE or ORVANE_KEY_FILE)\n"
                                         : "  key: its file name (--key-name NAME when it was renamed)\n");
        }
        // The library's own verdict on the header: a container it refuses on
        // what the header says, in the load's words.
        const bool bContainer = mode.kind == FileMode::kContainer || mode.kind == FileMode::kShortContainer;
        if (bContainer && !mode.refusal.empty()) {
            Print("  refused: " + mode.refusal + "\n");
            // The refusal is printed on output first, then thrown, so the status is kExitFile and
            // no load is attempted.
            throw ToolError(kExitFile, "'" + file + "' is a damaged container: " + mode.refusal);
        }
        // The header accounts for the file: whether the document itself loads
        // is the rest of the verdict.
        session.Load(file);
        // The namespaces line is printed only when the document declares some.
        if (!session.documentNamespaces().empty()) Print("  namespaces: " + session.documentNamespaces() + "\n");
        return kExitOk;
    }

    std::vector<std::string> m_files;
};

}  // namespace

std::unique_ptr<Command> InfoCommand() { return std::make_unique<Info>(); }
