// get: prints what an XPath expression selects.
#include "commands/Commands.h"

#include <optional>

#include "Change.h"
#include "HostText.h"
#include "Output.h"
#include "Selection.h"

namespace {

// What get prints of one selected node: its string value, as XPath's
// string() gives it (all the text inside an element), or the attribute attr
// of an element; nothing when the element has no such attribute.
std::optional<std::string> ValueOf(const Selection &selection, LONG index, const std::string &attr, Session &session) {
    // When no attribute is asked for, or the match is no element (an attribute or text node), the
    // node's own string value is printed. GetFrom refuses --attr unless every match is an element,
    // so the attribute branch only ever sees elements.
    if (attr.empty() || !selection.IsElement(index)) return selection.String(index);
    AttributeHandle attribute = session.Attribute(*selection.ReachableElement(index), attr);
    // A missing attribute gives no value. GetFrom does not count it as printed, so with --all that
    // match is passed over and nothing is printed for it.
    if (!attribute) return std::nullopt;
    return TakeString(attribute->GetStringValue());
}

// The string values of the relative paths for the match at index, a tab
// between them: each path is evaluated below that match.
std::string FieldsOf(Session &session, const std::string &xpath, LONG index, const std::vector<std::string> &fields) {
    std::string line;
    for (const std::string &field : fields) {
        session.CheckPrefixes(field);
        // Example: xpath //item, index 0, field @id gives "string((//item)[1]/@id)". The
        // parentheses make [1] pick from the whole node-set, not from each step. The 0-based index
        // becomes XPath's 1-based position. string() of an empty node-set is the empty string, so
        // a match lacking the field gives an empty column.
        const std::string expression = "string((" + xpath + ")[" + std::to_string(index + 1) + "]/" + field + ")";
        std::optional<Selection> value;
        try {
            // A field that makes the composed expression fail is reported as a usage error naming
            // the field, not the composed expression.
            value.emplace(session, expression);
        } catch (const ToolError &) {
            throw ToolError(kExitUsage, "--value '" + field +
                                            "' is no relative location path (such as @id, name or item[1]/@key)");
        }
        // A tab goes before every field but the first. Addresses are compared rather than text,
        // since two fields may be spelled alike.
        if (&field != &fields.front()) line += '\t';
        // The expression is wrapped in string(), so it yields one string, read at position 0.
        line += value->String(0);
    }
    return line;
}

class Get : public Command {
public:
    CLI::App *Define(CLI::App &app, ToolOptions &tool) override {
        CLI::App *command = app.add_subcommand(
            "get", "Print what XPATH selects: an element's string value (all the text inside it, as XPath's "
                   "string() gives it) or its attribute with --attr, an attribute's value, a text node, or a "
                   "number, string or boolean such as count(//item). With several matches the first is printed "
                   "and their count noted on standard error.");
        AddFilesAndPath(*command, m_files, m_xpath, kXPathHelp, true);
        CLI::Option *attr =
            command
                ->add_option("--attr", m_attr, "Attribute of the element to print instead of its text; with --all, "
                                               "elements without it are passed over")
                ->type_name("NAME");
        command->add_flag("--all", m_bAll, "Print every match, one a line");
        command
            ->add_option("--value", m_fields,
                         "Print the string value of this path below each match instead, such as @id or name; "
                         "repeated, the values of a match go on one line, a tab between them")
            ->type_name("REL")
            ->excludes(attr);
        AddKeyName(*command, tool);
        return command;
    }

    int Run(Session &session) override {
        return EachFile(m_files, [this, &session](const std::string &file) { return GetFrom(session, file); });
    }

private:
    int GetFrom(Session &session, const std::string &file) const {
        LoadSource(session, file);
        const Selection selection(session, m_xpath);
        // Two cases come here: an expression that is no node-set (count(//item), a string, a
        // boolean), or, with --attr, a node-set holding non-elements. With --attr or --value both
        // throw; otherwise the single scalar is printed.
        if (!selection.IsNodeSet() || (!m_attr.empty() && !selection.OnlyElements())) {
            if (!m_attr.empty())
                throw ToolError(kExitUsage, "'" + m_xpath + "' selects " + selection.NonElements() +
                                                ", not elements: --attr names an attribute of an element");
            if (!m_fields.empty())
                throw ToolError(kExitUsage, "'" + m_xpath + "' selects " + selection.NonElements() +
                                                ", not nodes: --value reads below each node");
            Print(selection.String(0) + "\n");
            return kExitOk;
        }
        const LONG count = selection.Count();
        // An empty node-set is "not found", while an empty scalar result is printed as an empty
        // line above.
        if (count == 0) throw ToolError(kExitNotFound, "nothing matches '" + m_xpath + "'" + InFile(file));
        // With --all, a match without the attribute is passed over.
        LONG printed = 0;
        // Without --all only the first match is evaluated at all.
        for (LONG i = 0; i < (m_bAll ? count : 1); ++i) {
            // FieldsOf returns a plain string, which always converts to a set optional. With
            // --value every evaluated match therefore counts as printed.
            const std::optional<std::string> value = m_fields.empty() ? ValueOf(selection, i, m_attr, session)
                                                                      : FieldsOf(session, m_xpath, i, m_fields);
            if (value) Print(*value + "\n");
            printed += value.has_value();
        }
        // Only reachable with --attr when no evaluated match has the attribute. The second
        // argument says whether several matches were tried.
        if (printed == 0) throw ToolError(kExitNotFound, NoAttribute(m_xpath, m_bAll && count > 1, m_attr));
        // The count note is left out with --all and with a single match.
        if (count > 1 && !m_bAll)
            Note("'" + m_xpath + "' matches " + std::to_string(count) +
                 " nodes; printed the first (--all prints each)");
        return kExitOk;
    }

    std::vector<std::string> m_files, m_fields;
    std::string m_xpath, m_attr;
    bool m_bAll = false;
};

}  // namespace

std::unique_ptr<Command> GetCommand() { return std::make_unique<Get>(); }
