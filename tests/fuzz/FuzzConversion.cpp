// The UTF-16 and UTF-8 conversions against glibc's iconv for every input
// it accepts, into buffers of exactly the room each call is given, so that
// a write or read past it stops the run.
//
// The first byte chooses the direction and, for the encoder, how much room
// short of the full output it gets; the rest is the text.
#include <iconv.h>

#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "support/Kernel32.h"
#include "support/TextConversion.h"

namespace {

bool IsHigh(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// iconv's conversion of the whole input, or false where iconv refuses it.
bool Convert(iconv_t cd, const std::string &in, std::string &out) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::vector<char> buffer(in.size() * 2 + 8);
    char *pIn = const_cast<char *>(in.data());
    size_t nIn = in.size();
    char *pOut = buffer.data();
    size_t nOut = buffer.size();
    if (iconv(cd, &pIn, &nIn, &pOut, &nOut) == static_cast<size_t>(-1)) return false;
    out.assign(buffer.data(), pOut);
    return true;
}

bool ReferenceUtf8(const std::string &utf16le, std::string &out) {
    static const iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
    return Convert(cd, utf16le, out);
}

bool ReferenceUtf16(const std::string &utf8, std::string &out) {
    static const iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
    return Convert(cd, utf8, out);
}

std::u16string WideOf(const std::string &littleEndian) {
    return fuzz::WideFromBytes(reinterpret_cast<const uint8_t *>(littleEndian.data()), littleEndian.size());
}

// The encoder's rule: pairs combine, every lone half becomes U+FFFD.
std::u16string ReplaceLoneSurrogates(const std::u16string &text) {
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsHigh(text[i]) && i + 1 < text.size() && IsLow(text[i + 1])) {
            out += text.substr(i++, 2);
        } else {
            out += IsHigh(text[i]) || IsLow(text[i]) ? u'\uFFFD' : text[i];
        }
    }
    return out;
}

// Utf16ToUtf8 with exactly nCapacity bytes of room (at least one, so that
// the buffer exists).
std::string Encode(const std::u16string &units, uint32_t nCapacity) {
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[nCapacity ? nCapacity : 1]);
    const uint32_t n = Utf16ToUtf8(units.data(), static_cast<uint32_t>(units.size()), buffer.get(), nCapacity);
    fuzz::Require(n <= nCapacity, "the encoder reports more bytes than its room");
    return std::string(reinterpret_cast<char *>(buffer.get()), n);
}

std::u16string Decode(const std::string &utf8) {
    CKivString wide;
    Utf8ToWide(utf8.c_str(), wide);
    return std::u16string(wide.GetString(), static_cast<size_t>(wide.GetLength()));
}

void CheckEncoder(uint8_t shortBy, const std::u16string &units) {
    std::string expected;
    fuzz::Require(ReferenceUtf8(fuzz::BytesFromWide(ReplaceLoneSurrogates(units)), expected),
                  "iconv refuses what the encoder's rule makes of the text");
    const uint32_t nNeeded = static_cast<uint32_t>(expected.size());
    fuzz::Require(Encode(units, 3 * static_cast<uint32_t>(units.size())) == expected, "encoding differs from iconv");
    fuzz::Require(Encode(units, nNeeded) == expected, "encoding fails with just enough room");
    if (shortBy > 0 && nNeeded > 0) {
        const uint32_t nShort = shortBy >= nNeeded ? 0 : nNeeded - shortBy;
        fuzz::Require(Encode(units, nShort).empty(), "encoding succeeds without enough room");
    }
    // The terminated forms, which stop at the first NUL unit as a host's
    // string does.
    const std::u16string terminated(units.c_str());
    std::string expectedTerminated = expected.substr(0, expected.find('\0'));
    std::unique_ptr<char[]> exact(new char[3 * terminated.size() + 1]);
    fuzz::Require(WideToUtf8(terminated.c_str(), exact.get()) == expectedTerminated, "WideToUtf8 differs");
    const Utf8Buffer buffer(terminated.c_str());
    fuzz::Require(buffer && std::string(buffer.get(), buffer.size()) == expectedTerminated, "Utf8Buffer differs");
}

void CheckDecoder(const std::string &bytes) {
    const std::string utf8 = bytes.substr(0, bytes.find('\0'));
    const std::u16string decoded = Decode(utf8);
    std::string expected;
    if (ReferenceUtf16(utf8, expected))
        fuzz::Require(decoded == WideOf(expected), "decoding valid UTF-8 differs from iconv");
    // Whatever the input, the result is well-formed UTF-16 that encodes and
    // decodes back to itself.
    fuzz::Require(ReplaceLoneSurrogates(decoded) == decoded, "decoding gives a lone surrogate");
    fuzz::Require(Decode(Encode(decoded, 3 * static_cast<uint32_t>(decoded.size()))) == decoded,
                  "decoded text does not survive encoding");

    // The platform call on a counted run that has no terminator, with the
    // exact room it asks for and with one unit less.
    if (bytes.empty()) return;
    std::unique_ptr<char[]> counted(new char[bytes.size()]);
    std::memcpy(counted.get(), bytes.data(), bytes.size());
    const int nBytes = static_cast<int>(bytes.size());
    const int nUnits = kernel32::MultiByteToWideChar(kernel32::CP_UTF8, 0, counted.get(), nBytes, nullptr, 0);
    fuzz::Require(nUnits > 0, "a counted run converts to nothing");
    std::unique_ptr<char16_t[]> exact(new char16_t[nUnits]);
    fuzz::Require(kernel32::MultiByteToWideChar(kernel32::CP_UTF8, 0, counted.get(), nBytes, exact.get(), nUnits) ==
                      nUnits,
                  "the conversion gives another size than it asked for");
    if (nUnits > 1) {
        std::unique_ptr<char16_t[]> tooSmall(new char16_t[nUnits - 1]);
        fuzz::Require(kernel32::MultiByteToWideChar(kernel32::CP_UTF8, 0, counted.get(), nBytes, tooSmall.get(),
                                                    nUnits - 1) == 0,
                      "the conversion succeeds without enough room");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t nSize) {
    if (nSize == 0) return 0;
    const uint8_t choice = pData[0];
    const std::string rest(reinterpret_cast<const char *>(pData + 1), nSize - 1);
    if (choice & 1) {
        CheckDecoder(rest);
        return 0;
    }
    // Every unit, NUL included, for the counted encoder.
    std::u16string units;
    for (size_t i = 0; i + 1 < rest.size(); i += 2)
        units += static_cast<char16_t>(static_cast<uint8_t>(rest[i]) | (static_cast<uint8_t>(rest[i + 1]) << 8));
    CheckEncoder(static_cast<uint8_t>(choice >> 1), units);
    return 0;
}
