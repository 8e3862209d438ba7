// Finds an element again by its node path: the path that ElementPath
// writes for it (for example /catalog/book[2]) designates, evaluated over
// the whole document, the elements that are the answer. This is what gives
// node and attribute objects their identity.
//
// Under the structural strategy (LookupStrategy) the answer is first asked
// of NodePathPrediction, which looks only at the element and its ancestors;
// the path is evaluated with XPath only when the prediction is unsure. The
// reference strategy always evaluates. Either way the answer is the same.
// Keep every lookup of an element by its path here.
#ifndef ORVANE_ELEMENTLOOKUP_H
#define ORVANE_ELEMENTLOOKUP_H

#include <optional>

#include "XPathSelection.h"

class ElementLookup {
public:
    enum Status {
        kNoPath,        // no path (no element given, or no memory for it)
        kNoContext,     // no XPath context could be made
        kNotEvaluable,  // no result, or not a node set: a prefixed name or
                        // one that is no XPath name test
        kEvaluated,     // a node set, possibly without elements
    };

    ElementLookup(xmlDoc *pDoc, xmlNode *pElement);

    Status GetStatus() const { return m_status; }
    // The node path as UTF-8, for messages; NULL when there is none. Made
    // when first asked for where the prediction needed no path.
    const char *GetPath();

    // True when the prediction is that the path selects the element alone:
    // looked up again without an edit in between, it gives the same.
    bool SelectsItself() const { return m_pItself != nullptr; }

    // The elements the path selects, in document order (none unless
    // kEvaluated).
    xmlNode *FirstElement() const;
    xmlNode *LastElement() const;
    template <typename Visit>
    void ForEachElement(Visit visit) const {
        if (m_pItself) {
            visit(m_pItself);
        } else if (m_selection) {
            m_selection->ForEachElement(visit);
        }
    }

private:
    void Evaluate(xmlDoc *pDoc);

    Status m_status = kNoPath;
    xmlNode *m_pElement = nullptr;
    // Set when the prediction is that the path selects the element alone.
    xmlNode *m_pItself = nullptr;
    XmlText m_pPath;
    std::optional<XPathSelection> m_selection;
};

#endif
