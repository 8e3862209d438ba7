/*
 * Evaluates an XPath expression once, and keeps the owned result and the expression, which error
 * messages quote. The queries read node kinds, strings and nodes from that result by 0-based
 * index. Evaluation failures are split three ways: syntax, an unbound prefix, or another failure.
 */
#include "Selection.h"

#include "HostText.h"

Selection::Selection(Session &session, const std::string &xpath) : m_xpath(xpath) {
    KivXPathResult *result = nullptr;
    const HRESULT hr = KivXmlEvaluate(&session.document(), Widen(xpath).c_str(), &result);
    // The result is owned before any throw, so a failed evaluation's result is released too.
    m_result.reset(result);
    if (hr == E_INVALIDARG) throw ToolError(kExitUsage, "'" + xpath + "' is not an XPath expression: syntax error");
    // CheckPrefixes throws when the expression uses an unbound prefix, giving a more specific
    // message. If every prefix is bound, the general message below is thrown.
    if (FAILED(hr)) session.CheckPrefixes(xpath);
    if (FAILED(hr))
        throw ToolError(kExitUsage, "'" + xpath +
                                        "' cannot be evaluated: it names a function or a namespace prefix that XPath "
                                        "1.0 does not know here, or gives a function arguments of the wrong type");
}

bool Selection::OnlyElements() const {
    for (LONG i = 0; i < Count(); ++i) {
        if (!IsElement(i)) return false;
    }
    // An empty node set counts as only elements. A number, string or boolean has Count 0 and fails
    // here.
    return IsNodeSet();
}

bool Selection::OnlyAttributes() const {
    for (LONG i = 0; i < Count(); ++i) {
        if (KivXPathResultNodeType(m_result.get(), i) != KIV_XPATH_ATTRIBUTE) return false;
    }
    // Unlike OnlyElements, an empty selection is refused.
    return Count() > 0;
}

// Names the kind of the first non-element node met, scanning in order. Gives empty when every node
// is an element.
std::string Selection::NonElements() const {
    if (!IsNodeSet()) return "a number, string or boolean";
    for (LONG i = 0; i < Count(); ++i) {
        switch (KivXPathResultNodeType(m_result.get(), i)) {
            case KIV_XPATH_ATTRIBUTE: return "attributes";
            case KIV_XPATH_TEXT: return "text";
            case KIV_XPATH_OTHER: return "comments, processing instructions or the document itself";
            default: break;
        }
    }
    return "";
}

std::string Selection::String(LONG index) const { return TakeString(KivXPathResultString(m_result.get(), index)); }

const char *const Selection::kUnreachable =
    "the library finds an element by its path, and this element's path cannot be evaluated";

NodeHandle Selection::Element(LONG index) const {
    IKivXmlNode *node = nullptr;
    // The index is not checked as an element here. A failed lookup gives a null handle instead of
    // a throw.
    return NodeHandle(SUCCEEDED(KivXPathResultNode(m_result.get(), index, &node)) ? node : nullptr);
}

NodeHandle Selection::ReachableElement(LONG index) const {
    NodeHandle node = Element(index);
    if (!node)
        throw ToolError(kExitNotFound, "match " + std::to_string(index + 1) + " of '" + m_xpath +
                                           "' cannot be reached: " + kUnreachable);
    return node;
}

NodeHandle Selection::Parent(LONG index, LONG &childIndex) const {
    IKivXmlNode *parent = nullptr;
    const HRESULT hr = KivXPathResultParent(m_result.get(), index, &parent, &childIndex);
    // The library's E_INVALIDARG is taken to mean that the match has no element parent.
    if (hr == E_INVALIDARG) throw ToolError(kExitUsage, "cannot remove the root element");
    if (FAILED(hr))
        throw ToolError(kExitNotFound, "the parent of match " + std::to_string(index + 1) + " of '" + m_xpath +
                                           "' cannot be reached: " + kUnreachable);
    return NodeHandle(parent);
}
