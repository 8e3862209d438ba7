// add: appends a new element to elements.
#include "commands/Commands.h"

#include "Change.h"
#include "HostText.h"

namespace {

// Define binds the command-line arguments to the members below; Run then uses them on the loaded
// session.
class Add : public Command {
public:
    CLI::App *Define(CLI::App &app, ToolOptions &tool) override {
        CLI::App *command = app.add_subcommand(
            "add", "Append a new element, with its attributes and text, to the element XPATH matches; the file "
                   "keeps its mode. Several matches are refused (status 1) unless --all or --first.");
        AddChanged(*command, m_file, m_output);
        command->add_option("XPATH", m_xpath, kXPathHelp)->required();
        // NAME is refused at parse time unless it is an XML name, before any file is opened.
        command->add_option("NAME", m_name, "Name of the new element; in the root's default namespace when it has one")
            ->check(XmlNameFault)
            ->required();
        // take_last: when --text is repeated, only the last value given is kept.
        command->add_option("--text", m_values.texts, "Text of the new element")->type_name("TEXT")->take_last();
        command->add_option("--attr", m_values.attrs, "An attribute of the new element; may be repeated")
            ->type_name("NAME=VALUE")
            ->check(AssignmentFault)
            ->check([](const std::string &v) { return XmlNameFault(v.substr(0, v.find('='))); });
        AddChoice(*command, "add to", m_bAll, m_bFirst);
        AddKeyName(*command, tool);
        return command;
    }

    // Appends an element with the name, text and attributes given to each
    // element chosen.
    int Run(Session &session) override {
        // Worked out once, before loading, and reused for every chosen element.
        const std::vector<std::string> texts = m_values.Texts();
        const std::vector<std::pair<std::string, std::string>> attrs = m_values.Attributes();
        LoadToChange(session, m_file, m_output);
        // NAME's prefix is checked against the loaded document, so this has to come after
        // LoadToChange and before any node changes.
        session.CheckPrefixes(m_name);
        // Several matches are refused here unless m_bAll or m_bFirst is set.
        Targets targets = ChooseTargets(Selection(session, m_xpath), m_xpath, m_file, m_bAll, m_bFirst, "add to");
        // For XPATH "/config" and NAME "item" this is "/config/item", the path SetText and
        // SetAttribute are given for the new element.
        const std::string added = m_xpath + "/" + m_name;
        for (NodeHandle &node : targets.nodes) {
            IKivXmlNode *child = nullptr;
            const HRESULT hr = node->AddChild(Widen(m_name).c_str(), &child);
            // E_INVALIDARG is taken as the depth limit, a usage fault (kExitUsage) rather than a
            // failure of the file.
            if (hr == E_INVALIDARG)
                throw ToolError(kExitUsage, "cannot add '" + m_name + "' to '" + TakeString(node->GetXPath()) +
                                                "': it would be deeper than the 257 levels of elements a load takes");
            // Any other failure gets kExitNotFound with Selection's unreachable reason.
            if (FAILED(hr))
                throw ToolError(kExitNotFound, "cannot add '" + m_name + "' to '" + TakeString(node->GetXPath()) +
                                                   "': " + Selection::kUnreachable);
            // Wraps the child AddChild returned in a NodeHandle for the rest of this pass.
            const NodeHandle owned(child);
            for (const std::string &text : texts) SetText(*owned, text, added);
            for (const auto &[attribute, value] : attrs) SetAttribute(session, *owned, attribute, value, added);
        }
        // Reached only when every target succeeded: a throw in the loop leaves the file unsaved.
        SaveChange(session, m_file, m_output);
        NoteTargets(targets.matches, targets.nodes.size(), m_xpath, "added to");
        return kExitOk;
    }

private:
    std::string m_file, m_xpath, m_name;
    ModeOptions m_output;
    SetValues m_values;
    bool m_bAll = false, m_bFirst = false;
};

}  // namespace

// The factory through which the add command is listed; each call gives a new Add.
std::unique_ptr<Command> AddCommand() { return std::make_unique<Add>(); }
