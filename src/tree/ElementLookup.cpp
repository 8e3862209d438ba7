/*
 * The constructor decides how the element is found again. It either takes NodePathPrediction's
 * answer or evaluates the element's node path through XPathSelection, and the accessors then read
 * whichever of the two results was set. The path itself is built only when evaluation or GetPath
 * needs it.
 */
#include "ElementLookup.h"

#include "ElementPath.h"
#include "LookupStrategy.h"
#include "NamespaceBindings.h"
#include "NodePathPrediction.h"

// A null element leaves the status at kNoPath and nothing selected.
ElementLookup::ElementLookup(xmlDoc *pDoc, xmlNode *pElement) : m_pElement(pElement) {
    if (!pElement) return;
    if (!LookupStrategy::IsReference()) {
        switch (NodePathPrediction::Of(pDoc, pElement)) {
            case NodePathPrediction::kSelectsItself:
                m_pItself = pElement;
                m_status = kEvaluated;
                return;
            case NodePathPrediction::kCannotEvaluate:
                m_status = kNotEvaluable;
                return;
            case NodePathPrediction::kUnsure:
                break;
        }
    }
    Evaluate(pDoc);
}

void ElementLookup::Evaluate(xmlDoc *pDoc) {
    m_pPath = ElementPath(m_pElement);
    // When no path can be made, the status stays kNoPath and no selection exists.
    if (!m_pPath) return;
    // The path goes through BoundExpression before XPathSelection evaluates it over the document.
    m_selection.emplace(pDoc, BoundExpression(pDoc, GetPath()).c_str());
    switch (m_selection->GetStatus()) {
        case XPathSelection::kNoContext:
            m_status = kNoContext;
            break;
        case XPathSelection::kNoResult:
        case XPathSelection::kNotNodeSet:
            m_status = kNotEvaluable;
            break;
        case XPathSelection::kNodeSet:
            m_status = kEvaluated;
            break;
    }
}

const char *ElementLookup::GetPath() {
    // After a prediction that needed no path, the path is made here on the first request and kept.
    if (!m_pPath && m_pElement) m_pPath = ElementPath(m_pElement);
    return reinterpret_cast<const char *>(m_pPath.get());
}

xmlNode *ElementLookup::FirstElement() const {
    if (m_pItself) return m_pItself;
    return m_selection ? m_selection->FirstElement() : nullptr;
}

xmlNode *ElementLookup::LastElement() const {
    if (m_pItself) return m_pItself;
    return m_selection ? m_selection->LastElement() : nullptr;
}
