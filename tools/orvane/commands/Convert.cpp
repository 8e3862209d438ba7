// convert: writes a document to another file, or to standard output.
#include "commands/Commands.h"

#include "DeferredSignals.h"
#include "Input.h"
#include "Output.h"
#include "StandIn.h"
#include "host/Host.h"

namespace {

class Convert : public Command {
public:
    CLI::App *Define(CLI::App &app, ToolOptions &tool) override {
        CLI::App *command = app.add_subcommand(
            "convert", "Write a document to another file, in IN's mode unless an option changes it. The key of an "
                       "encrypted container comes from OUT's file name: the container opens only under that name.");
        command->add_option("IN", m_in, "Document or container to read; - reads standard input")
            ->check(Utf8NameFault)
            ->required();
        command
            ->add_option("OUT", m_out,
                         "File to write; - writes standard output (plain XML, or a compressed container when "
                         "standard output is no terminal)")
            ->check(Utf8NameFault)
            ->required();
        m_options.AddTo(*command, "Encrypt with the key of OUT's file name (or of --key-file)");
        command->add_flag("--force", m_bForce, "Replace OUT if it exists");
        AddKeyName(*command, tool);
        return command;
    }

    // OUT keeps IN's mode unless an option changes it. A new OUT is made
    // under a temporary name and takes its own only when it is whole and
    // the name is still free; with --force an existing one is saved over in
    // place.
    int Run(Session &session) override {
        if (m_out == kStandardStream) {
            LoadSource(session, m_in);
            PrintDocument(session, m_options.Apply(session.storage()));
            return kExitOk;
        }
        if (m_bForce) {
            session.Lock(m_out);
            LoadSource(session, m_in);
            session.SaveAs(m_out, m_options.Apply(session.storage()));
            return kExitOk;
        }
        const DeferredSignals signals;
        StandIn standIn(m_out);
        LoadSource(session, m_in);
        session.SaveAs(standIn.path(), m_options.Apply(session.storage()), host::Utf8(host::Path(m_out).filename()));
        DeferredSignals::ThrowIfPending();
        standIn.TakeName(false);
        return kExitOk;
    }

private:
    std::string m_in, m_out;
    ModeOptions m_options;
    bool m_bForce = false;
};

}  // namespace

std::unique_ptr<Command> ConvertCommand() { return std::make_unique<Convert>(); }
