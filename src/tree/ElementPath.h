// The node path of an element, as xmlGetNodePath writes it: one step per
// element from the root down, "/name", "/prefix:name", or "/*" for an
// element in a default namespace, with "[k]" when siblings share the step
// (k counts the element siblings the step matches: every one for "*").
// Unlike xmlGetNodePath, which writes through buffers of fixed size and cuts
// long names, it writes every path whole, so that the path leads back to the
// element whatever the length of its names and its depth.
//
// Under namespace bindings (NamespaceBindings) a step is written so that
// the bindings resolve it to the element's own namespace: its own prefix
// when that is bound to its namespace, no prefix when its namespace is the
// default element namespace, another prefix bound to it, or "*" when no
// name can say it (an element in no namespace while a default namespace is
// set, a namespace nothing binds, a name holding a colon). "[k]" then counts
// the siblings of the same name and namespace.
#ifndef ORVANE_ELEMENTPATH_H
#define ORVANE_ELEMENTPATH_H

#include "support/LibXml.h"

class NamespaceBindings;

// How an element is written as a step: "*", or its name with a prefix or
// without one.
struct ElementStep {
    bool bGeneric;
    const char *pszPrefix;  // NULL: no prefix
};
ElementStep StepOf(const xmlNode *pElement, const NamespaceBindings *pBindings);

// The path of pElement and its element ancestors; NULL when pElement is
// NULL or no memory is left. The bindings are those of its document.
XmlText ElementPath(const xmlNode *pElement);

#endif
