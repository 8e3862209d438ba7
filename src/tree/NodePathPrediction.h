// What evaluating an element's node path (ElementPath) over its document
// with XPath gives, told by looking at the element and its ancestors
// instead of running the evaluation, which walks the document.
//
// The path has one step per element from the root down. A step is
//  - "*" for an element in a default namespace (a namespace without
//    prefix): it matches every element, and its position counts every
//    element sibling;
//  - "prefix:name" for an element whose namespace has a prefix;
//  - the element's name as it is otherwise, whatever SetName or AddChild
//    made of it;
// followed by "[k]" when same-named siblings exist, k counting exactly the
// siblings that the step's name test matches.
//
// When every step is "*" or a name that both of libxml2's readers of such
// paths (its XPath compiler and, for paths without "[", its streaming
// pattern compiler) read as a plain name test, each step selects exactly
// the ancestor it was written for, and the evaluation yields the element
// itself. When in addition one step carries a prefix (a namespace prefix,
// or a colon in the name itself) that the evaluation context cannot know,
// the evaluation fails at that step, whatever comes before or after.
// Anything else - names that are no plain name test ("a b", ".", "b[1]",
// "x:y:z"), the prefix "xml" that every context knows, very deep elements,
// elements outside the document - is left to the evaluation itself.
//
// Under namespace bindings the path is written so that each step names the
// element's namespace through a bound prefix, the default namespace or "*"
// (ElementPath); no step then fails, and a path of plain names selects the
// element itself.
#ifndef ORVANE_NODEPATHPREDICTION_H
#define ORVANE_NODEPATHPREDICTION_H

#include "support/LibXml.h"

class NamespaceBindings;

class NodePathPrediction {
public:
    enum Verdict {
        kSelectsItself,   // a node set holding exactly pElement
        kCannotEvaluate,  // no result: a prefix the context does not know
        kUnsure,          // only the evaluation can tell
    };

    static Verdict Of(const xmlDoc *pDoc, const xmlNode *pElement);

private:
    enum Step { kNameTest, kUnknownPrefix, kOther };

    static Step JudgeStep(const xmlNode *pElement, bool bFirstStep);
    static Step JudgeBoundStep(const xmlNode *pElement, const NamespaceBindings &bindings, bool bFirstStep);
    static bool IsPlainName(const xmlChar *pszName, size_t nLength, bool bFirstStep);
};

#endif
