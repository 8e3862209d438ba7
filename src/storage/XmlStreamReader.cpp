/*
 * Finish first requires the gzip stream to have ended exactly at a member's end, then takes the
 * parser's tree. ReadPayload reads in one shot, held to a single member.
 */
#include "XmlStreamReader.h"

#include "storage/StorageConstants.h"

XmlDocHandle XmlStreamReader::Finish() {
    if (m_bGzip && !m_inflater.Finish()) return nullptr;
    XmlDocHandle doc = m_parser.Finish();
    if (doc && m_bGzip) xmlSetDocCompressMode(doc.get(), storage::kCompressionLevel);
    return doc;
}

XmlDocHandle XmlStreamReader::ReadPayload(bool bGzip, const BYTE *pBytes, size_t nCount, size_t nBudget) {
    XmlStreamReader reader(bGzip, nBudget, GzipInflater::kOneMember);
    if (!reader.Accept(pBytes, nCount)) return nullptr;
    return reader.Finish();
}
