// tree: prints the element tree below an element.
#include "commands/Commands.h"

#include "HostText.h"
#include "Output.h"
#include "Selection.h"

namespace {

// The path of node's child at index, which has no object, by its name; by
// its position where the parent's path cannot be evaluated either.
std::string SkippedChild(Session &session, IKivXmlNode &node, LONG index) {
    const std::string path = TakeString(node.GetXPath());
    const std::string position = "*[" + std::to_string(index + 1) + "]";
    try {
        return path + "/" + Selection(session, "name(" + path + "/" + position + ")").String(0);
    } catch (const ToolError &) {
        return path + "/" + position;
    }
}

// Prints node and what it holds, names with the prefixes they are written
// with; elements the interfaces cannot reach are added to skipped by path.
void PrintTree(Session &session, IKivXmlNode &node, int depth, std::vector<std::string> &skipped) {
    std::string line(2 * depth, ' ');
    line += TakeString(node.GetName());
    IKivXmlAttribute *attribute = nullptr;
    for (HRESULT hr = node.GetFirstAttribute(&attribute); SUCCEEDED(hr); hr = node.GetNextAttribute(&attribute)) {
        AttributeHandle owned(attribute);
        line += " " + TakeString(owned->GetName()) + "=\"" + TakeString(owned->GetStringValue()) + "\"";
    }
    const std::string text = TakeString(node.GetText());
    if (text.find_first_not_of(" \t\r\n") != std::string::npos) line += ": " + text;
    Print(line + "\n");
    // A child the library cannot make an object for is named by XPath,
    // which only such children cost.
    const LONG count = node.GetChildCount();
    for (LONG i = 0; i < count; ++i) {
        IKivXmlNode *child = nullptr;
        if (SUCCEEDED(node.GetChildAt(i, &child))) {
            PrintTree(session, *NodeHandle(child), depth + 1, skipped);
            continue;
        }
        skipped.push_back(SkippedChild(session, node, i));
    }
}

class Tree : public Command {
public:
    CLI::App *Define(CLI::App &app, ToolOptions &tool) override {
        CLI::App *command = app.add_subcommand(
            "tree", "Print the element tree below an element, with attributes and text; names are shown with "
                    "their prefixes as written. Elements the library cannot reach are named on standard error, "
                    "and the status is 1.");
        AddFilesAndPath(*command, m_files, m_xpath,
                        "XPath of the top element (default: the root); after several files, the last is the XPath "
                        "unless it is a file",
                        false);
        command->add_flag("--all", m_bAll, "Print the tree of every match");
        AddKeyName(*command, tool);
        return command;
    }

    int Run(Session &session) override {
        return EachFile(m_files, [this, &session](const std::string &file) { return PrintFrom(session, file); });
    }

private:
    int PrintFrom(Session &session, const std::string &file) const {
        LoadSource(session, file);
        const std::string top = m_xpath.empty() ? "/*" : m_xpath;
        const Selection selection(session, top);
        if (!selection.OnlyElements())
            throw ToolError(kExitUsage, "'" + top + "' selects " + selection.NonElements() + ", not elements");
        const LONG count = selection.Count();
        if (count == 0) throw ToolError(kExitNotFound, "no element matches '" + top + "'" + InFile(file));
        std::vector<std::string> skipped;
        for (LONG i = 0; i < (m_bAll ? count : 1); ++i)
            PrintTree(session, *selection.ReachableElement(i), 0, skipped);
        if (count > 1 && !m_bAll)
            Note("'" + top + "' matches " + std::to_string(count) +
                 " elements; printed the first (--all prints each)");
        for (const std::string &path : skipped)
            Note("skipped " + path + " and what it holds: " + Selection::kUnreachable);
        return skipped.empty() ? kExitOk : kExitNotFound;
    }

    std::vector<std::string> m_files;
    std::string m_xpath;
    bool m_bAll = false;
};

}  // namespace

std::unique_ptr<Command> TreeCommand() { return std::make_unique<Tree>(); }
