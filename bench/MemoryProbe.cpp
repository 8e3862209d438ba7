// The memory of loading and of saving a catalog file, one case per process:
//
//   orvane_memory load|save Orvane|LibXml2|Pugixml <mode> <bytes>
//
// prints "peak=<bytes> resident=<bytes> document=<bytes>": the most the
// process held at once during the operation beyond what it held before
// (resident pages, read as the kernel's high-water mark after resetting
// it), what it still holds afterwards (the loaded document; for a save,
// whatever the way keeps), and the size of the XML text. Everything the
// case needs first (the file to load, the document to save) is made and
// its scratch memory given back before the operation starts. Large blocks
// are always mapped on their own, so that a block given back leaves the
// process at once and every figure counts what is in use, not what the
// allocator keeps in reserve.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "BenchDocuments.h"
#include "FileWays.h"
#include "ProcessStatus.h"

namespace {

// What the process holds now, with the freed memory given back; the
// high-water mark starts again from here.
size_t Settle() {
    malloc_trim(0);
    FILE *file = std::fopen("/proc/self/clear_refs", "w");
    if (!file || std::fputs("5", file) < 0 || std::fclose(file) != 0) std::abort();
    return ProcessStatusBytes("VmRSS");
}

struct Figures {
    size_t nBase = 0;
    size_t nPeak = 0;
    size_t nResident = 0;
};

// Runs operation between two readings; keep holds what the operation made
// until the readings are taken.
template <typename Operation>
Figures Measure(Operation operation) {
    Figures figures;
    figures.nBase = Settle();
    [[maybe_unused]] auto kept = operation();
    figures.nPeak = ProcessStatusBytes("VmHWM");
    malloc_trim(0);
    figures.nResident = ProcessStatusBytes("VmRSS");
    return figures;
}

class StringWriter : public pugi::xml_writer {
public:
    void write(const void *data, size_t size) override { text.append(static_cast<const char *>(data), size); }
    std::string text;
};

Document OrvaneDocumentIn(const std::string &xml, const Mode &mode) {
    Document doc(GetLibXmlInterface());
    if (!doc || doc->LoadFromText(Wide(xml).c_str()) != S_OK) std::abort();
    doc->SetCompression(mode.bCompressed);
    doc->SetEncryption(mode.bEncrypted);
    return doc;
}

Figures Load(const std::string &way, const Mode &mode, const std::string &xml) {
    const std::u16string path = FilePath(mode);
    if (OrvaneDocumentIn(xml, mode)->SaveFile(path.c_str()) != S_OK) std::abort();
    if (way == "Orvane") {
        return Measure([&] {
            Document doc(GetLibXmlInterface());
            if (doc->LoadFile(path.c_str()) != S_OK) std::abort();
            return doc;
        });
    }
    if (way == "LibXml2") {
        return Measure([&] {
            XmlDocHandle doc = LibXmlLoad(mode, path);
            if (!doc) std::abort();
            return doc;
        });
    }
    return Measure([&] {
        auto doc = std::make_unique<pugi::xml_document>();
        bool bLoaded = false;
        if (!mode.bCompressed && !mode.bEncrypted) {
            bLoaded = doc->load_file(Utf8(path).c_str(), kPugiOptions);
        } else {
            Bytes file, gzip;
            const unsigned char *pXml = nullptr;
            size_t nXml = 0;
            bLoaded = ContainerXml(path, file, gzip, pXml, nXml) && doc->load_buffer(pXml, nXml, kPugiOptions);
        }
        if (!bLoaded) std::abort();
        return doc;
    });
}

// A first save of a small document in the same mode, so that the code
// and tables of zlib and OpenSSL are in memory before the measured one.
void WarmUp(const std::string &way, const Mode &mode) {
    static const std::string kSmall = "<r/>";
    const std::u16string path = FilePath(mode);
    if (way == "Orvane") {
        if (OrvaneDocumentIn(kSmall, mode)->SaveFile(path.c_str()) != S_OK) std::abort();
    } else {
        SaveBytes(mode, path, reinterpret_cast<const unsigned char *>(kSmall.data()), kSmall.size());
    }
}

Figures Save(const std::string &way, const Mode &mode, const std::string &xml) {
    const std::u16string path = FilePath(mode);
    WarmUp(way, mode);
    if (way == "Orvane") {
        Document doc = OrvaneDocumentIn(xml, mode);
        return Measure([&] {
            if (doc->SaveFile(path.c_str()) != S_OK) std::abort();
            return 0;
        });
    }
    if (way == "LibXml2") {
        XmlDocHandle doc = LibXmlDocument(xml);
        return Measure([&] {
            xmlChar *pDump = nullptr;
            int iSize = 0;
            xmlDocDumpFormatMemory(doc.get(), &pDump, &iSize, 0);
            XmlText dump(pDump);
            SaveBytes(mode, path, dump.get(), static_cast<size_t>(iSize));
            return 0;
        });
    }
    auto doc = PugiDocument(xml);
    return Measure([&] {
        StringWriter writer;
        doc->save(writer, "", pugi::format_raw);
        SaveBytes(mode, path, reinterpret_cast<const unsigned char *>(writer.text.data()), writer.text.size());
        return 0;
    });
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s load|save Orvane|LibXml2|Pugixml <mode> <bytes>\n", argv[0]);
        return 2;
    }
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    const std::string operation = argv[1], way = argv[2];
    const Mode *pMode = nullptr;
    for (const Mode &mode : kModes) {
        if (std::strcmp(mode.name, argv[3]) == 0) pMode = &mode;
    }
    if (!pMode) return 2;
    const std::string &xml = CatalogText(std::strtoull(argv[4], nullptr, 10));
    Wide(xml);
    const Figures figures = operation == "load" ? Load(way, *pMode, xml) : Save(way, *pMode, xml);
    std::printf("peak=%zu resident=%zu document=%zu\n", figures.nPeak - figures.nBase,
                figures.nResident - figures.nBase, xml.size());
    return 0;
}
