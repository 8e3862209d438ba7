// Loading and saving a catalog of about 1 MB and 20 MB as a file in each of
// the four modes (FileWays.h): the library against the direct ways.
#include "BenchDocuments.h"
#include "FileWays.h"

namespace {

// The file of each mode and size, saved once through the interface.
std::u16string PreparedFile(benchmark::State &state, const Mode &mode) {
    // The file is saved through the interface with the mode's compression and encryption, before
    // timing starts. This way the three loaders read one identical file.
    const std::u16string path = FilePath(mode);
    Document doc = OrvaneDocument(state, CatalogText(state.range(0)));
    doc->SetCompression(mode.bCompressed);
    doc->SetEncryption(mode.bEncrypted);
    if (doc->SaveFile(path.c_str()) != S_OK) state.SkipWithError("not saved");
    return path;
}

void LoadFile_Orvane(benchmark::State &state, const Mode &mode) {
    const std::u16string path = PreparedFile(state, mode);
    Document doc(GetLibXmlInterface());
    for (auto _ : state) {
        // One document object is reloaded on every iteration, so freeing the previous tree is part
        // of each timed load.
        if (doc->LoadFile(path.c_str()) != S_OK) state.SkipWithError("not loaded");
    }
    state.SetItemsProcessed(state.iterations());
}

void LoadFile_LibXml2(benchmark::State &state, const Mode &mode) {
    const std::u16string path = PreparedFile(state, mode);
    for (auto _ : state) {
        // The handle is dropped at the end of each iteration, which frees the tree inside the
        // timed loop.
        XmlDocHandle doc = LibXmlLoad(mode, path);
        if (!doc) state.SkipWithError("not loaded");
    }
    state.SetItemsProcessed(state.iterations());
}

void LoadFile_Pugixml(benchmark::State &state, const Mode &mode) {
    const std::u16string path = PreparedFile(state, mode);
    pugi::xml_document doc;
    for (auto _ : state) {
        bool bLoaded = false;
        // Plain files are read by pugixml itself. Containers are first decoded into file and gzip,
        // which live only for this iteration, and then parsed from memory.
        if (!mode.bCompressed && !mode.bEncrypted) {
            bLoaded = doc.load_file(Utf8(path).c_str(), kPugiOptions);
        } else {
            Bytes file, gzip;
            const unsigned char *pXml = nullptr;
            size_t nXml = 0;
            bLoaded = ContainerXml(path, file, gzip, pXml, nXml) && doc.load_buffer(pXml, nXml, kPugiOptions);
        }
        if (!bLoaded) state.SkipWithError("not loaded");
    }
    state.SetItemsProcessed(state.iterations());
}

Document OrvaneDocumentIn(benchmark::State &state, const Mode &mode) {
    Document doc = OrvaneDocument(state, CatalogText(state.range(0)));
    doc->SetCompression(mode.bCompressed);
    doc->SetEncryption(mode.bEncrypted);
    return doc;
}

void SaveFile_Orvane(benchmark::State &state, const Mode &mode) {
    const std::u16string path = FilePath(mode);
    Document doc = OrvaneDocumentIn(state, mode);
    for (auto _ : state) {
        if (doc->SaveFile(path.c_str()) != S_OK) state.SkipWithError("not saved");
    }
    state.SetItemsProcessed(state.iterations());
}

void SaveFile_LibXml2(benchmark::State &state, const Mode &mode) {
    const std::u16string path = FilePath(mode);
    XmlDocHandle doc = LibXmlDocument(CatalogText(state.range(0)));
    for (auto _ : state) {
        xmlChar *pDump = nullptr;
        int iSize = 0;
        // Format 0 dumps without added indentation, and XmlText frees the dump before the next
        // iteration.
        xmlDocDumpFormatMemory(doc.get(), &pDump, &iSize, 0);
        XmlText dump(pDump);
        SaveBytes(mode, path, dump.get(), static_cast<size_t>(iSize));
    }
    state.SetItemsProcessed(state.iterations());
}

class StringWriter : public pugi::xml_writer {
public:
    // Collects pugixml's output in one string, so SaveBytes receives a single buffer just as with
    // the libxml2 dump.
    void write(const void *data, size_t size) override { text.append(static_cast<const char *>(data), size); }
    std::string text;
};

void SaveFile_Pugixml(benchmark::State &state, const Mode &mode) {
    const std::u16string path = FilePath(mode);
    auto doc = PugiDocument(CatalogText(state.range(0)));
    for (auto _ : state) {
        StringWriter writer;
        // Using format_raw with an empty indent writes the tree without inserted whitespace.
        doc->save(writer, "", pugi::format_raw);
        SaveBytes(mode, path, reinterpret_cast<const unsigned char *>(writer.text.data()), writer.text.size());
    }
    state.SetItemsProcessed(state.iterations());
}

// 1 << 20 is 1,048,576 bytes.
constexpr int64_t kMegabyte = 1 << 20;

// Every operation, way and mode, named as operation_way/mode/bytes.
[[maybe_unused]] const bool kRegistered = [] {
    using Run = void (*)(benchmark::State &, const Mode &);
    // Six operations times four modes give 24 benchmarks, each at two sizes, for example
    // SaveFile_Pugixml/gzip/1048576. Registration happens during static initialisation, through
    // the lambda that sets kRegistered.
    const std::pair<const char *, Run> runs[] = {
        {"LoadFile_Orvane", LoadFile_Orvane}, {"LoadFile_LibXml2", LoadFile_LibXml2},
        {"LoadFile_Pugixml", LoadFile_Pugixml}, {"SaveFile_Orvane", SaveFile_Orvane},
        {"SaveFile_LibXml2", SaveFile_LibXml2}, {"SaveFile_Pugixml", SaveFile_Pugixml}};
    for (const auto &[pszName, run] : runs) {
        for (const Mode &mode : kModes) {
            const std::string name = std::string(pszName) + "/" + mode.name;
            benchmark::RegisterBenchmark(name.c_str(), run, mode)
                ->Arg(kMegabyte)
                ->Arg(20 * kMegabyte)
                ->Unit(benchmark::kMillisecond);
        }
    }
    return true;
}();

}  // namespace
