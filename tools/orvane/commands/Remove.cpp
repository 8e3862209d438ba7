// rm: removes elements, or attributes.
#include "commands/Commands.h"

#include "Change.h"
#include "HostText.h"

namespace {

class Remove : public Command {
public:
    CLI::App *Define(CLI::App &app, ToolOptions &tool) override {
        CLI::App *command = app.add_subcommand(
            "rm", "Remove the element XPATH matches, one of its attributes (--attr), or the attribute XPATH selects "
                  "(//a/@k). Several matches are refused (status 1) unless --all or --first.");
        AddChanged(*command, m_file, m_output);
        command->add_option("XPATH", m_xpath, kXPathHelp)->required();
        command
            ->add_option("--attr", m_attr,
                         "Remove this attribute instead of the element; with --all, elements without it are passed "
                         "over")
            ->type_name("NAME");
        AddChoice(*command, "remove", m_bAll, m_bFirst);
        AddKeyName(*command, tool);
        return command;
    }

    int Run(Session &session) override {
        LoadToChange(session, m_file, m_output);
        // Where each element sits is taken before anything changes; the
        // elements then go last first, so that every index still holds when
        // its turn comes and no element goes before one inside it. Matches
        // in a row under one parent share its object: removing from the end
        // of its children, it steps back one child at a time instead of
        // walking from the first.
        struct Place {
            size_t parent;
            LONG index;
        };
        std::vector<NodeHandle> parents;
        std::vector<Place> places;
        Targets targets;
        LONG attributes = 0;
        {
            const Selection selection(session, m_xpath);
            attributes = selection.OnlyAttributes() ? selection.Count() : 0;
            if (attributes > 0 && !m_attr.empty())
                throw ToolError(kExitUsage, "'" + m_xpath + "' selects attributes: --attr names an attribute of the "
                                                            "elements an expression selects");
            if (attributes == 0) targets = ChooseTargets(selection, m_xpath, m_file, m_bAll, m_bFirst, "remove");
            std::string lastParentPath;
            for (LONG i = 0; m_attr.empty() && i < static_cast<LONG>(targets.nodes.size()); ++i) {
                LONG index = -1;
                NodeHandle parent = selection.Parent(i, index);
                std::string path = TakeString(parent->GetXPath());
                if (parents.empty() || path != lastParentPath) {
                    parents.push_back(std::move(parent));
                    lastParentPath = std::move(path);
                }
                places.push_back({parents.size() - 1, index});
            }
        }
        if (attributes > 0) return RemoveSelectedAttributes(session, attributes);
        // With --all, elements without the attribute are passed over.
        size_t removed = 0;
        for (NodeHandle &node : targets.nodes)
            removed += !m_attr.empty() && SUCCEEDED(node->RemoveAttribute(Widen(m_attr).c_str()));
        if (!m_attr.empty() && removed == 0)
            throw ToolError(kExitNotFound,
                            NoAttribute(targets.nodes.size() > 1 ? m_xpath : TakeString(targets.nodes[0]->GetXPath()),
                                        targets.nodes.size() > 1, m_attr));
        const size_t changed = targets.nodes.size();
        targets.nodes.clear();
        for (auto place = places.rbegin(); place != places.rend(); ++place) {
            if (FAILED(parents[place->parent]->RemoveChild(place->index)))
                throw ToolError(kExitNotFound,
                                "cannot remove a match of '" + m_xpath + "': its element cannot be addressed");
        }
        SaveChange(session, m_file, m_output);
        NoteTargets(targets.matches, changed, m_xpath, "removed");
        return kExitOk;
    }

private:
    // Removes the attributes an expression selects (//a/@k): each element
    // and attribute name is found through the expression before anything
    // changes. The library removes an attribute by its local name, so an
    // element with two of that local name (lang and xml:lang) is refused.
    int RemoveSelectedAttributes(Session &session, LONG matches) const {
        struct Owned {
            NodeHandle element;
            std::string name;
        };
        std::vector<Owned> chosen;
        const LONG count = CountToChange(matches, m_xpath, m_bAll, m_bFirst, "remove", "attributes");
        for (LONG i = 0; i < count; ++i) {
            const std::string item = "(" + m_xpath + ")[" + std::to_string(i + 1) + "]";
            Owned owned{Selection(session, item + "/..").ReachableElement(0),
                        Selection(session, "local-name(" + item + ")").String(0)};
            if (Selection(session, "count(" + item + "/../@*[local-name()='" + owned.name + "'])").String(0) != "1")
                throw ToolError(kExitUsage, "cannot remove '" + Selection(session, "name(" + item + ")").String(0) +
                                                "' of '" + TakeString(owned.element->GetXPath()) +
                                                "': attributes go by their local name, and it has two named '" +
                                                owned.name + "'; nothing was changed");
            chosen.push_back(std::move(owned));
        }
        for (Owned &owned : chosen) {
            if (FAILED(owned.element->RemoveAttribute(Widen(owned.name).c_str())))
                throw ToolError(kExitNotFound, "cannot remove '" + owned.name + "' of '" +
                                                   TakeString(owned.element->GetXPath()) + "'");
        }
        SaveChange(session, m_file, m_output);
        NoteTargets(matches, chosen.size(), m_xpath, "removed", "attributes");
        return kExitOk;
    }

    std::string m_file, m_xpath, m_attr;
    ModeOptions m_output;
    bool m_bAll = false, m_bFirst = false;
};

}  // namespace

std::unique_ptr<Command> RemoveCommand() { return std::make_unique<Remove>(); }
