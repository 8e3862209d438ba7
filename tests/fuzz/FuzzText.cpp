// Document text through LoadFromText, as the UTF-16 a host passes, then a
// walk over the whole tree through the interfaces. A text that loads must
// hold what libxml2 reads from the same UTF-8 on its own.
#include "FuzzReference.h"
#include "support/TextConversion.h"

namespace {

// libxml2's reading of the text's UTF-8; a declaration of another encoding
// is ignored, as the library ignores it for text that came as UTF-16.
XmlDocHandle Reference(const std::u16string &text) {
    const Utf8Buffer utf8(text.c_str());
    const std::string bytes(utf8.get(), utf8.size());
    XmlDocHandle doc = fuzz::ReferenceFromMemory(bytes);
    if (doc && (!doc->encoding || xmlStrcasecmp(doc->encoding, BAD_CAST "UTF-8") == 0 ||
                xmlStrcasecmp(doc->encoding, BAD_CAST "UTF8") == 0))
        return doc;
    return fuzz::ReferenceFromMemory(bytes, XML_PARSE_IGNORE_ENC);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t nSize) {
    fuzz::SilenceLog();
    const std::u16string text = fuzz::WideFromBytes(pData, nSize);
    Document doc(GetLibXmlInterface());
    if (doc->LoadFromText(text.c_str()) != S_OK) return 0;
    fuzz::RequireSameDocument(doc.get(), Reference(text).get());
    fuzz::TreeWalk(500).Describe(doc.get());
    return 0;
}
