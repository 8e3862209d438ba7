// create: makes a document holding an empty root element.
#include "commands/Commands.h"

#include <optional>

#include "DeferredSignals.h"
#include "HostText.h"
#include "StandIn.h"
#include "host/Host.h"

namespace {

class Create : public Command {
public:
    CLI::App *Define(CLI::App &app, ToolOptions &) override {
        CLI::App *command = app.add_subcommand(
            "create", "Create a document holding an empty root element. The key of an encrypted container comes "
                      "from FILE's file name.");
        command->add_option("FILE", m_file, "File to write")->check(Utf8NameFault)->required();
        command->add_option("ROOT", m_root, "Name of the root element")->required();
        command->add_flag("--compress", m_bCompress, "Store gzip-compressed in a container");
        command->add_flag("--encrypt", m_bEncrypt, "Encrypt with the key of FILE's file name");
        command->add_flag("--force", m_bForce, "Replace FILE if it exists");
        return command;
    }

    // A new file is made under a temporary name and takes its own only when
    // it is whole and the name is still free; with --force the file is saved
    // over in place, keeping what it is set up with.
    int Run(Session &session) override {
        const DeferredSignals signals;
        std::optional<StandIn> standIn;
        if (m_bForce)
            session.Lock(m_file);
        else
            standIn.emplace(m_file);
        const std::string written = standIn ? standIn->path() : m_file;
        session.SetKeyName(host::Utf8(host::Path(m_file).filename()));
        IKivXml &doc = session.document();
        // Settings apply to an open document: open a scratch one to carry
        // them into Create.
        doc.LoadFromText(Widen("<scratch/>").c_str());
        doc.SetCompression(m_bCompress ? TRUE : FALSE);
        if (m_bEncrypt) doc.SetEncryption(TRUE);
        IKivXmlNode *node = nullptr;
        if (FAILED(doc.Create(Widen(written).c_str(), Widen(m_root).c_str(), &node)))
            throw ToolError(kExitFile, "cannot create '" + m_file + "': '" + m_root +
                                           "' is not an XML name, or the folder is missing or cannot be written");
        NodeHandle owned(node);
        DeferredSignals::ThrowIfPending();
        if (standIn) standIn->TakeName(false);
        return kExitOk;
    }

private:
    std::string m_file, m_root;
    bool m_bCompress = false, m_bEncrypt = false, m_bForce = false;
};

}  // namespace

std::unique_ptr<Command> CreateCommand() { return std::make_unique<Create>(); }
