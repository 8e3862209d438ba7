// Any bytes as a file through LoadFile: plain XML, gzip, or a container
// whose header, ciphertext and compressed payload are all fuzzed. A file
// that loads is walked like a loaded text.
#include <fstream>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t nSize) {
    fuzz::SilenceLog();
    static const std::u16string path = (fuzz::WorkFolder() / fuzz::kFileName).u16string();
    {
        std::ofstream file(fuzz::WorkFolder() / fuzz::kFileName, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char *>(pData), static_cast<std::streamsize>(nSize));
    }
    Document doc(GetLibXmlInterface());
    if (doc->LoadFile(path.c_str()) != S_OK) return 0;
    fuzz::TreeWalk(500).Describe(doc.get());
    return 0;
}
