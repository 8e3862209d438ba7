// The namespace prefixes a host's paths may use, and the namespace its
// unprefixed element names stand for.
//
// A document object holds one set while either of its namespace settings
// is on (KivXmlSetSelectionNamespaces, KivXmlUseDocumentNamespaces) and
// hangs it on the open document's _private field, so that every lookup on
// that tree - GetNode, KivXmlEvaluate, the node objects' own paths - sees
// it. Without a set, every lookup behaves as it always has: no prefix is
// known and unprefixed names select elements in no namespace.
//
// libxml2's XPath 1.0 has no default element namespace. It is given one by
// rewriting: every unprefixed element name test of an expression is given
// the reserved prefix kDefaultPrefix, which the evaluation context binds to
// the default namespace. Attribute names, function names, axis names and
// variables are left as they are.
#ifndef ORVANE_NAMESPACEBINDINGS_H
#define ORVANE_NAMESPACEBINDINGS_H

#include <optional>
#include <string>
#include <vector>

#include "support/LibXml.h"

class NamespaceBindings {
public:
    // The prefix that stands for the default element namespace in
    // rewritten expressions; a host cannot bind it.
    static constexpr const char *kDefaultPrefix = "_orvane.default";

    struct Binding {
        std::string prefix;
        std::string uri;
    };

    // The set hung on pDoc, or NULL when its lookups use none.
    static const NamespaceBindings *Of(const xmlDoc *pDoc);
    static void Attach(xmlDoc *pDoc, const NamespaceBindings *pBindings);

    // Reads bindings in the form xmlns:p='uri' xmlns="uri2" (blank
    // separated; xmlns='uri' sets the default element namespace, and
    // xmlns='' says there is none). On a
    // fault, returns false and says what is wrong in fault.
    static bool Parse(const std::string &text, NamespaceBindings &bindings, std::string &fault);

    // Every prefix the document declares on any element, and the root
    // element's default namespace. A prefix declared with two different
    // namespaces is bound to neither and kept among the conflicts.
    static NamespaceBindings OfDocument(const xmlDoc *pDoc);

    // Adds other's bindings over these: its prefixes and its default
    // namespace replace those of the same name here.
    void Override(const NamespaceBindings &other);

    // The namespace a prefix is bound to, or NULL.
    const std::string *Find(const char *pszPrefix) const;
    // A bound prefix for uri, or NULL.
    const std::string *PrefixFor(const char *pszUri) const;
    // The default element namespace; NULL when unprefixed names select
    // elements in no namespace.
    const std::string *DefaultNamespace() const { return m_default && !m_default->empty() ? &*m_default : nullptr; }
    const std::vector<Binding> &Bindings() const { return m_bindings; }
    const std::vector<std::string> &Conflicts() const { return m_conflicts; }
    bool Empty() const { return m_bindings.empty() && !m_default && m_conflicts.empty(); }

    // The bindings in the form Parse reads, the default namespace first.
    std::string Text() const;

    // Registers every binding, and the reserved prefix for the default
    // namespace, in an XPath context.
    void Register(xmlXPathContext *pContext) const;

    // The expression with the reserved prefix before each unprefixed
    // element name test when a default namespace is set; otherwise as it is.
    std::string Rewrite(const char *pszExpression) const;

    // A note for the message of a path that failed: the prefixes it uses
    // that the document declares with two namespaces, or that are bound
    // nowhere. Empty when there is nothing to say.
    std::string Diagnose(const char *pszExpression) const;

    // The prefixes an expression uses (in names, name tests and variables),
    // each once, in order of appearance.
    static std::vector<std::string> PrefixesUsed(const char *pszExpression);

private:
    void Bind(const std::string &prefix, const std::string &uri);

    std::vector<Binding> m_bindings;
    // "" when the bindings say xmlns='': no default namespace, over the
    // document's.
    std::optional<std::string> m_default;
    std::vector<std::string> m_conflicts;
};

// An XPath context over pDoc (NewXPathContext) that knows the bindings of
// pDoc, when it has some.
XPathContextHandle NewBoundXPathContext(xmlDoc *pDoc);

// pszExpression as pDoc's bindings read it: rewritten for the default
// element namespace when there is one.
std::string BoundExpression(const xmlDoc *pDoc, const char *pszExpression);

#endif
