#include <functional>
#include <random>

#include "CaseNames.h"
#include "StorageTest.h"
#include "support/Edition.h"
#include "support/Kernel32.h"

#if defined(_WIN32)
// What the test needs of kernel32 beyond the library's own calls, declared
// here: windows.h would clash with the library's types, and this
// toolchain's standard library has no std::thread.
extern "C" {
__declspec(dllimport) void *__stdcall CreateThread(void *pAttributes, size_t cbStack,
                                                   unsigned long(__stdcall *pStart)(void *), void *pParameter,
                                                   unsigned long dwFlags, unsigned long *pdwId);
__declspec(dllimport) unsigned long __stdcall WaitForSingleObject(void *hHandle, unsigned long dwMilliseconds);
__declspec(dllimport) void __stdcall Sleep(unsigned long dwMilliseconds);
}
#endif

namespace storage_test {
namespace {

using casenames::operator<<;

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string kSmall = "<?xml version=\"1.0\"?>\n<a>small</a>\n";

class LoadFileTest : public StorageTest {
protected:
    // A document with something open, so that a load's closing shows.
    Document OpenDocument() { return Load(kSmall); }
    // Whether a document is open, asked the way a host can.
    static bool IsOpen(IKivXml *doc) { return doc->SaveFile(nullptr) != E_HANDLE; }
    // What KivXmlInspectFile finds in the file name, and its reason.
    std::pair<KIV_FILE_INFO, std::string> Inspect(const std::string &name) {
        KIV_FILE_INFO info{};
        BSTR reason = nullptr;
        EXPECT_EQ(KivXmlInspectFile(Path(name).c_str(), &info, &reason), S_OK);
        return {info, Take(reason)};
    }
};

TEST_F(LoadFileTest, NullPathKeepsTheOpenDocument) {
    WriteBytes(File("a.xml"), kSmall);
    Document doc = NewDocument();
    ASSERT_EQ(doc->LoadFile(Path("a.xml").c_str()), S_OK);
    EXPECT_EQ(doc->LoadFile(nullptr), E_INVALIDARG);
    EXPECT_THAT(log.errors(), ElementsAre("CKivXml::LoadFile pstrXMLFile=NULL"));
    EXPECT_EQ(doc->SaveFile(nullptr), S_OK) << "still open, with its file name";
}

// Files whose bytes hold a document, in the shapes a plain file can take,
// and the containers built by hand from the documented format.
struct GoodFile {
    const char *name;
    std::function<std::string(const std::string &fileName)> bytes;
    std::string text;       // what the document then holds
    std::string resavedAs;  // the mode the settings a fresh document gets then choose
};

const GoodFile kGoodFiles[] = {
    {"PlainXml", [](const std::string &) { return std::string(kText); }, kText, "plain"},
    {"Utf16WithBom", [](const std::string &) { return std::string("\xff\xfe<\0a\0>\0\xe9\0<\0/\0a\0>\0", 18); },
     "<?xml version=\"1.0\"?>\n<a>&#xE9;</a>\n", "plain"},
    {"Latin1",
     [](const std::string &) { return std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xe9</a>"); },
     "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a>\xe9</a>\n", "plain"},
    // A bare gzip file is read like libxml2 reads it, and written back as gzip.
    {"BareGzip", [](const std::string &) { return Gzip(kText); }, kText, "gzip"},
    {"BareGzipTwoMembers",
     [](const std::string &) { return Gzip("<?xml version=\"1.0\"?>\n<a>one ") + Gzip("two</a>\n"); },
     "<?xml version=\"1.0\"?>\n<a>one two</a>\n", "gzip"},
    {"Compressed", [](const std::string &) { return CompressedContainer(Gzip(kText)); }, kText, "compressed"},
    {"Encrypted", [](const std::string &name) { return EncryptedContainer(name, kText, false); }, kText, "encrypted"},
    // Compression stays off after a compressed-and-encrypted container.
    {"CompressedAndEncrypted", [](const std::string &name) { return EncryptedContainer(name, Gzip(kText), true); },
     kText, "encrypted"},
    // A flag counts as set when it is not zero.
    {"EncryptedFlagOfThree",
     [](const std::string &name) {
         std::string bytes = EncryptedContainer(name, kText, false);
         return bytes.replace(16, 1, 1, '\x03');
     },
     kText, "encrypted"},
};

class GoodFileTest : public LoadFileTest, public ::testing::WithParamInterface<GoodFile> {};

TEST_P(GoodFileTest, Loads) {
    const std::string name = "f\u00eble.xml";
    WriteBytes(File(name), GetParam().bytes(name));
    Document doc = NewDocument();
    ASSERT_EQ(doc->LoadFile(Path(name).c_str()), S_OK);
    EXPECT_THAT(log.errors(), IsEmpty());
    const Decoded content = ContentOf(doc.get());
    EXPECT_EQ(content.text, GetParam().text);
    EXPECT_EQ(content.mode, GetParam().resavedAs);
    EXPECT_THAT(Listing(), ElementsAre(name));
    const auto [info, reason] = Inspect(name);
    EXPECT_EQ(info.hrLoad, S_OK) << reason;
    EXPECT_EQ(reason, "<null>");
}

INSTANTIATE_TEST_SUITE_P(Files, GoodFileTest, ::testing::ValuesIn(kGoodFiles),
                         [](const auto &info) { return std::string(info.param.name); });

// A header is read as it is: its header size is not examined, and the next
// save writes it back.
TEST_F(LoadFileTest, HeaderSizeIsKept) {
    Header h;
    h.headerSize = 99;
    WriteBytes(File("odd.xml"), CompressedContainer(Gzip(kText), h));
    Document doc = NewDocument();
    ASSERT_EQ(doc->LoadFile(Path("odd.xml").c_str()), S_OK);
    EXPECT_EQ(doc->SaveFile(nullptr), S_OK);
    EXPECT_EQ(HeaderOf(ReadBytes(File("odd.xml"))).headerSize, 99u);
    EXPECT_EQ(Decode(File("odd.xml")).text, kText);
}

// Files that do not load. Each closes the document that was open and leaves
// nothing on disk.
struct BadFile {
    const char *name;
    std::function<std::string(const std::string &fileName)> bytes;
    HRESULT hr;
    std::vector<std::string> errors;
    // What KivXmlGetLastError says of the file, and whether it gives a
    // place in the text.
    std::function<std::string(const std::string &bytes)> reason;
    bool bPlaced;
};

// The probe reads eight bytes: a shorter file is plain XML in the x86
// edition and refused without a message in the x64 edition.
const HRESULT kUnprobedResult = edition::kLoadsUnprobedFileAsPlain ? E_INVALIDARG : E_FAIL;
const std::vector<std::string> kUnprobedErrors =
    edition::kLoadsUnprobedFileAsPlain ? std::vector<std::string>{kFileParseFailed} : std::vector<std::string>{};

std::string WithHeader(std::string file, size_t field, uint32_t value) {
    std::string bytes;
    PutLittleEndian(bytes, value);
    return file.replace(8 + 4 * field, 4, bytes);
}
constexpr size_t kCompressedSizeField = 3, kCipherSizeField = 5, kPlainSizeField = 6;
// A document in two halves, and a whole document that more may follow.
constexpr const char *kSplitFirst = "<?xml version=\"1.0\"?>\n<a>one ";
constexpr const char *kSplitSecond = "two</a>\n";
constexpr const char *kWholeFirst = "<?xml version=\"1.0\"?>\n<a>one</a>\n";

std::string Flipped(std::string bytes, size_t at) {
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    return bytes;
}

// A reason that does not depend on the file's bytes.
std::function<std::string(const std::string &)> Says(const std::string &reason) {
    return [reason](const std::string &) { return reason; };
}

// A container whose payload size is not what the file holds after the header.
std::string PayloadSizeReason(const std::string &bytes) {
    const Header header = HeaderOf(bytes);
    return "the header announces " + std::to_string(header.encrypted ? header.cipherSize : header.compressedSize) +
           " bytes and the file holds " + std::to_string(bytes.size() - 36);
}

// A ciphertext that decrypts to a size other than the header announces.
std::function<std::string(const std::string &)> DecryptsTo(const std::string &field, size_t nDecrypted) {
    return [field, nDecrypted](const std::string &bytes) {
        const Header header = HeaderOf(bytes);
        return "the header announces " + std::to_string(field == "plain" ? header.plainSize : header.compressedSize) +
               " " + field + " bytes and the payload decrypts to " + std::to_string(nDecrypted);
    };
}

const std::string kUndecrypted = "the container does not decrypt under the name 'bad.xml'";
const auto kUnprobedReason = Says(edition::kLoadsUnprobedFileAsPlain ? "the text holds no whole element"
                                                                     : "the file holds fewer than 8 bytes: no document");

const BadFile kBadFiles[] = {
    {"Empty", [](const std::string &) { return std::string(); }, kUnprobedResult, kUnprobedErrors,
     kUnprobedReason,
     edition::kLoadsUnprobedFileAsPlain},
    {"ShorterThanProbe", [](const std::string &) { return std::string("<a"); }, kUnprobedResult, kUnprobedErrors,
     kUnprobedReason,
     edition::kLoadsUnprobedFileAsPlain},
    {"NotXml", [](const std::string &) { return std::string("just some words"); }, E_INVALIDARG, {kFileParseFailed},
     Says("Document is empty"),
     true},
    {"BareGzipGarbage",
     [](const std::string &) { return std::string("\x1f\x8bgarbage that is no deflate"); },
     E_INVALIDARG,
     {kFileParseFailed},
     Says("the gzip data is damaged: unknown compression method"),
     false},
    {"BareGzipTruncated",
     [](const std::string &) {
         std::string g = Gzip(kText);
         return g.substr(0, g.size() - 6);
     },
     E_INVALIDARG,
     {kFileParseFailed},
     Says("the gzip data breaks off"),
     false},
    {"MagicOnly", [](const std::string &) { return std::string("!QZWQZW!"); }, E_FAIL, {},
     Says("the file ends inside the 36-byte container header"),
     false},
    {"ShorterThanHeader", [](const std::string &) { return HeaderBytes(Header{}).substr(0, 30); }, E_FAIL, {},
     Says("the file ends inside the 36-byte container header"),
     false},
    {"NoFlags", [](const std::string &) { return HeaderBytes(Header{}) + Gzip(kText); }, E_FAIL, {},
     Says("the container header says neither compressed nor encrypted"),
     false},
    {"CompressedSizeBeyondFile",
     [](const std::string &) {
         const std::string g = Gzip(kText);
         return WithHeader(CompressedContainer(g), kCompressedSizeField, static_cast<uint32_t>(g.size() + 1));
     },
     E_FAIL,
     {},
     PayloadSizeReason,
     false},
    {"CipherSizeOf4GiB",
     [](const std::string &name) {
         return WithHeader(EncryptedContainer(name, kText, false), kCipherSizeField, 0xFFFFFFF0u);
     },
     E_FAIL,
     {},
     PayloadSizeReason,
     false},
    {"PlainSizeBeyondDecrypted",
     [](const std::string &name) {
         return WithHeader(EncryptedContainer(name, kText, false), kPlainSizeField,
                           static_cast<uint32_t>(std::string(kText).size() + 1));
     },
     E_FAIL,
     {},
     DecryptsTo("plain", std::string(kText).size()),
     false},
    {"PlainSizeCutsTheText",
     [](const std::string &name) { return WithHeader(EncryptedContainer(name, kText, false), kPlainSizeField, 20); },
     E_INVALIDARG,
     {kPayloadParseFailed},
     DecryptsTo("plain", std::string(kText).size()),
     false},
    {"CompressedSizeCutsTheGzip",
     [](const std::string &) {
         const std::string g = Gzip(kText);
         return WithHeader(CompressedContainer(g), kCompressedSizeField, static_cast<uint32_t>(g.size() - 4));
     },
     E_INVALIDARG,
     {kPayloadParseFailed},
     PayloadSizeReason,
     false},
    {"ZeroCipherSize",
     [](const std::string &name) { return WithHeader(EncryptedContainer(name, kText, false), kCipherSizeField, 0); },
     E_FAIL,
     {},
     PayloadSizeReason,
     false},
    {"FlippedNonce",
     [](const std::string &name) { return Flipped(EncryptedContainer(name, kText, false), 36); },
     E_FAIL,
     {},
     Says(kUndecrypted),
     false},
    {"FlippedCiphertext",
     [](const std::string &name) { return Flipped(EncryptedContainer(name, kText, true), 60); },
     E_FAIL,
     {},
     Says(kUndecrypted),
     false},
    {"FlippedTag",
     [](const std::string &name) {
         const std::string file = EncryptedContainer(name, kText, false);
         return Flipped(file, file.size() - 1);
     },
     E_FAIL,
     {},
     Says(kUndecrypted),
     false},
    {"KeyOfAnotherName", [](const std::string &) { return EncryptedContainer("other.xml", kText, false); }, E_FAIL, {},
     Says(kUndecrypted),
     false},
    {"GzipGarbage",
     [](const std::string &) { return CompressedContainer("\x1f\x8b\x08 not really deflate data"); },
     E_INVALIDARG,
     {kPayloadParseFailed},
     Says("the gzip data is damaged: unknown header flags set"),
     false},
    {"FlippedGzipByte",
     [](const std::string &) {
         const std::string g = Gzip(kText);
         return CompressedContainer(Flipped(g, g.size() - 6));
     },
     E_INVALIDARG,
     {kPayloadParseFailed},
     Says("the gzip data is damaged: incorrect data check"),
     false},
    {"BytesAfterGzip",
     [](const std::string &) { return CompressedContainer(Gzip(kText) + "xyz"); },
     E_INVALIDARG,
     {kPayloadParseFailed},
     Says("bytes follow the end of the gzip data"),
     false},
    {"CompressedBrokenXml",
     [](const std::string &) { return CompressedContainer(Gzip("<a><b></a>")); },
     E_INVALIDARG,
     {kPayloadParseFailed},
     Says("Opening and ending tag mismatch: b line 1 and a"),
     true},
    {"EncryptedBrokenXml",
     [](const std::string &name) { return EncryptedContainer(name, "<a><b></a>", false); },
     E_INVALIDARG,
     {kPayloadParseFailed},
     Says("Opening and ending tag mismatch: b line 1 and a"),
     true},
    {"EncryptedNotGzip",
     [](const std::string &name) { return EncryptedContainer(name, kText, true); },
     E_INVALIDARG,
     {kPayloadParseFailed},
     Says("the gzip data is damaged: incorrect header check"),
     false},
    // Every byte of a container is accounted for by its header: what is not
    // fails as a payload that is no document.
    {"BytesAfterCompressedPayload",
     [](const std::string &) { return CompressedContainer(Gzip(kText)) + "junk"; },
     E_INVALIDARG,
     {kPayloadParseFailed},
     PayloadSizeReason,
     false},
    {"BytesAfterCiphertext",
     [](const std::string &name) { return EncryptedContainer(name, kText, false) + "junk"; },
     E_INVALIDARG,
     {kPayloadParseFailed},
     PayloadSizeReason,
     false},
    {"TwoGzipMembers",
     [](const std::string &) { return CompressedContainer(Gzip(kSplitFirst) + Gzip(kSplitSecond)); },
     E_INVALIDARG,
     {kPayloadParseFailed},
     Says("bytes follow the end of the gzip data"),
     false},
    {"CompressedSizeCoversTheFirstMember",
     [](const std::string &) {
         const std::string first = Gzip(kWholeFirst);
         return WithHeader(CompressedContainer(first + Gzip("<!--more-->")), kCompressedSizeField,
                           static_cast<uint32_t>(first.size()));
     },
     E_INVALIDARG,
     {kPayloadParseFailed},
     PayloadSizeReason,
     false},
    {"TwoGzipMembersEncrypted",
     [](const std::string &name) { return EncryptedContainer(name, Gzip(kSplitFirst) + Gzip(kSplitSecond), true); },
     E_INVALIDARG,
     {kPayloadParseFailed},
     Says("bytes follow the end of the gzip data"),
     false},
    // The size is not authenticated: lowered to the end of a whole document,
    // it would load the document without what follows.
    {"PlainSizeLoweredToADocument",
     [](const std::string &name) {
         return WithHeader(EncryptedContainer(name, std::string(kWholeFirst) + "<!--more-->", false), kPlainSizeField,
                           static_cast<uint32_t>(std::string(kWholeFirst).size()));
     },
     E_INVALIDARG,
     {kPayloadParseFailed},
     DecryptsTo("plain", std::string(kWholeFirst).size() + std::string("<!--more-->").size()),
     false},
    {"CompressedSizeOtherThanPlainSize",
     [](const std::string &name) {
         const std::string file = EncryptedContainer(name, Gzip(kText), true);
         return WithHeader(file, kCompressedSizeField, HeaderOf(file).plainSize - 1);
     },
     E_INVALIDARG,
     {kPayloadParseFailed},
     DecryptsTo("compressed", HeaderOf(EncryptedContainer("bad.xml", Gzip(kText), true)).plainSize),
     false},
};

class BadFileTest : public LoadFileTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadFileTest, IsRefused) {
    const std::string name = "bad.xml";
    const std::string bytes = GetParam().bytes(name);
    WriteBytes(File(name), bytes);
    Document doc = OpenDocument();
    EXPECT_EQ(doc->LoadFile(Path(name).c_str()), GetParam().hr);
    EXPECT_EQ(log.errors(), GetParam().errors);
    const Reason reason = LastError(doc.get());
    EXPECT_EQ(reason.hr, S_OK);
    EXPECT_EQ(reason.text, GetParam().reason(bytes));
    EXPECT_EQ(reason.line > 0 && reason.column > 0, GetParam().bPlaced) << reason.line << ":" << reason.column;
    EXPECT_FALSE(IsOpen(doc.get()));
    EXPECT_THAT(Listing(), ElementsAre(name));
    EXPECT_EQ(ReadBytes(File(name)), bytes);
}

bool StartsWith(const std::string &text, const std::string &start) { return text.compare(0, start.size(), start) == 0; }

// The inspector refuses exactly the files whose load is refused on the
// probe or the header, with the load's result and reason; for the rest the
// refusal comes from decrypting, inflating or parsing the payload.
TEST_P(BadFileTest, InspectorAgreesWithTheLoad) {
    const std::string name = "bad.xml";
    const std::string bytes = GetParam().bytes(name);
    WriteBytes(File(name), bytes);
    Document doc = NewDocument();
    ASSERT_EQ(doc->LoadFile(Path(name).c_str()), GetParam().hr);
    const std::string loadReason = LastError(doc.get()).text;
    const bool bHeaderDecides = StartsWith(loadReason, "the header announces") ||
                                StartsWith(loadReason, "the file ") || StartsWith(loadReason, "the container header");
    const auto [info, reason] = Inspect(name);
    EXPECT_EQ(FAILED(info.hrLoad), bHeaderDecides) << reason;
    if (bHeaderDecides) {
        EXPECT_EQ(info.hrLoad, GetParam().hr);
    }
    EXPECT_EQ(reason, bHeaderDecides ? loadReason : "<null>");
    EXPECT_EQ(info.llFileSize, static_cast<LONGLONG>(bytes.size()));
    if (bytes.size() >= 36 && StartsWith(bytes, "!QZWQZW!")) {
        EXPECT_EQ(info.dwKind, static_cast<DWORD>(KIV_FILE_CONTAINER));
        const Header header = HeaderOf(bytes);
        EXPECT_EQ(info.dwEncrypted, header.encrypted);
        EXPECT_EQ(info.dwCipherSize, header.cipherSize);
        EXPECT_EQ(info.dwPlainSize, header.plainSize);
        EXPECT_EQ(info.dwCompressedSize, header.compressedSize);
        EXPECT_EQ(info.dwKeySource, static_cast<DWORD>(header.encrypted ? KIV_KEY_FILE_NAME : KIV_KEY_NONE));
    }
}

TEST_F(LoadFileTest, InspectorArguments) {
    KIV_FILE_INFO info{};
    BSTR reason = nullptr;
    EXPECT_EQ(KivXmlInspectFile(nullptr, &info, &reason), E_INVALIDARG);
    EXPECT_EQ(KivXmlInspectFile(Path("none.xml").c_str(), nullptr, &reason), E_POINTER);
    EXPECT_EQ(KivXmlInspectFile(Path("none.xml").c_str(), &info, &reason), E_FAIL);
    EXPECT_EQ(info.hrLoad, E_FAIL);
    EXPECT_FALSE(Take(reason).empty());
    WriteBytes(File("packed.xml"), CompressedContainer(Gzip(kText)));
    EXPECT_EQ(KivXmlInspectFile(Path("packed.xml").c_str(), &info, nullptr), S_OK);
    EXPECT_EQ(info.dwKind, static_cast<DWORD>(KIV_FILE_CONTAINER));
    EXPECT_EQ(info.dwCompressed, 1u);
    EXPECT_EQ(info.dwHeaderSize, 36u);
    WriteBytes(File("plain.xml.gz"), Gzip(kText));
    EXPECT_EQ(KivXmlInspectFile(Path("plain.xml.gz").c_str(), &info, nullptr), S_OK);
    EXPECT_EQ(info.dwKind, static_cast<DWORD>(KIV_FILE_GZIP));
    EXPECT_EQ(info.dwCompressed, 0u);
    EXPECT_EQ(log.errors(), (std::vector<std::string>{"KivXmlInspectFile pstrPath=NULL", "KivXmlInspectFile pInfo=NULL"}));
}

INSTANTIATE_TEST_SUITE_P(Files, BadFileTest, ::testing::ValuesIn(kBadFiles),
                         [](const auto &info) { return std::string(info.param.name); });

// A path that names no readable file takes each edition's own way: the x86
// edition tries it as plain XML, the x64 edition refuses it silently.
TEST_F(LoadFileTest, PathsThatAreNoFile) {
    fs::create_directories(File("folder.xml"));
    WriteBytes(File("a.xml"), kSmall);
    // The last two: a name longer than a folder entry can be, and a.xml by
    // a path longer than the system takes.
    std::vector<std::string> names = {"folder.xml", "missing.xml", "no-such-folder/a.xml", std::string(300, 'n') + ".xml"};
#if !defined(_WIN32)
    names.push_back(TooLongPathPrefix() + "a.xml");
#endif
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        Document doc = OpenDocument();
        log.clear();
        EXPECT_EQ(doc->LoadFile(Path(name).c_str()), kUnprobedResult);
        EXPECT_EQ(log.errors(), kUnprobedErrors);
        EXPECT_FALSE(IsOpen(doc.get()));
    }
    EXPECT_THAT(Listing(), ElementsAre("a.xml", "folder.xml"));
}

// A short file that is XML loads only where the probe's failure leads to
// the plain load.
TEST_F(LoadFileTest, ShortXmlFile) {
    WriteBytes(File("s.xml"), "<a/>");
    Document doc = NewDocument();
    EXPECT_EQ(doc->LoadFile(Path("s.xml").c_str()), edition::kLoadsUnprobedFileAsPlain ? S_OK : E_FAIL);
    EXPECT_THAT(log.errors(), IsEmpty());
}

#if defined(_WIN32)
// Another process's save has moments in which the file cannot be opened:
// the save holds its new file with delete access for an instant, or the
// name is missing while the new file waits beside it as .orvane-*.tmp. A
// load met by such a moment waits it out; a file held for longer than any
// save takes fails to load once the wait is over.
TEST_F(LoadFileTest, LoadWaitsOutAnotherProcesssSave) {
    constexpr kernel32::DWORD kDeleteAccess = 0x00010000u;
    const auto holdAsASave = [&](const std::string &name) {
        return kernel32::CreateFileW(Path(name).c_str(), kernel32::GENERIC_READ | kDeleteAccess,
                                     kernel32::FILE_SHARE_READ | kernel32::FILE_SHARE_WRITE, nullptr,
                                     kernel32::OPEN_EXISTING, kernel32::FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    // Runs end on a thread of its own after a moment, as another process's
    // save ends; Join waits for it.
    struct InAMoment {
        explicit InAMoment(std::function<void()> end) : end(std::move(end)) {
            thread = CreateThread(nullptr, 0, &Run, this, 0, nullptr);
        }
        ~InAMoment() {
            WaitForSingleObject(thread, 0xFFFFFFFFu);
            kernel32::CloseHandle(thread);
        }
        static unsigned long __stdcall Run(void *self) {
            Sleep(700);
            static_cast<InAMoment *>(self)->end();
            return 0;
        }
        std::function<void()> end;
        void *thread;
    };
    Saved("held.xml", TRUE, TRUE);
    {
        const kernel32::HANDLE held = holdAsASave("held.xml");
        ASSERT_NE(held, kernel32::INVALID_HANDLE_VALUE);
        const InAMoment save([held] { kernel32::CloseHandle(held); });
        Document doc = NewDocument();
        EXPECT_EQ(doc->LoadFile(Path("held.xml").c_str()), S_OK) << "held with delete access: " << LastError(doc.get()).text;
    }
    {
        Saved(".orvane-00c0ffee.tmp", TRUE, FALSE);
        const InAMoment save([&] {
            kernel32::MoveFileExW(Path(".orvane-00c0ffee.tmp").c_str(), Path("between.xml").c_str(), 0);
        });
        Document doc = NewDocument();
        EXPECT_EQ(doc->LoadFile(Path("between.xml").c_str()), S_OK) << "between its names: " << LastError(doc.get()).text;
    }
    const kernel32::HANDLE held = holdAsASave("held.xml");
    Document doc = NewDocument();
    EXPECT_NE(doc->LoadFile(Path("held.xml").c_str()), S_OK) << "held for good";
    kernel32::CloseHandle(held);
}
#endif

TEST_F(LoadFileTest, ReadOnlyFilesLoad) {
    WriteBytes(File("plain.xml"), kText);
    Saved("container.xml", TRUE, TRUE);
    for (const std::string name : {"plain.xml", "container.xml"}) {
        fs::permissions(File(name), fs::perms::owner_read);
        Document doc = NewDocument();
        EXPECT_EQ(doc->LoadFile(Path(name).c_str()), S_OK) << name;
    }
    EXPECT_THAT(log.errors(), IsEmpty());
}

// The key follows the file name: moved to another folder a container loads,
// under another name it does not. A file that happens to carry the name the
// old temporary file had is left alone.
TEST_F(LoadFileTest, EncryptedContainerNeedsItsName) {
    for (const BOOL bCompression : {FALSE, TRUE}) {
        SCOPED_TRACE(bCompression);
        fs::remove_all(folder);
        fs::create_directories(File("elsewhere"));
        Saved("secret.xml", bCompression, TRUE);
        WriteBytes(File("elsewhere/secret.xml.tmp"), "keep me");
        fs::rename(File("secret.xml"), File("elsewhere/secret.xml"));
        Document doc = NewDocument();
        EXPECT_EQ(doc->LoadFile(Path("elsewhere/secret.xml").c_str()), S_OK);
        EXPECT_EQ(ReadBytes(File("elsewhere/secret.xml.tmp")), "keep me");

        fs::rename(File("elsewhere/secret.xml"), File("elsewhere/renamed.xml"));
        EXPECT_EQ(doc->LoadFile(Path("elsewhere/renamed.xml").c_str()), E_FAIL);
        EXPECT_THAT(log.errors(), IsEmpty());
        EXPECT_THAT(Listing(File("elsewhere")), ElementsAre("renamed.xml", "secret.xml.tmp"));
    }
}

// What a load leaves in the settings shows in the mode of the next save.
struct SettingsCase {
    const char *name;
    void (*before)(IKivXml *);  // on an open document, before the load
    const char *file;
    const char *mode;
};

class SettingsAfterLoadTest : public LoadFileTest, public ::testing::WithParamInterface<SettingsCase> {
protected:
    void SetUp() override {
        LoadFileTest::SetUp();
        WriteBytes(File("plain.xml"), kText);
        WriteBytes(File("gzip.xml"), Gzip(kText));
        Saved("compressed.xml", TRUE, FALSE);
        Saved("encrypted.xml", FALSE, TRUE);
        Saved("both.xml", TRUE, TRUE);
    }
};

TEST_P(SettingsAfterLoadTest, NextSaveMode) {
    Document doc = OpenDocument();
    GetParam().before(doc.get());
    ASSERT_EQ(doc->LoadFile(Path(GetParam().file).c_str()), S_OK);
    EXPECT_EQ(ContentOf(doc.get()).mode, GetParam().mode);
}

void Nothing(IKivXml *) {}
void CompressionOn(IKivXml *doc) { doc->SetCompression(TRUE); }
void EncryptionOn(IKivXml *doc) { doc->SetEncryption(TRUE); }

const SettingsCase kSettingsCases[] = {
    {"PlainKeepsSettingsOff", Nothing, "plain.xml", "plain"},
    {"PlainKeepsCompression", CompressionOn, "plain.xml", "compressed"},
    {"PlainKeepsEncryption", EncryptionOn, "plain.xml", "encrypted"},
    {"GzipIsWrittenAsGzip", Nothing, "gzip.xml", "gzip"},
    {"CompressedSwitchesCompressionOn", Nothing, "compressed.xml", "compressed"},
    {"CompressedSwitchesEncryptionOff", EncryptionOn, "compressed.xml", "compressed"},
    {"EncryptedSwitchesEncryptionOn", Nothing, "encrypted.xml", "encrypted"},
    {"EncryptedKeepsCompression", CompressionOn, "encrypted.xml", "compressed+encrypted"},
    {"BothLeavesCompressionOff", Nothing, "both.xml", "encrypted"},
    {"BothKeepsCompression", CompressionOn, "both.xml", "compressed+encrypted"},
};

INSTANTIATE_TEST_SUITE_P(Files, SettingsAfterLoadTest, ::testing::ValuesIn(kSettingsCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A document read from gzip bytes is written as gzip by a plain save, as
// libxml2 would: after an encrypted container's key is dropped, too.
TEST_F(LoadFileTest, GzipDocumentStaysGzipWhenEncryptionIsDropped) {
    Saved("both.xml", TRUE, TRUE);
    Document doc = NewDocument();
    ASSERT_EQ(doc->LoadFile(Path("both.xml").c_str()), S_OK);
    doc->SetEncryption(FALSE);
    const Decoded content = ContentOf(doc.get());
    EXPECT_EQ(content.mode, "gzip");
    EXPECT_EQ(content.text, kText);
}

// Documents larger than every block size on the way (file reads, gzip
// output, parser chunks) arrive whole, in every shape.
TEST_F(LoadFileTest, LargeDocuments) {
    std::mt19937 random(7);
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<big>";
    while (text.size() < 600 * 1024)
        text += "<n v=\"" + std::to_string(random()) + "\">\u00e9" + std::to_string(random()) + "</n>";
    text += "</big>\n";
    WriteBytes(File("plain.xml"), text);
    WriteBytes(File("gzip.xml"), Gzip(text.substr(0, 1000)) + Gzip(text.substr(1000)));
    ASSERT_GT(fs::file_size(File("gzip.xml")), 128u * 1024);
    Document source = NewDocument();
    ASSERT_EQ(source->LoadFile(Path("plain.xml").c_str()), S_OK);
    for (const BOOL bEncryption : {FALSE, TRUE}) {
        source->SetCompression(TRUE);
        source->SetEncryption(bEncryption);
        ASSERT_EQ(source->SaveFile(Path(bEncryption ? "both.xml" : "compressed.xml").c_str()), S_OK);
    }
    for (const char *name : {"plain.xml", "gzip.xml", "compressed.xml", "both.xml"}) {
        Document doc = NewDocument();
        ASSERT_EQ(doc->LoadFile(Path(name).c_str()), S_OK) << name;
        EXPECT_TRUE(ContentOf(doc.get()).text == text) << name;
    }
    EXPECT_THAT(log.errors(), IsEmpty());
}

// Containers saved by each edition (tests/data), loaded by both: the format
// does not depend on the edition. Each keeps the name it was saved under,
// which is its key.
TEST_F(LoadFileTest, ContainersOfBothEditions) {
    const fs::path data = ORVANE_TEST_DATA_DIR;
    for (const std::string edition : {"x86", "x64"}) {
        for (const std::string mode : {"compressed", "encrypted", "both"}) {
            const std::string name = edition + "-" + mode + ".xml";
            fs::copy_file(data / name, File(name));
            Document doc = NewDocument();
            ASSERT_EQ(doc->LoadFile(Path(name).c_str()), S_OK) << name;
            EXPECT_EQ(ContentOf(doc.get()).text, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fixture edition=\"" +
                                                     edition + "\" mode=\"" + mode + "\">h\u00e9llo</fixture>\n")
                << name;
        }
    }
    EXPECT_THAT(log.errors(), IsEmpty());
}

TEST_F(LoadFileTest, Traces) {
    Saved("e.xml", FALSE, TRUE);
    const std::u16string path = Path("e.xml");
    Document doc = NewDocument();
    doc->LoadFile(path.c_str());
    doc->LoadFile(nullptr);
    doc->LoadFile(Path("missing.xml").c_str());
    if (edition::kTracesOperations) {
        EXPECT_THAT(log.traces(),
                    ElementsAre("> CKivXml::LoadFile pstrXMLFile=" + U8(path.c_str()),
                                "> CKivXml::SetCrypto(KIV_ENCRYPTION iCryptoAlgo=2,LPCTSTR pszPassword=e.xml,"
                                "KIV_KEYTYPE iKeyType=4)",
                                "< 0", "< 0", "> CKivXml::LoadFile pstrXMLFile=(null)", "< -2147024809",
                                "> CKivXml::LoadFile pstrXMLFile=" + U8(Path("missing.xml").c_str()), "< -2147467259"));
    } else {
        EXPECT_THAT(log.traces(), IsEmpty());
    }
}

}  // namespace
}  // namespace storage_test
