// Document text through LoadFromText, as the UTF-16 a host passes, then a
// walk over the whole tree through the interfaces.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t nSize) {
    fuzz::SilenceLog();
    const std::u16string text = fuzz::WideFromBytes(pData, nSize);
    Document doc(GetLibXmlInterface());
    if (doc->LoadFromText(text.c_str()) != S_OK) return 0;
    fuzz::TreeWalk(500).Describe(doc.get());
    return 0;
}
