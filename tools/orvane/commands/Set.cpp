// set: changes the text and attributes of elements.
#include "commands/Commands.h"

#include <algorithm>

#include "Change.h"
#include "Input.h"

namespace {

class Set : public Command {
public:
    CLI::App *Define(CLI::App &app, ToolOptions &tool) override {
        CLI::App *command = app.add_subcommand(
            "set", "Change the text and attributes of the element XPATH matches; the file keeps its mode. Several "
                   "matches are refused (status 1) unless --all or --first.");
        AddChanged(*command, m_file, m_output);
        command->add_option("XPATH", m_xpath, kXPathHelp)->required();
        CLI::Option *text =
            command->add_option("--text", m_values.texts, "New text of the element")->type_name("TEXT")->take_last();
        command
            ->add_option("--text-file", m_values.textFiles,
                         "The new text is FILE's whole content (- : standard input), kept out of the process list")
            ->type_name("FILE")
            ->check(Utf8NameFault)
            ->take_last()
            ->excludes(text);
        // Repeated --attr values accumulate, each as NAME=VALUE.
        command->add_option("--attr", m_values.attrs, "Set (or add) an attribute; may be repeated")
            ->type_name("NAME=VALUE")
            ->check(AssignmentFault);
        command
            ->add_option("--attr-file", m_values.attrFiles,
                         "Set (or add) an attribute to FILE's whole content (- : standard input); may be repeated")
            ->type_name("NAME=FILE")
            ->check(AssignmentFault)
            ->check([](const std::string &v) { return Utf8NameFault(v.substr(v.find('=') + 1)); });
        AddChoice(*command, "set", m_bAll, m_bFirst);
        AddKeyName(*command, tool);
        return command;
    }

    void Check() override {
        // At least one of the four value options must be given.
        if (m_values.texts.empty() && m_values.textFiles.empty() && m_values.attrs.empty() &&
            m_values.attrFiles.empty())
            throw CLI::ValidationError("set", "give --text, --text-file, --attr or --attr-file");
        // Standard input can be read once. Example: --text-file - with --attr-file a=- counts 2
        // and is refused.
        size_t fromInput = std::count(m_values.textFiles.begin(), m_values.textFiles.end(), kStandardStream);
        for (const std::string &a : m_values.attrFiles) fromInput += a.substr(a.find('=') + 1) == kStandardStream;
        if (fromInput > 1) throw CLI::ValidationError("set", "standard input (-) can give one value only");
        // With the document read from standard input, no value may come from it too.
        if (fromInput > 0 && m_file == kStandardStream)
            throw CLI::ValidationError("set", "standard input (-) gives the document: a value cannot come from it too");
    }

    int Run(Session &session) override {
        // The text and attribute values are gathered before LoadToChange runs.
        const std::vector<std::string> texts = m_values.Texts();
        const std::vector<std::pair<std::string, std::string>> attrs = m_values.Attributes();
        LoadToChange(session, m_file, m_output);
        Targets targets = ChooseTargets(Selection(session, m_xpath), m_xpath, m_file, m_bAll, m_bFirst, "set");
        // Each chosen element receives every text and then every attribute, in the order given.
        for (NodeHandle &node : targets.nodes) {
            for (const std::string &text : texts) SetText(*node, text, m_xpath);
            for (const auto &[name, value] : attrs) SetAttribute(session, *node, name, value, m_xpath);
        }
        // Saved once, after all chosen elements are changed.
        SaveChange(session, m_file, m_output);
        NoteTargets(targets.matches, targets.nodes.size(), m_xpath, "set");
        return kExitOk;
    }

private:
    std::string m_file, m_xpath;
    ModeOptions m_output;
    SetValues m_values;
    bool m_bAll = false, m_bFirst = false;
};

}  // namespace

std::unique_ptr<Command> SetCommand() { return std::make_unique<Set>(); }
