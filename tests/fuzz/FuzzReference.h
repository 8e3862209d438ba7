// The truth of a successful load: libxml2's own reading of the same bytes,
// made without the library's loader, must give the document the library
// holds. A load that reports S_OK with less than its input (the parser
// stopped early, a payload cut short) shows as a difference.
//
// The reference is libxml2's pull parser over memory, or libxml2's file
// reader, which decompresses gzip through zlib's own file functions. The
// library's document is saved as a plain file and compared byte for byte
// with the reference's serialisation: both are libxml2's serialisation
// (format 0) of a tree.
#ifndef ORVANE_FUZZ_FUZZREFERENCE_H
#define ORVANE_FUZZ_FUZZREFERENCE_H

#include <zlib.h>

#include <fstream>
#include <string>

#include "FuzzSupport.h"
#include "support/LibXml.h"
#include "support/QuietLibXmlErrors.h"

namespace fuzz {

inline constexpr int kReferenceOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// The document in a parser context, when libxml2 read the whole input:
// well-formed, not halted, nothing reported outside the parser.
inline XmlDocHandle WholeDocument(xmlParserCtxt *pContext, xmlDoc *pDoc, const QuietLibXmlErrors &quiet) {
    XmlDocHandle doc(pDoc);
    if (!pContext->wellFormed || pContext->disableSAX || pContext->errNo == XML_ERR_NO_MEMORY || quiet.SawError())
        doc.reset();
    return doc;
}

inline XmlDocHandle ReferenceFromMemory(const std::string &bytes, int iExtraOptions = 0) {
    QuietLibXmlErrors quiet;
    ParserContextHandle context = NewParserContext();
    xmlDoc *pDoc = xmlCtxtReadMemory(context.get(), bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                                     kReferenceOptions | iExtraOptions);
    return WholeDocument(context.get(), pDoc, quiet);
}

inline XmlDocHandle ReferenceFromFile(const std::filesystem::path &file) {
    QuietLibXmlErrors quiet;
    ParserContextHandle context = NewParserContext();
    xmlDoc *pDoc = xmlCtxtReadFile(context.get(), file.string().c_str(), nullptr, kReferenceOptions);
    return WholeDocument(context.get(), pDoc, quiet);
}

inline std::string ReadFile(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The text of a file that may be gzip, through zlib's file reader.
inline std::string ReadMaybeGzip(const std::filesystem::path &file) {
    std::string text;
    gzFile gz = gzopen(file.string().c_str(), "rb");
    if (!gz) return text;
    char block[4096];
    int n = 0;
    while ((n = gzread(gz, block, sizeof block)) > 0) text.append(block, static_cast<size_t>(n));
    gzclose(gz);
    return text;
}

// Requires the library's document to be the reference. The library's
// document is saved as a plain file (gzip when it came from gzip, as
// libxml2 would save it); a document whose save fails is not compared.
inline void RequireSameDocument(IKivXml *doc, xmlDoc *pReference) {
    Require(pReference != nullptr, "a load succeeded that libxml2 does not read whole");
    int nSize = 0;
    const XmlText expected = SerialiseDocument(pReference, nSize);
    if (!expected) return;
    const std::filesystem::path saved = WorkFolder() / "saved-plain.xml";
    doc->SetEncryption(FALSE);
    doc->SetCompression(FALSE);
    if (doc->SaveFile(saved.u16string().c_str()) != S_OK) return;
    const std::string held = ReadMaybeGzip(saved);
    const std::string read(reinterpret_cast<const char *>(expected.get()), static_cast<size_t>(nSize));
    Require(held == read,
            "a load succeeded with another document than libxml2 reads");
}

}  // namespace fuzz

#endif
