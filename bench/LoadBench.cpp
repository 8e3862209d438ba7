// Loading a document from UTF-16 text: the interface converts it to UTF-8
// and parses it; pugixml takes the UTF-16 buffer itself.
#include "BenchDocuments.h"

namespace {

constexpr int kOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

void LoadFromText_Orvane(benchmark::State &state) {
    const std::u16string &text = Wide(CatalogText(state.range(0)));
    Document doc(GetLibXmlInterface());
    for (auto _ : state) {
        if (doc->LoadFromText(text.c_str()) != S_OK) state.SkipWithError("not loaded");
    }
    state.SetItemsProcessed(state.iterations());
}

// The previous document is freed with each load, as the interface does.
void LoadFromText_LibXml2(benchmark::State &state) {
    const std::u16string &text = Wide(CatalogText(state.range(0)));
    for (auto _ : state) {
        Utf8Buffer utf8(text.c_str());
        XmlDocHandle doc(xmlReadMemory(utf8.get(), static_cast<int>(utf8.size()), nullptr, nullptr, kOptions));
        if (!doc) state.SkipWithError("not loaded");
    }
    state.SetItemsProcessed(state.iterations());
}

void LoadFromText_Pugixml(benchmark::State &state) {
    const std::u16string &text = Wide(CatalogText(state.range(0)));
    pugi::xml_document doc;
    for (auto _ : state) {
        if (!doc.load_buffer(text.data(), text.size() * sizeof(char16_t), kPugiOptions, pugi::encoding_utf16_le))
            state.SkipWithError("not loaded");
    }
    state.SetItemsProcessed(state.iterations());
}

constexpr int64_t kMegabyte = 1 << 20;

}  // namespace

BENCHMARK(LoadFromText_Orvane)->Arg(kMegabyte)->Arg(20 * kMegabyte)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadFromText_LibXml2)->Arg(kMegabyte)->Arg(20 * kMegabyte)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadFromText_Pugixml)->Arg(kMegabyte)->Arg(20 * kMegabyte)->Unit(benchmark::kMillisecond);
