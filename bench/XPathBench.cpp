// Looking a node up by an XPath expression in a catalog of about 1 MB
// (4,000 books) and 20 MB. The interface hands out a node object for the
// first element; libxml2 evaluates the whole node set and takes its first
// element, as GetNode did before it learnt to stop at the first match;
// pugixml compiles and evaluates the expression for its first node.
//
// "early", "late" and "absent" look for a book by its id: the fourth
// book, the last one, and an id no book has.
#include <map>

#include "BenchDocuments.h"

namespace {

// The path for the catalog of state.range(0) bytes: "%s" in the pattern
// stands for the id of the catalog's last book.
const std::u16string &PathFor(benchmark::State &state, const char16_t *pstrPattern) {
    static std::map<std::pair<const char16_t *, int64_t>, std::u16string> cache;
    std::u16string &path = cache[{pstrPattern, state.range(0)}];
    if (path.empty()) {
        const std::string &xml = CatalogText(state.range(0));
        const size_t at = xml.rfind("id=\"bk") + 4;
        CKivString lastId;
        Utf8ToWide(xml.substr(at, xml.find('"', at) - at).c_str(), lastId);
        path = pstrPattern;
        const size_t marker = path.find(u"%s");
        if (marker != std::u16string::npos) path.replace(marker, 2, lastId.GetString(), lastId.GetLength());
    }
    return path;
}

bool ExpectsMatch(const char16_t *pstrPattern) { return std::u16string(pstrPattern).find(u"none") == std::u16string::npos; }

void GetNode_Orvane(benchmark::State &state, const char16_t *pstrPattern) {
    Document doc = OrvaneDocument(state, CatalogText(state.range(0)));
    const char16_t *pstrPath = PathFor(state, pstrPattern).c_str();
    const HRESULT hrExpected = ExpectsMatch(pstrPattern) ? S_OK : E_FAIL;
    // A host that looks for what may be absent takes the messages of the
    // misses in a sink of its own.
    if (hrExpected == E_FAIL) KivLogSetSink([](void *, int, const char16_t *) {}, nullptr);
    for (auto _ : state) {
        IKivXmlNode *node = nullptr;
        if (doc->GetNode(pstrPath, &node) != hrExpected) state.SkipWithError("unexpected result");
        Node owned(node);
    }
    KivLogSetSink(nullptr, nullptr);
    state.SetItemsProcessed(state.iterations());
}

void GetNode_LibXml2(benchmark::State &state, const char16_t *pstrPattern) {
    XmlDocHandle doc = LibXmlDocument(CatalogText(state.range(0)));
    const char16_t *pstrPath = PathFor(state, pstrPattern).c_str();
    const bool bExpected = ExpectsMatch(pstrPattern);
    for (auto _ : state) {
        TakeString(pstrPath, [&](const char *pszPath) {
            XPathContextHandle context(xmlXPathNewContext(doc.get()));
            XPathObjectHandle result(xmlXPathEvalExpression(reinterpret_cast<const xmlChar *>(pszPath), context.get()));
            xmlNodePtr found = nullptr;
            for (int i = 0; result && result->nodesetval && i < result->nodesetval->nodeNr && !found; ++i) {
                if (result->nodesetval->nodeTab[i]->type == XML_ELEMENT_NODE) found = result->nodesetval->nodeTab[i];
            }
            if ((found != nullptr) != bExpected) state.SkipWithError("unexpected result");
        });
    }
    state.SetItemsProcessed(state.iterations());
}

void GetNode_Pugixml(benchmark::State &state, const char16_t *pstrPattern) {
    auto doc = PugiDocument(CatalogText(state.range(0)));
    const char16_t *pstrPath = PathFor(state, pstrPattern).c_str();
    const bool bExpected = ExpectsMatch(pstrPattern);
    for (auto _ : state) {
        TakeString(pstrPath, [&](const char *pszPath) {
            if (static_cast<bool>(doc->select_node(pszPath).node()) != bExpected)
                state.SkipWithError("unexpected result");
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
XPATH_BENCHMARKS(early_match, u"//book[@id=\"bk3\"]");
XPATH_BENCHMARKS(late_match, u"//book[@id=\"%s\"]");
XPATH_BENCHMARKS(absent_match, u"//book[@id=\"none\"]");
