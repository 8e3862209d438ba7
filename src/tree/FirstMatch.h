// The first element, in document order, that a location path selects,
// found by walking the document once and stopping at it.
//
// Only the paths hosts write most are taken: absolute or relative paths of
// child (/) and descendant (//) steps whose test is a plain name, a name
// with a prefix that the document's namespace bindings bind (the reserved
// prefix of the default element namespace among them) or *, each
// with predicates that look at the element alone - its position among the
// elements of its parent that the step selects ([2]), whether it has an
// attribute ([@id]) or an attribute's value ([@id="v"], [@id='v']). For such
// a path the answer is exactly the first element of the node set that
// libxml2's full evaluation gives. Anything else - unbound prefixes, "p:*",
// other axes, functions, unions, numbers, syntax errors, literals holding a
// control character that libxml2 does not read as one, walks deeper than
// 256 levels - is left
// undecided, and the caller evaluates the expression in full, which also
// gives the error or the non-element result such expressions have.
#ifndef ORVANE_FIRSTMATCH_H
#define ORVANE_FIRSTMATCH_H

#include "support/LibXml.h"

class FirstMatch {
public:
    enum Outcome {
        kUndecided,  // not a path this walk takes: evaluate it in full
        kNone,       // the node set holds no element
        kFound,      // *ppElement is the node set's first element
        kNoValue,    // the full evaluation gives a node set without value
                     // (a step after one that selected nothing): no
                     // element, reported as not found
    };

    // pContext is the node a relative path starts from: the document node
    // or an element. An absolute path starts from pContext's document.
    static Outcome Find(xmlNode *pContext, const char *pszExpression, xmlNode **ppElement);
};

#endif
