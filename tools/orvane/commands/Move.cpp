// mv: renames or moves a file; an encrypted container gets the key of its
// new name.
#include "commands/Commands.h"

#include <filesystem>

#include "DeferredSignals.h"
#include "HostText.h"
#include "StandIn.h"
#include "host/Host.h"

namespace fs = std::filesystem;

namespace {

class Move : public Command {
public:
    CLI::App *Define(CLI::App &app, ToolOptions &tool) override {
        CLI::App *command = app.add_subcommand(
            "mv", "Rename or move a file. An encrypted container gets the key of its new name and keeps its mode "
                  "and permissions; the old file goes once the new one is on the disk. With --key-name, OLD may be "
                  "NEW: a container renamed elsewhere gets the key of its name.");
        command->add_option("OLD", m_from, "Document or container")->check(Utf8NameFault)->required();
        command->add_option("NEW", m_target, "New name, or a folder to move it into")
            ->check(Utf8NameFault)
            ->required();
        command->add_flag("--force", m_bForce, "Replace NEW if it exists");
        AddKeyName(*command, tool);
        return command;
    }

    // The new file is saved under a temporary name that is first a second name
    // of the old file, so that the save gives it everything the old one is set
    // up with (owner, group, permissions, access lists), and takes its name in
    // one step; until then the target is as it was.
    int Run(Session &session) override {
        std::error_code error;
        const fs::path fromPath = host::Path(m_from);
        const std::string to = fs::is_directory(host::Path(m_target), error)
                                   ? host::Utf8(host::Path(m_target) / fromPath.filename())
                                   : m_target;
        const fs::path toPath = host::Path(to);
        const bool bSame = fs::equivalent(fromPath, toPath, error);
        if (bSame && session.keyName().empty())
            throw ToolError(kExitUsage, "'" + m_from + "' and '" + to + "' are the same file");
        if (!bSame && fs::symlink_status(toPath, error).type() != fs::file_type::not_found && !m_bForce)
            throw ToolError(kExitFile, "'" + to + "' exists; give --force to replace it");
        session.LoadForChange(m_from);
        session.Lock(to);
        // A file whose bytes do not depend on its name keeps them: a rename is
        // atomic and keeps everything. Across file systems it is saved anew.
        if (!session.storage().bEncrypt && !bSame && host::Rename(m_from, to)) {
            host::FlushFolder(FolderOf(to));
            if (FolderOf(to) != FolderOf(m_from)) host::FlushFolder(FolderOf(m_from));
            return kExitOk;
        }
        const DeferredSignals signals;
        StandIn standIn(to, m_from);
        session.SaveAs(standIn.path(), session.storage(), host::Utf8(toPath.filename()));
        DeferredSignals::ThrowIfPending();
        standIn.TakeName(bSame || m_bForce);
        if (bSame) return kExitOk;
        if (!fs::remove(fromPath, error))
            throw ToolError(kExitFile,
                            "'" + to + "' is written, but '" + m_from + "' cannot be removed: " + error.message());
        host::FlushFolder(FolderOf(m_from));
        return kExitOk;
    }

private:
    std::string m_from, m_target;
    bool m_bForce = false;
};

}  // namespace

std::unique_ptr<Command> MoveCommand() { return std::make_unique<Move>(); }
