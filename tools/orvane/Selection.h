// What an XPath expression gives over a session's document: the nodes it
// selects (elements, attributes, text...) or a number, string or boolean.
#ifndef ORVANE_TOOL_SELECTION_H
#define ORVANE_TOOL_SELECTION_H

#include <string>

#include <orvane/KivOwned.h>

#include "Session.h"

class Selection {
public:
    // Evaluates xpath over the session's document, under its namespace
    // bindings; an expression that is not XPath, or that cannot be
    // evaluated (a prefix bound nowhere among the reasons), is a
    // ToolError(kExitUsage) saying which.
    Selection(Session &session, const std::string &xpath);

    bool IsNodeSet() const { return KivXPathResultKind(m_result.get()) == KIV_XPATH_NODES; }
    // Nodes selected; 0 for a number, string or boolean.
    LONG Count() const { return KivXPathResultCount(m_result.get()); }
    bool IsElement(LONG index) const { return KivXPathResultNodeType(m_result.get(), index) == KIV_XPATH_ELEMENT; }
    // Every node selected is an element.
    bool OnlyElements() const;
    // Nodes are selected, and every one is an attribute.
    bool OnlyAttributes() const;
    // "attributes", "text nodes"...: what the selection holds besides
    // elements, for a refusal.
    std::string NonElements() const;
    // The string value of the node at index, or the result itself (index 0).
    std::string String(LONG index) const;
    // The element at index as a node object, or NULL when the interfaces
    // cannot reach it (see Unreachable).
    NodeHandle Element(LONG index) const;
    // The element at index, or a ToolError(kExitNotFound) saying why it
    // cannot be reached.
    NodeHandle ReachableElement(LONG index) const;
    // The parent of the element at index and the element's index among its
    // element children; a ToolError when it is the root element or its
    // parent cannot be reached.
    NodeHandle Parent(LONG index, LONG &childIndex) const;
    // Why elements cannot be reached.
    static const char *const kUnreachable;

private:
    KivOwnedXPathResult m_result;
    std::string m_xpath;
};

#endif
