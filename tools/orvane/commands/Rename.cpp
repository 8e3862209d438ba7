// rename: renames elements, or one of their attributes.
#include "commands/Commands.h"

#include "Change.h"
#include "HostText.h"

namespace {

// The prefix of a qualified name, or "".
std::string PrefixOf(const std::string &name) {
    // Only the first colon counts: "p:item" gives "p", and "item" gives "".
    const size_t colon = name.find(':');
    return colon == std::string::npos ? "" : name.substr(0, colon);
}

class Rename : public Command {
public:
    CLI::App *Define(CLI::App &app, ToolOptions &tool) override {
        CLI::App *command = app.add_subcommand(
            "rename", "Rename the element XPATH matches, or with --attr one of its attributes (which keeps its "
                      "value); an element keeps its namespace. Several matches are refused (status 1) unless "
                      "--all or --first.");
        AddChanged(*command, m_file, m_output);
        command->add_option("XPATH", m_xpath, kXPathHelp)->required();
        // NEWNAME is optional to CLI. Check requires it or --attr, and the two exclude each other.
        CLI::Option *newName = command->add_option("NEWNAME", m_name, "New name of the element")->check(XmlNameFault);
        command
            ->add_option("--attr", m_attr,
                         "Rename the attribute OLD to NEW instead; an element that has NEW already is refused, and "
                         "with --all elements without OLD are passed over")
            ->type_name("OLD=NEW")
            ->check(AssignmentFault)
            ->check([](const std::string &v) { return XmlNameFault(v.substr(v.find('=') + 1)); })
            ->excludes(newName);
        AddChoice(*command, "rename", m_bAll, m_bFirst);
        AddKeyName(*command, tool);
        return command;
    }

    void Check() override {
        // Runs after parsing, before Run, so a call with neither option fails as a usage error.
        if (m_name.empty() && m_attr.empty()) throw CLI::ValidationError("rename", "give NEWNAME or --attr OLD=NEW");
    }

    int Run(Session &session) override {
        LoadToChange(session, m_file, m_output);
        if (m_attr.empty()) return RenameElements(session);
        // Split at the first '=': "id=key" renames attribute "id" to "key".
        const size_t equals = m_attr.find('=');
        return RenameAttributes(session, m_attr.substr(0, equals), m_attr.substr(equals + 1));
    }

private:
    // Renames the elements chosen. An element keeps its namespace, and with
    // it its prefix: a new name given with a prefix must have the element's
    // own.
    int RenameElements(Session &session) const {
        Targets targets = ChooseTargets(Selection(session, m_xpath), m_xpath, m_file, m_bAll, m_bFirst, "rename");
        const std::string prefix = PrefixOf(m_name);
        // "p:item" gives local "item". Only the local name is passed to SetName, so the element's
        // namespace stays as it was.
        const std::string local = prefix.empty() ? m_name : m_name.substr(prefix.size() + 1);
        // Every match is checked before the second loop changes any, so a refused prefix leaves
        // the document untouched.
        for (NodeHandle &node : targets.nodes) {
            const std::string name = TakeString(node->GetName());
            // A new name without a prefix is accepted for any element. With one it must equal the
            // element's own, so renaming "p:a" to "q:b" is refused.
            if (!prefix.empty() && PrefixOf(name) != prefix)
                throw ToolError(kExitUsage, "cannot rename '" + name + "' to '" + m_name +
                                                "': an element keeps its namespace, and with it its prefix; give "
                                                "the new name without one");
        }
        for (NodeHandle &node : targets.nodes) {
            if (FAILED(node->SetName(Widen(local).c_str())))
                throw ToolError(kExitUsage, "cannot rename '" + m_xpath + "' to '" + m_name + "'");
        }
        SaveChange(session, m_file, m_output);
        NoteTargets(targets.matches, targets.nodes.size(), m_xpath, "renamed");
        return kExitOk;
    }

    // Gives the attribute from of the elements chosen the name to, keeping
    // its value. With --all, elements without it are passed over; an element
    // that has both names is refused before anything changes.
    int RenameAttributes(Session &session, const std::string &from, const std::string &to) const {
        // The new name's prefix is checked against the session before anything is chosen.
        session.CheckPrefixes(to);
        Targets targets = ChooseTargets(Selection(session, m_xpath), m_xpath, m_file, m_bAll, m_bFirst, "rename");
        std::vector<AttributeHandle> attributes;
        for (NodeHandle &node : targets.nodes) {
            AttributeHandle attribute = session.Attribute(*node, from);
            // An element without the old attribute is skipped, and gets no conflict check either.
            if (!attribute) continue;
            // The conflict check runs in the first pass, so one element holding both names stops
            // the whole change before any rename.
            if (session.Attribute(*node, to))
                throw ToolError(kExitNotFound, "'" + TakeString(node->GetXPath()) + "' has an attribute '" + to +
                                                   "' already; nothing was changed");
            attributes.push_back(std::move(attribute));
        }
        // Not found only when no chosen element has the old attribute at all.
        if (attributes.empty()) throw ToolError(kExitNotFound, NoAttribute(m_xpath, targets.nodes.size() > 1, from));
        for (AttributeHandle &attribute : attributes) {
            if (FAILED(attribute->SetName(Widen(to).c_str())))
                throw ToolError(kExitUsage,
                                "cannot rename attribute '" + from + "' of '" + m_xpath + "' to '" + to + "'");
        }
        SaveChange(session, m_file, m_output);
        NoteTargets(targets.matches, targets.nodes.size(), m_xpath, "renamed the attribute of");
        return kExitOk;
    }

    std::string m_file, m_xpath, m_name, m_attr;
    ModeOptions m_output;
    bool m_bAll = false, m_bFirst = false;
};

}  // namespace

std::unique_ptr<Command> RenameCommand() { return std::make_unique<Rename>(); }
