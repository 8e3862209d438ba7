/*
 * Builds the benchmark input texts and the per-library documents made from them. Each generator
 * caches its text by argument in a function-local map, so repeated calls with the same size return
 * a reference to the same string. Wide then caches the UTF-16 form under that string's address,
 * which stays fixed because map elements never move. The loaders turn a cached text into an Orvane
 * document, a libxml2 handle or a pugixml document. ReturnString copies a UTF-8 string into a
 * short-lived BSTR, as the interface does for each string it returns.
 */
#include "BenchDocuments.h"

#include <cstring>
#include <map>

namespace {

// Looks up key and calls make only on a miss. The returned reference stays valid for the program's
// life because the map is static and std::map insertion never relocates existing entries.
template <typename Make>
const std::string &Cached(std::map<size_t, std::string> &cache, size_t key, Make make) {
    auto found = cache.find(key);
    if (found == cache.end()) found = cache.emplace(key, make()).first;
    return found->second;
}

}  // namespace

const std::string &CatalogText(size_t nBytes) {
    static std::map<size_t, std::string> cache;
    return Cached(cache, nBytes, [nBytes] {
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalog>\n";
        // Whole books are appended until the size reaches nBytes, so the result overshoots by less
        // than one book plus the closing tag. An nBytes of 0 yields just the prolog and an empty
        // catalog. For i = 45 the book gets id bk45, year 2005, Author 45 and price 45.95.
        for (int i = 0; xml.size() < nBytes; ++i) {
            std::string n = std::to_string(i);
            xml += "  <book id=\"bk" + n + "\" lang=\"en\" year=\"" + std::to_string(1990 + i % 30) + "\">\n";
            xml += "    <title>Title number " + n + "</title>\n";
            xml += "    <author>Author " + std::to_string(i % 997) + "</author>\n";
            xml += "    <price>" + std::to_string(i % 100) + ".95</price>\n";
            xml += "    <description>Some description text for book " + n +
                   ", with a few more words in it.</description>\n";
            xml += "  </book>\n";
        }
        return xml + "</catalog>\n";
    });
}

const std::string &FlatText(int nChildren) {
    static std::map<size_t, std::string> cache;
    return Cached(cache, nChildren, [nChildren] {
        std::string xml = "<root>\n";
        for (int i = 0; i < nChildren; ++i) {
            std::string n = std::to_string(i);
            xml += "  <item id=\"i" + n + "\" n=\"" + n + "\">text " + n + "</item>\n";
        }
        return xml + "</root>\n";
    });
}

const std::string &ManyAttributesText(int nAttributes) {
    static std::map<size_t, std::string> cache;
    return Cached(cache, nAttributes, [nAttributes] {
        std::string xml = "<root><e";
        // With nAttributes 2 this gives <root><e a0="v0" a1="v1"/></root>, with no whitespace
        // between the elements.
        for (int i = 0; i < nAttributes; ++i) xml += " a" + std::to_string(i) + "=\"v" + std::to_string(i) + "\"";
        return xml + "/></root>\n";
    });
}

const std::u16string &Wide(const std::string &utf8) {
    // Keyed by the string's address, not its contents, so the argument must stay alive at that
    // address, as the generators' cached texts do.
    static std::map<const std::string *, std::u16string> cache;
    auto found = cache.find(&utf8);
    if (found == cache.end()) {
        CKivString wide;
        Utf8ToWide(utf8.c_str(), wide);
        found = cache.emplace(&utf8, std::u16string(wide.GetString(), wide.GetLength())).first;
    }
    return found->second;
}

Document OrvaneDocument(benchmark::State &state, const std::string &utf8) {
    Document doc(GetLibXmlInterface());
    // After SkipWithError the benchmark's timing loop runs no iterations, so a failed load ends
    // the case even though the document is still returned.
    if (!doc || doc->LoadFromText(Wide(utf8).c_str()) != S_OK) state.SkipWithError("document not loaded");
    return doc;
}

Node OrvaneRoot(IKivXml *doc) {
    IKivXmlNode *root = nullptr;
    doc->GetRootNode(&root);
    return Node(root);
}

XmlDocHandle LibXmlDocument(const std::string &utf8) { return ParseXmlMemory(utf8.data(), utf8.size(), nullptr); }

std::unique_ptr<pugi::xml_document> PugiDocument(const std::string &utf8) {
    auto doc = std::make_unique<pugi::xml_document>();
    doc->load_buffer(utf8.data(), utf8.size(), kPugiOptions, pugi::encoding_utf8);
    return doc;
}

void ReturnString(const char *pszUtf8) {
    KivOwnedString bstr(Utf8ToNewBstr(pszUtf8, std::strlen(pszUtf8)));
    benchmark::DoNotOptimize(bstr.get());
}
