// validate: checks documents against a DTD or a schema (see Validation.h).
#include "commands/Commands.h"

#include "Validation.h"

namespace {

// Turns the validate options into one Validator and hands it, the file list and LoadSource to
// Validate.
class Validation : public Command {
public:
    CLI::App *Define(CLI::App &app, ToolOptions &tool) override {
        CLI::App *command = app.add_subcommand(
            "validate", "Check documents, whatever their mode, against their own DTD, or the DTD or schema given. "
                        "Each error is printed on standard error as FILE:LINE: and libxml2's words, LINE being "
                        "the line of the file (of a container's payload); status 1 when one is invalid, 3 when one "
                        "cannot be read. "
                        "Nothing is fetched over the network: DTDs and schemas come from files and XML catalogs.");
        command->add_option("FILE", m_files, "Documents or containers; - reads standard input")
            ->check(Utf8NameFault)
            ->required();
        CLI::Option *dtd =
            command->add_option("--dtd", m_dtd, "Validate against this DTD instead of the document's own")
                ->type_name("FILE")
                ->check(Utf8NameFault);
        // --schema and --relaxng each exclude --dtd, and --relaxng also excludes --schema, so
        // CLI11 rejects any pair of the three at parse time.
        CLI::Option *xmlSchema = command->add_option("--schema", m_xmlSchema, "Validate against this XML Schema")
                                     ->type_name("FILE.xsd")
                                     ->check(Utf8NameFault)
                                     ->excludes(dtd);
        command->add_option("--relaxng", m_relaxNg, "Validate against this RELAX NG schema (XML syntax)")
            ->type_name("FILE.rng")
            ->check(Utf8NameFault)
            ->excludes(dtd)
            ->excludes(xmlSchema);
        AddKeyName(*command, tool);
        return command;
    }

    int Run(Session &session) override {
        // At most one of the three names is set, so the chain picks the kind from the non-empty
        // one and the concatenation equals that name alone: only --schema a.xsd gives kXmlSchema
        // with "a.xsd". With none set, the kind is kOwnDtd and the name is empty.
        const Validator validator(!m_dtd.empty()         ? Validator::kDtd
                                  : !m_xmlSchema.empty() ? Validator::kXmlSchema
                                  : !m_relaxNg.empty()   ? Validator::kRelaxNg
                                                         : Validator::kOwnDtd,
                                  m_dtd + m_xmlSchema + m_relaxNg);
        return Validate(session, m_files, validator, LoadSource);
    }

private:
    std::vector<std::string> m_files;
    // An empty string means the option was not given, and Run relies on that to choose the kind.
    std::string m_dtd, m_xmlSchema, m_relaxNg;
};

}  // namespace

std::unique_ptr<Command> ValidateCommand() { return std::make_unique<Validation>(); }
