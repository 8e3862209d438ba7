// Setting the text and an attribute of every child of an element with
// 10,000 children, as a host updating records in a loop does.
#include "BenchDocuments.h"

namespace {

constexpr const char16_t *kText = u"updated text";
constexpr const char16_t *kNumber = u"n";

void SetTextAndAttribute_Orvane(benchmark::State &state) {
    // The same document is changed on every iteration, so later iterations overwrite the values
    // the first one set.
    Document doc = OrvaneDocument(state, FlatText(state.range(0)));
    for (auto _ : state) {
        Node root = OrvaneRoot(doc.get());
        IKivXmlNode *child = nullptr;
        LONG lValue = 0;
        // The enumeration position is kept by root, so a fresh root each iteration starts again
        // from the first child. Any result other than S_OK ends the walk.
        for (HRESULT hr = root->GetFirstChild(&child); hr == S_OK; hr = root->GetNextChild(&child)) {
            Node owned(child);
            if (owned->SetText(kText) != S_OK) state.SkipWithError("text not set");
            IKivXmlAttribute *attribute = nullptr;
            if (owned->GetAttribute(kNumber, &attribute) != S_OK) state.SkipWithError("no n");
            // The pre-increment numbers the children from 1, so the 3rd child gets n = 3.
            Attribute(attribute)->SetLongValue(++lValue);
        }
    }
    // One item per child per iteration.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void SetTextAndAttribute_LibXml2(benchmark::State &state) {
    XmlDocHandle doc = LibXmlDocument(FlatText(state.range(0)));
    for (auto _ : state) {
        LONG lValue = 0;
        for (xmlNodePtr child = xmlDocGetRootElement(doc.get())->children; child; child = child->next) {
            // The indentation between items is kept as text nodes, which are skipped here and in
            // the pugixml way.
            if (child->type != XML_ELEMENT_NODE) continue;
            TakeString(kText, [&](const char *pszText) {
                // FirstText finds the item's existing text node, and its content is replaced
                // rather than a new node being added.
                xmlNodeSetContent(FirstText(child), reinterpret_cast<const xmlChar *>(pszText));
            });
            CKivString number;
            // The number is formatted as UTF-16 and then converted back, as a host hands the value
            // over as a string.
            number.Format(u"%d", ++lValue);
            TakeString(kNumber, [&](const char *pszName) {
                TakeString(number, [&](const char *pszValue) {
                    xmlSetProp(child, reinterpret_cast<const xmlChar *>(pszName),
                               reinterpret_cast<const xmlChar *>(pszValue));
                });
            });
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void SetTextAndAttribute_Pugixml(benchmark::State &state) {
    auto doc = PugiDocument(FlatText(state.range(0)));
    for (auto _ : state) {
        LONG lValue = 0;
        for (pugi::xml_node child : doc->document_element().children()) {
            if (child.type() != pugi::node_element) continue;
            TakeString(kText, [&](const char *pszText) { child.text().set(pszText); });
            // The name is converted as a host string, while the value is set from the integer
            // directly.
            TakeString(kNumber, [&](const char *pszName) { child.attribute(pszName).set_value(++lValue); });
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(SetTextAndAttribute_Orvane)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(SetTextAndAttribute_LibXml2)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(SetTextAndAttribute_Pugixml)->Arg(10000)->Unit(benchmark::kMillisecond);
