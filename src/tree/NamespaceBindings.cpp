/*
 * Holds the namespace prefixes that XPath expressions on a document may use, from a binding text
 * read by Parse, from the declarations of the document itself (OfDocument) or from both merged
 * with Override. The bindings are attached to the document through its _private field, and every
 * lookup reaches them through Of. NewBoundXPathContext registers them with libxml2, and
 * BoundExpression rewrites an expression so that unprefixed element names select the default
 * namespace. One scanner, Scan, tells names from operators for both Rewrite and the prefix checks
 * of PrefixesUsed and Diagnose.
 */
#include "NamespaceBindings.h"

#include <algorithm>
#include <cstring>

#include <libxml/xpathInternals.h>

namespace {

// The only namespace Parse lets the prefix xml be bound to.
constexpr const char *kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Name characters by byte: every byte of a character beyond ASCII counts,
// which is enough to find where a name ends.
bool IsNameStart(char c) {
    // Each byte of 0x80 or above counts, so a UTF-8 name is taken whole; whether those bytes form
    // valid XML name characters is not checked here.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}
bool IsNameChar(char c) { return IsNameStart(c) || IsDigit(c) || c == '.' || c == '-'; }

// Returns the index just past the name, so for "a:b" from 0 it gives 1, because ':' is no name
// character.
size_t NameEnd(const char *p, size_t i) {
    while (IsNameChar(p[i])) ++i;
    return i;
}

// One name of an expression as the scanner meets it.
struct NameToken {
    size_t start;        // where the name begins, its prefix included
    std::string prefix;  // empty when unprefixed
    bool bElementTest;   // a name test on an axis whose nodes are elements
};

// Goes over an XPath 1.0 expression token by token, telling names from
// operators by the rule of the language: after nothing, "@", "::", "(",
// "[", "," or an operator, a name starts an operand; anywhere else it is an
// operator name (and, or, div, mod), and "*" is the multiplication. Calls
// visit(NameToken) for every name that is part of an operand. An
// unfinished literal ends the scan: the expression is no XPath.
template <typename Visit>
void Scan(const char *p, Visit visit) {
    // bOperand is true where a name starts an operand. bAttributeAxis marks a name test that
    // follows "@" or an attribute or namespace axis. bVariable marks the name after "$".
    bool bOperand = true;
    bool bAttributeAxis = false;
    bool bVariable = false;
    size_t i = 0;
    while (p[i]) {
        const char c = p[i];
        if (IsBlank(c)) {
            ++i;
        } else if (c == '"' || c == '\'') {
            // A literal is skipped past its closing quote; without a closing quote no later name
            // is visited.
            const char *pEnd = std::strchr(p + i + 1, c);
            if (!pEnd) return;
            i = static_cast<size_t>(pEnd - p) + 1;
            bOperand = false;
        } else if (IsDigit(c) || (c == '.' && IsDigit(p[i + 1]))) {
            while (IsDigit(p[i]) || p[i] == '.') ++i;
            bOperand = false;
        } else if (c == '.') {
            // "." and ".." are abbreviated steps that end an operand.
            i += p[i + 1] == '.' ? 2 : 1;
            bOperand = false;
        } else if (c == '@') {
            ++i;
            bAttributeAxis = true;
            bOperand = true;
        } else if (c == '$') {
            ++i;
            bVariable = true;
        } else if (c == '*') {
            // A name test where an operand starts (it ends an attribute
            // step, as "@*"), the multiplication elsewhere.
            ++i;
            // At the start of an operand "*" is a name test, so an operator comes next; in
            // operator position it is the multiplication, so an operand comes next.
            if (bOperand) bAttributeAxis = false;
            bOperand = !bOperand;
        } else if (c == '(' || c == '[' || c == ',') {
            ++i;
            bOperand = true;
        } else if (c == ')' || c == ']') {
            ++i;
            bOperand = false;
        } else if (c == ':' && p[i + 1] == ':') {
            i += 2;
            bOperand = true;
        } else if (IsNameStart(c)) {
            const size_t start = i;
            i = NameEnd(p, i);
            // A name in operator position is and, or, div or mod: it is not visited, and an
            // operand follows it.
            if (!bOperand && !bVariable) {
                bOperand = true;  // an operator name
                continue;
            }
            NameToken token{start, "", false};
            const std::string name(p + start, p + i);
            bool bWildcard = false;
            // "p:*" records its prefix, but bWildcard keeps it from counting as an element test.
            if (p[i] == ':' && p[i + 1] == '*') {
                token.prefix = name;
                bWildcard = true;
                i += 2;
            } else if (p[i] == ':' && IsNameStart(p[i + 1])) {
                token.prefix = name;
                i = NameEnd(p, i + 1);
            }
            size_t next = i;
            while (IsBlank(p[next])) ++next;
            // A variable name is visited with bElementTest false, so Rewrite leaves it alone, but
            // PrefixesUsed still sees its prefix.
            if (bVariable) {
                bVariable = false;
                bOperand = false;
            } else if (p[next] == '(') {
                // A function or a node type test: "(" follows.
            } else if (token.prefix.empty() && p[next] == ':' && p[next + 1] == ':') {
                bAttributeAxis = name == "attribute" || name == "namespace";
                i = next + 2;
                continue;
            } else {
                // For example, in "a/@id" the name a is an element test and id is not.
                token.bElementTest = !bAttributeAxis && !bWildcard;
                bAttributeAxis = false;
                bOperand = false;
            }
            visit(token);
        } else {
            // An operator: / // | + - = != < <= > >=.
            ++i;
            bOperand = true;
        }
    }
}

bool IsPrefixName(const std::string &name) {
    if (name.empty() || !IsNameStart(name[0])) return false;
    return std::all_of(name.begin(), name.end(), IsNameChar);
}

}  // namespace

// The document keeps only a pointer: the bindings must stay alive as long as they are attached,
// because Attach stores no copy.
const NamespaceBindings *NamespaceBindings::Of(const xmlDoc *pDoc) {
    return pDoc ? static_cast<const NamespaceBindings *>(pDoc->_private) : nullptr;
}

void NamespaceBindings::Attach(xmlDoc *pDoc, const NamespaceBindings *pBindings) {
    if (pDoc) pDoc->_private = const_cast<NamespaceBindings *>(pBindings);
}

// bindings is reset first, so a refused text leaves only the bindings read before the fault. The
// fault counts characters from 1; for "xmlns:a='u'xmlns:b='v'" it reports character 12, where a
// blank is expected.
bool NamespaceBindings::Parse(const std::string &text, NamespaceBindings &bindings, std::string &fault) {
    bindings = NamespaceBindings();
    const char *p = text.c_str();
    size_t i = 0;
    auto refuse = [&](const std::string &what) {
        fault = "at character " + std::to_string(i + 1) + ": " + what;
        return false;
    };
    while (IsBlank(p[i])) ++i;
    while (p[i]) {
        if (std::strncmp(p + i, "xmlns", 5) != 0) return refuse("a binding starts with xmlns= or xmlns:prefix=");
        i += 5;
        std::string prefix;
        if (p[i] == ':') {
            ++i;
            const size_t start = i;
            if (!IsNameStart(p[i])) return refuse("no prefix after xmlns:");
            i = NameEnd(p, i);
            prefix.assign(p + start, i - start);
        }
        const std::string binding = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
        while (IsBlank(p[i])) ++i;
        if (p[i] != '=') return refuse("'=' expected after " + binding);
        ++i;
        while (IsBlank(p[i])) ++i;
        const char quote = p[i];
        if (quote != '\'' && quote != '"') return refuse("the namespace of " + binding + " is not in quotes");
        const char *pEnd = std::strchr(p + i + 1, quote);
        if (!pEnd) return refuse("the namespace of " + binding + " has no closing quote");
        const std::string uri(p + i + 1, pEnd);
        // An empty prefix binds the default namespace, which may be empty; a prefix bound to an
        // empty namespace is refused further down.
        if (prefix.empty()) {
            if (bindings.m_default) return refuse("the default namespace is bound twice");
            bindings.m_default = uri;
        } else {
            // kDefaultPrefix is reserved because Register binds the default namespace under it,
            // and "xmlns" can never be a prefix.
            if (!IsPrefixName(prefix) || prefix == kDefaultPrefix || prefix == "xmlns")
                return refuse("'" + prefix + "' cannot be bound as a prefix");
            if (prefix == "xml" && uri != kXmlNamespace)
                return refuse("the prefix xml is bound to " + std::string(kXmlNamespace) + " only");
            if (uri.empty()) return refuse(binding + " is bound to an empty namespace");
            if (bindings.Find(prefix.c_str())) return refuse("the prefix " + prefix + " is bound twice");
            bindings.m_bindings.push_back({prefix, uri});
        }
        i = static_cast<size_t>(pEnd - p) + 1;
        if (p[i] && !IsBlank(p[i])) return refuse("a blank expected between two bindings");
        while (IsBlank(p[i])) ++i;
    }
    return true;
}

// The default namespace is the one in scope at the root element. After it, every prefixed
// declaration on every element is gathered in document order, and a prefix declared with two
// namespaces becomes a conflict.
NamespaceBindings NamespaceBindings::OfDocument(const xmlDoc *pDoc) {
    NamespaceBindings bindings;
    const xmlNode *pRoot = xmlDocGetRootElement(pDoc);
    if (!pRoot) return bindings;
    if (const xmlNs *pDefault = xmlSearchNs(const_cast<xmlDoc *>(pDoc), const_cast<xmlNode *>(pRoot), nullptr)) {
        if (pDefault->href) bindings.m_default = reinterpret_cast<const char *>(pDefault->href);
    }
    // Every element in document order, without recursion.
    const xmlNode *pNode = pRoot;
    while (pNode) {
        for (const xmlNs *pNs = pNode->nsDef; pNs; pNs = pNs->next) {
            if (pNs->prefix && pNs->href) bindings.Bind(reinterpret_cast<const char *>(pNs->prefix),
                                                         reinterpret_cast<const char *>(pNs->href));
        }
        if (const xmlNode *pChild = xmlFirstElementChild(const_cast<xmlNode *>(pNode))) {
            pNode = pChild;
            continue;
        }
        while (pNode != pRoot && !xmlNextElementSibling(const_cast<xmlNode *>(pNode))) pNode = pNode->parent;
        pNode = pNode == pRoot ? nullptr : xmlNextElementSibling(const_cast<xmlNode *>(pNode));
    }
    return bindings;
}

// A prefix met with a second namespace is taken out and kept as a conflict.
void NamespaceBindings::Bind(const std::string &prefix, const std::string &uri) {
    // Once a prefix is in conflict it stays there, so later declarations of it are ignored, even
    // ones with a namespace it had before.
    if (std::find(m_conflicts.begin(), m_conflicts.end(), prefix) != m_conflicts.end()) return;
    auto bound = std::find_if(m_bindings.begin(), m_bindings.end(),
                              [&](const Binding &binding) { return binding.prefix == prefix; });
    if (bound == m_bindings.end()) {
        m_bindings.push_back({prefix, uri});
    } else if (bound->uri != uri) {
        m_bindings.erase(bound);
        m_conflicts.push_back(prefix);
    }
}

// The other side wins: each prefix it binds leaves the conflicts and takes its namespace, and the
// default is replaced only when the other side has one.
void NamespaceBindings::Override(const NamespaceBindings &other) {
    for (const Binding &binding : other.m_bindings) {
        m_conflicts.erase(std::remove(m_conflicts.begin(), m_conflicts.end(), binding.prefix), m_conflicts.end());
        auto bound = std::find_if(m_bindings.begin(), m_bindings.end(),
                                  [&](const Binding &mine) { return mine.prefix == binding.prefix; });
        if (bound == m_bindings.end()) {
            m_bindings.push_back(binding);
        } else {
            bound->uri = binding.uri;
        }
    }
    if (other.m_default) m_default = other.m_default;
}

// Linear search by prefix. The returned pointer points into m_bindings, so a later Bind or
// Override that changes the vector can leave it dangling.
const std::string *NamespaceBindings::Find(const char *pszPrefix) const {
    for (const Binding &binding : m_bindings) {
        if (binding.prefix == pszPrefix) return &binding.uri;
    }
    return nullptr;
}

const std::string *NamespaceBindings::PrefixFor(const char *pszUri) const {
    for (const Binding &binding : m_bindings) {
        if (binding.uri == pszUri) return &binding.prefix;
    }
    return nullptr;
}

// Writes the default first, then the prefixes in binding order, separated by blanks, in the form
// that Parse reads. A value is quoted with "'" unless it holds one, in which case '"' is used.
std::string NamespaceBindings::Text() const {
    auto quoted = [](const std::string &uri) {
        const char quote = uri.find('\'') == std::string::npos ? '\'' : '"';
        return quote + uri + quote;
    };
    std::string text;
    if (DefaultNamespace()) text = "xmlns=" + quoted(*DefaultNamespace());
    for (const Binding &binding : m_bindings) {
        if (!text.empty()) text += ' ';
        text += "xmlns:" + binding.prefix + "=" + quoted(binding.uri);
    }
    return text;
}

// XPath 1.0 name tests have no default namespace, so the default is registered under
// kDefaultPrefix, which Rewrite adds to unprefixed element names.
void NamespaceBindings::Register(xmlXPathContext *pContext) const {
    auto bytes = [](const std::string &text) { return reinterpret_cast<const xmlChar *>(text.c_str()); };
    for (const Binding &binding : m_bindings) xmlXPathRegisterNs(pContext, bytes(binding.prefix), bytes(binding.uri));
    if (const std::string *pDefault = DefaultNamespace())
        xmlXPathRegisterNs(pContext, reinterpret_cast<const xmlChar *>(kDefaultPrefix), bytes(*pDefault));
}

// With a default namespace, "a/@id" becomes kDefaultPrefix + ":a/@id": the text between element
// tests is copied unchanged, and only unprefixed element tests gain the prefix.
std::string NamespaceBindings::Rewrite(const char *pszExpression) const {
    if (!DefaultNamespace()) return pszExpression;
    std::string rewritten;
    size_t copied = 0;
    Scan(pszExpression, [&](const NameToken &token) {
        if (!token.bElementTest || !token.prefix.empty()) return;
        rewritten.append(pszExpression + copied, token.start - copied);
        rewritten += kDefaultPrefix;
        rewritten += ':';
        copied = token.start;
    });
    rewritten += pszExpression + copied;
    return rewritten;
}

XPathContextHandle NewBoundXPathContext(xmlDoc *pDoc) {
    XPathContextHandle context = NewXPathContext(pDoc);
    const NamespaceBindings *pBindings = NamespaceBindings::Of(pDoc);
    if (context && pBindings) pBindings->Register(context.get());
    return context;
}

// Goes with NewBoundXPathContext: the expression is rewritten only when the document has bindings,
// matching the prefix that the context registers.
std::string BoundExpression(const xmlDoc *pDoc, const char *pszExpression) {
    const NamespaceBindings *pBindings = NamespaceBindings::Of(pDoc);
    return pBindings ? pBindings->Rewrite(pszExpression) : pszExpression;
}

// Gives each prefix once, in the order it first appears, including the prefixes of functions,
// variables and "p:*".
std::vector<std::string> NamespaceBindings::PrefixesUsed(const char *pszExpression) {
    std::vector<std::string> prefixes;
    Scan(pszExpression, [&](const NameToken &token) {
        if (!token.prefix.empty() && std::find(prefixes.begin(), prefixes.end(), token.prefix) == prefixes.end())
            prefixes.push_back(token.prefix);
    });
    return prefixes;
}

// A conflict is reported before an unbound prefix, and xml is never reported as unbound. The
// result is empty when there is nothing to report; several faults are joined with "; ".
std::string NamespaceBindings::Diagnose(const char *pszExpression) const {
    std::string note;
    for (const std::string &prefix : PrefixesUsed(pszExpression)) {
        std::string fault;
        if (std::find(m_conflicts.begin(), m_conflicts.end(), prefix) != m_conflicts.end()) {
            fault = "the prefix " + prefix + " is declared with two different namespaces in the document, so it "
                    "is bound to neither";
        } else if (!Find(prefix.c_str()) && prefix != "xml") {
            fault = "the prefix " + prefix + " is bound to no namespace";
        }
        if (fault.empty()) continue;
        note += note.empty() ? "" : "; ";
        note += fault;
    }
    return note;
}
