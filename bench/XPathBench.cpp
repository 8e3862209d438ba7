// Looking a node up by an XPath expression in a catalog of about 1 MB
// (4,000 books) and 20 MB. The interface makes an XPath context for every lookup and
// hands out a node object for the first element; libxml2 does the same
// without the object; pugixml compiles and evaluates the expression.
#include "BenchDocuments.h"

namespace {

void GetNode_Orvane(benchmark::State &state, const char16_t *pstrPath) {
    Document doc = OrvaneDocument(state, CatalogText(state.range(0)));
    for (auto _ : state) {
        IKivXmlNode *node = nullptr;
        if (doc->GetNode(pstrPath, &node) != S_OK) state.SkipWithError("not found");
        Node owned(node);
    }
    state.SetItemsProcessed(state.iterations());
}

void GetNode_LibXml2(benchmark::State &state, const char16_t *pstrPath) {
    XmlDocHandle doc = LibXmlDocument(CatalogText(state.range(0)));
    for (auto _ : state) {
        TakeString(pstrPath, [&](const char *pszPath) {
            XPathContextHandle context(xmlXPathNewContext(doc.get()));
            XPathObjectHandle result(xmlXPathEvalExpression(reinterpret_cast<const xmlChar *>(pszPath), context.get()));
            xmlNodePtr found = nullptr;
            for (int i = 0; result && result->nodesetval && i < result->nodesetval->nodeNr && !found; ++i) {
                if (result->nodesetval->nodeTab[i]->type == XML_ELEMENT_NODE) found = result->nodesetval->nodeTab[i];
            }
            if (!found) state.SkipWithError("not found");
        });
    }
    state.SetItemsProcessed(state.iterations());
}

void GetNode_Pugixml(benchmark::State &state, const char16_t *pstrPath) {
    auto doc = PugiDocument(CatalogText(state.range(0)));
    for (auto _ : state) {
        TakeString(pstrPath, [&](const char *pszPath) {
            if (!doc->select_node(pszPath).node()) state.SkipWithError("not found");
        });
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

constexpr int64_t kMegabyte = 1 << 20;

#define XPATH_BENCHMARK(way, label, path) \
    BENCHMARK_CAPTURE(way, label, path)->Arg(kMegabyte)->Arg(20 * kMegabyte)->Unit(benchmark::kMicrosecond)
#define XPATH_BENCHMARKS(label, path)              \
    XPATH_BENCHMARK(GetNode_Orvane, label, path);  \
    XPATH_BENCHMARK(GetNode_LibXml2, label, path); \
    XPATH_BENCHMARK(GetNode_Pugixml, label, path)

XPATH_BENCHMARKS(simple_path, u"/catalog/book[2000]/title");
XPATH_BENCHMARKS(descendant_search, u"//title");
XPATH_BENCHMARKS(attribute_predicate, u"/catalog/book[@id='bk3000']");
