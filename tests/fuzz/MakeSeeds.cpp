// Writes the seed inputs of every fuzz target into the folder it is given:
// <folder>/text, /file, /operations and /conversion. The file seeds are
// saved by the library itself, one container of each mode under the name
// the file target loads them by, so that mutations start from real headers,
// ciphertext and compressed payloads.
#include <fstream>
#include <iostream>
#include <vector>

#include "FuzzSupport.h"

namespace fs = std::filesystem;

namespace {

const char16_t *const kDocuments[] = {
    (u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config name=\"caf\u00e9\" n=\"42\" big=\"-9223372036854775808\">"
     u"<item id=\"1\">\u4e2d\u6587 &amp; more</item><empty/><!-- c --><?pi x?>"
     u"<text><![CDATA[1 < 2]]></text><deep><a><b><c x=\"1\">t\t\n</c></b></a></deep></config>\n"),
    (u"<!DOCTYPE r [<!ENTITY e \"entity text\"><!ATTLIST r d CDATA \"default\">]><r>&e;&#x1F600;<p:x xmlns:p=\"urn:p\" "
     u"p:a=\"v\"/><y xmlns=\"urn:d\"/></r>"),
    u"<a>",
};

void Write(const fs::path &file, const std::string &bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

std::string Read(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A saved file of the first document in each mode, and the gzip payload
// of the compressed one as a file of its own (which LoadFile reads as
// plain XML through libxml2's decompression).
bool WriteFileSeeds(const fs::path &folder) {
    Document doc(GetLibXmlInterface());
    if (doc->LoadFromText(kDocuments[0]) != S_OK) return false;
    const fs::path saved = fuzz::WorkFolder() / fuzz::kFileName;
    const char *const names[] = {"plain", "compressed", "encrypted", "compressed-encrypted"};
    for (int mode = 0; mode < 4; ++mode) {
        doc->SetCompression(mode & 1);
        doc->SetEncryption((mode & 2) >> 1);
        if (doc->SaveFile(saved.u16string().c_str()) != S_OK) return false;
        const std::string bytes = Read(saved);
        Write(folder / names[mode], bytes);
        if (mode == 1) Write(folder / "gzip", bytes.substr(36));
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " <seed folder>\n";
        return 2;
    }
    fuzz::SilenceLog();
    const fs::path root = argv[1];
    for (const char *target : {"text", "file", "operations", "conversion"}) fs::create_directories(root / target);

    int i = 0;
    for (const char16_t *document : kDocuments) {
        const std::string bytes = fuzz::BytesFromWide(document);
        Write(root / "text" / ("document-" + std::to_string(i)), bytes);
        // The conversion target: first byte 0 encodes UTF-16, 1 decodes UTF-8.
        Write(root / "conversion" / ("utf16-" + std::to_string(i)), std::string(1, '\0') + bytes);
        ++i;
    }
    Write(root / "conversion" / "utf8", "\x01" "caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80 \xED\xA0\x80 \xC0\xAF \xF4\x90\x80\x80");
    Write(root / "conversion" / "pairs", std::string("\x06", 1) + fuzz::BytesFromWide(u"\xD83D\xDE00\xD83D x\xDE00"));
    if (!WriteFileSeeds(root / "file")) {
        std::cerr << "the file seeds could not be saved\n";
        return 1;
    }
    // Operation sequences: bytes from a fixed generator, so that every
    // operation is reached from the start.
    uint32_t x = 2463534242u;
    for (int seed = 0; seed < 8; ++seed) {
        std::string bytes;
        for (int n = 0; n < 64 * (seed + 1); ++n) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            bytes += static_cast<char>(x & 0xFF);
        }
        Write(root / "operations" / ("sequence-" + std::to_string(seed)), bytes);
    }
    fs::remove_all(fuzz::WorkFolder());
    return 0;
}
