// Containers keyed by a secret the host holds (KivXmlSetSecretKey,
// KivXmlSetSecretKeyFile): the derivation against known bytes, the marked
// header, opening under any name, refusal of anything altered, and the
// name-keyed containers unchanged beside them.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "StorageTest.h"
#include "UnderWine.h"
#include "storage/SecretKeyCipher.h"

#if defined(_WIN32)
// advapi32 and kernel32, declared here: the tests include no windows.h.
extern "C" {
__declspec(dllimport) void *__stdcall GetCurrentProcess();
__declspec(dllimport) int __stdcall CloseHandle(void *hObject);
__declspec(dllimport) void *__stdcall LocalFree(void *pMemory);
__declspec(dllimport) int __stdcall OpenProcessToken(void *hProcess, unsigned long dwAccess, void **phToken);
__declspec(dllimport) int __stdcall GetTokenInformation(void *hToken, int iClass, void *pInformation,
                                                        unsigned long cbInformation, unsigned long *pcbNeeded);
__declspec(dllimport) int __stdcall ConvertSidToStringSidW(void *pSid, wchar_t **ppszSid);
__declspec(dllimport) int __stdcall ConvertStringSecurityDescriptorToSecurityDescriptorW(const wchar_t *pszSddl,
                                                                                         unsigned long dwRevision,
                                                                                         void **ppDescriptor,
                                                                                         unsigned long *pcbDescriptor);
__declspec(dllimport) int __stdcall SetFileSecurityW(const wchar_t *pszFile, unsigned long dwWhat, void *pDescriptor);
}
#endif

namespace storage_test {
namespace {

using ::testing::HasSubstr;

std::string Hex(const BYTE *p, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) out += {kDigits[p[i] >> 4], kDigits[p[i] & 15]};
    return out;
}

std::string Hex(const std::string &bytes) { return Hex(reinterpret_cast<const BYTE *>(bytes.data()), bytes.size()); }

std::string Bytes(BYTE first, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += static_cast<char>(first + i);
    return out;
}

const std::string kSecret = Bytes(0x00, 32);
const std::string kOtherSecret = Bytes(0x40, 32);
const BYTE *Raw(const std::string &bytes) { return reinterpret_cast<const BYTE *>(bytes.data()); }

// The example of docs/format.md, computed apart from this library (Python's
// hmac and the cryptography package's AESGCM): secret 00..1f, salt a0..af,
// nonce b0..bb, plain text "<r>secret</r>", an encrypted-only container.
const char kKnownPlain[] = "<r>secret</r>";
const char kKnownKey[] = "411bb69c02fc97078d2fcf1d80348a427a656fe75e6c3c08d42970d892ffdf56";
const char kKnownHeader[] = "21515a57515a57212400000000000000020000000000000000000000390000000d000000";
const char kKnownPayload[] =
    "a0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3b4b5b6b7b8b9babb1dfa7e75b2362459c84b45c23755287a086b408309b6129151919"
    "fbd0d";

#if defined(_WIN32)
// The user running the test as an access list names it ("S-1-5-21-...").
std::wstring CurrentUserSid() {
    constexpr unsigned long kTokenQuery = 8;
    constexpr int kTokenUser = 1;
    void *token = nullptr;
    EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), kTokenQuery, &token));
    unsigned long size = 0;
    GetTokenInformation(token, kTokenUser, nullptr, 0, &size);
    std::vector<void *> user(size / sizeof(void *) + 1);
    wchar_t *text = nullptr;
    // The token's user begins with a pointer to the user's SID.
    const bool bNamed = GetTokenInformation(token, kTokenUser, user.data(), size, &size) &&
                        ConvertSidToStringSidW(user[0], &text);
    CloseHandle(token);
    EXPECT_TRUE(bNamed);
    const std::wstring sid = bNamed ? text : L"";
    LocalFree(text);
    return sid;
}

// Gives the file the access list of an SDDL string.
void SetAccessList(const fs::path &file, const std::wstring &sddl) {
    constexpr unsigned long kDaclSecurityInformation = 4;
    void *descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), 1, &descriptor, nullptr)) << sddl;
    EXPECT_TRUE(SetFileSecurityW(file.wstring().c_str(), kDaclSecurityInformation, descriptor));
    LocalFree(descriptor);
}

// An access list for the user running the test alone, as keygen writes.
std::wstring OwnerOnly() { return L"D:P(A;;FA;;;" + CurrentUserSid() + L")"; }
#endif

class SecretKeyTest : public StorageTest {
protected:
    Document WithSecret(const std::string &secret) {
        Document doc = NewDocument();
        EXPECT_EQ(KivXmlSetSecretKey(doc.get(), Raw(secret), static_cast<DWORD>(secret.size())), S_OK);
        return doc;
    }

    // kText saved under kSecret in the mode the compression setting gives.
    void SaveSecret(const std::string &name, BOOL bCompression) {
        Document doc = Load(kText);
        ASSERT_EQ(KivXmlSetSecretKey(doc.get(), Raw(kSecret), 32), S_OK);
        doc->SetCompression(bCompression);
        doc->SetEncryption(TRUE);
        ASSERT_EQ(doc->SaveFile(Path(name).c_str()), S_OK);
        log.clear();
    }

    // A private key file: mode 0600 on POSIX, on Windows an access list for
    // its owner alone (a file takes its folder's inherited list, which
    // lets others read it).
    std::string KeyFile(const std::string &name, const std::string &bytes) {
        WriteBytes(File(name), bytes);
#if defined(_WIN32)
        SetAccessList(File(name), OwnerOnly());
#else
        fs::permissions(File(name), fs::perms::owner_read | fs::perms::owner_write);
#endif
        return name;
    }
};

TEST_F(SecretKeyTest, KnownAnswer) {
    SecretKey secret;
    secret.Set(Raw(kSecret));
    const std::string salt = Bytes(0xA0, 16), nonce = Bytes(0xB0, 12);
    BYTE key[32];
    ASSERT_TRUE(secret_container::DeriveKey(secret, Raw(salt), key));
    EXPECT_EQ(Hex(key, sizeof key), kKnownKey);

    Header h;
    h.encrypted = 2, h.cipherSize = sizeof kKnownPlain - 1 + 44, h.plainSize = sizeof kKnownPlain - 1;
    const std::string header = HeaderBytes(h);
    EXPECT_EQ(Hex(header), kKnownHeader);
    XML_FILE_HEADER stored;
    std::memcpy(&stored, header.data(), sizeof stored);
    std::string payload(h.cipherSize, '\0');
    ASSERT_TRUE(secret_container::SealWith(secret, Raw(salt), Raw(nonce), stored, Raw(kKnownPlain), h.plainSize,
                                           reinterpret_cast<BYTE *>(&payload[0])));
    EXPECT_EQ(Hex(payload), kKnownPayload);

    // The same bytes as a file load under the secret, under any name.
    WriteBytes(File("known.xml"), header + payload);
    Document doc = WithSecret(kSecret);
    ASSERT_EQ(doc->LoadFile(Path("known.xml").c_str()), S_OK);
    EXPECT_EQ(Take(KivXmlGetText(doc.get())), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>secret</r>\n");
}

// Saved under a secret: marked 2, the size of salt, nonce and tag added, and
// the same document back through a copy and a rename, with no key name.
TEST_F(SecretKeyTest, SavedContainerOpensUnderAnyName) {
    for (BOOL bCompression : {FALSE, TRUE}) {
        SCOPED_TRACE(bCompression ? "compressed" : "encrypted only");
        SaveSecret("saved.xml", bCompression);
        const Header h = HeaderOf(ReadBytes(File("saved.xml")));
        EXPECT_EQ(h.encrypted, 2u);
        EXPECT_EQ(h.compressed, bCompression ? 1u : 0u);
        EXPECT_EQ(h.cipherSize, h.plainSize + 44);
        EXPECT_EQ(ReadBytes(File("saved.xml")).size(), 36 + h.cipherSize);

        WriteBytes(File("copy.xml"), ReadBytes(File("saved.xml")));
        fs::rename(File("saved.xml"), File("renamed.conf"));
        for (const char *name : {"copy.xml", "renamed.conf"}) {
            Document doc = WithSecret(kSecret);
            ASSERT_EQ(doc->LoadFile(Path(name).c_str()), S_OK) << name;
            EXPECT_EQ(Take(KivXmlGetText(doc.get())), kText);
            BOOL bCompressed = FALSE, bEncrypted = FALSE;
            ASSERT_EQ(KivXmlGetProtection(doc.get(), &bCompressed, &bEncrypted), S_OK);
            EXPECT_TRUE(bEncrypted);
            // Saved back, it stays under the secret.
            ASSERT_EQ(doc->SaveFile(nullptr), S_OK);
            EXPECT_EQ(HeaderOf(ReadBytes(File(name))).encrypted, 2u);
        }
    }
}

// Without the secret, or under another, the load fails as a container that
// does not decrypt, and the reason says what the file needs.
TEST_F(SecretKeyTest, LoadNeedsItsSecret) {
    SaveSecret("secret.xml", TRUE);
    Document none = NewDocument();
    EXPECT_EQ(none->LoadFile(Path("secret.xml").c_str()), E_FAIL);
    EXPECT_THAT(LastError(none.get()).text, HasSubstr("needs its secret key"));
    Document other = WithSecret(kOtherSecret);
    EXPECT_EQ(other->LoadFile(Path("secret.xml").c_str()), E_FAIL);
    EXPECT_THAT(LastError(other.get()).text, HasSubstr("needs its own secret key"));
    // A key name does not stand in for the secret.
    ASSERT_EQ(KivXmlSetKeyName(none.get(), u"secret.xml"), S_OK);
    EXPECT_EQ(none->LoadFile(Path("secret.xml").c_str()), E_FAIL);
    // Clearing the secret is the same as never setting it.
    Document cleared = WithSecret(kSecret);
    ASSERT_EQ(KivXmlSetSecretKey(cleared.get(), nullptr, 0), S_OK);
    EXPECT_EQ(cleared->LoadFile(Path("secret.xml").c_str()), E_FAIL);
}

// Every byte the header and payload hold is bound to the tag: any change,
// and any length but the saved one, fails the load.
TEST_F(SecretKeyTest, AlteredContainersFail) {
    SaveSecret("good.xml", TRUE);
    const std::string good = ReadBytes(File("good.xml"));
    const size_t tag = good.size() - 16;
    struct Alteration {
        const char *name;
        size_t at;  // byte flipped; npos: length changed instead
    };
    const Alteration kAlterations[] = {
        {"magic", 0},           {"header size", 8},  {"compressed", 12}, {"encrypted", 16},
        {"compressed size", 20}, {"probe size", 24},  {"cipher size", 28}, {"plain size", 32},
        {"salt", 36},           {"salt end", 51},    {"nonce", 52},      {"ciphertext", 64},
        {"tag", tag},           {"tag end", good.size() - 1},
    };
    for (const Alteration &alteration : kAlterations) {
        std::string bytes = good;
        bytes[alteration.at] = static_cast<char>(bytes[alteration.at] ^ 0x01);
        WriteBytes(File("altered.xml"), bytes);
        Document doc = WithSecret(kSecret);
        EXPECT_TRUE(FAILED(doc->LoadFile(Path("altered.xml").c_str()))) << alteration.name;
    }
    // Cut anywhere, or one byte longer.
    for (size_t cut : {size_t{1}, size_t{16}, size_t{44}, good.size() - 36, good.size() - 35}) {
        std::string bytes = good.substr(0, good.size() - cut);
        WriteBytes(File("short.xml"), bytes);
        Document doc = WithSecret(kSecret);
        EXPECT_TRUE(FAILED(doc->LoadFile(Path("short.xml").c_str()))) << "cut " << cut;
    }
    WriteBytes(File("longer.xml"), good + "x");
    Document doc = WithSecret(kSecret);
    EXPECT_TRUE(FAILED(doc->LoadFile(Path("longer.xml").c_str())));
    // Marked as keyed by the name, it is no container of that kind either.
    Header h = HeaderOf(good);
    h.encrypted = 1;
    WriteBytes(File("renamed-mode.xml"), HeaderBytes(h) + good.substr(36));
    EXPECT_TRUE(FAILED(doc->LoadFile(Path("renamed-mode.xml").c_str())));
}

// The name-keyed containers stay as they were with a secret in play: loaded
// by name while a secret is set, and saved by name once it is cleared. The
// secret moves a container between the two keys both ways.
TEST_F(SecretKeyTest, NameKeyedContainersUnchanged) {
    for (BOOL bCompression : {FALSE, TRUE}) {
        SCOPED_TRACE(bCompression ? "compressed" : "encrypted only");
        Saved("named.xml", bCompression, TRUE);
        Document doc = WithSecret(kSecret);
        ASSERT_EQ(doc->LoadFile(Path("named.xml").c_str()), S_OK);
        ASSERT_EQ(doc->SaveFile(nullptr), S_OK);
        EXPECT_EQ(HeaderOf(ReadBytes(File("named.xml"))).encrypted, 2u);
        EXPECT_EQ(KeyOf(u"named.xml").Decrypt(ReadBytes(File("named.xml")).substr(36)), "<not authentic>");

        ASSERT_EQ(KivXmlSetSecretKey(doc.get(), nullptr, 0), S_OK);
        ASSERT_EQ(doc->SaveFile(nullptr), S_OK);
        const Header h = HeaderOf(ReadBytes(File("named.xml")));
        EXPECT_EQ(h.encrypted, 1u);
        EXPECT_EQ(h.cipherSize, h.plainSize + 28);
        EXPECT_EQ(Decode(File("named.xml")).text, kText);
    }
    // A save that encrypts nothing is the same file with or without a secret.
    Saved("plain.xml", TRUE, FALSE);
    Document doc = WithSecret(kSecret);
    ASSERT_EQ(doc->LoadFile(Path("plain.xml").c_str()), S_OK);
    ASSERT_EQ(doc->SaveFile(Path("plain-with-secret.xml").c_str()), S_OK);
    EXPECT_EQ(ReadBytes(File("plain-with-secret.xml")), ReadBytes(File("plain.xml")));
}

TEST_F(SecretKeyTest, Arguments) {
    const BYTE key[32] = {};
    EXPECT_EQ(KivXmlSetSecretKey(nullptr, key, 32), E_POINTER);
    EXPECT_EQ(KivXmlSetSecretKeyFile(nullptr, u"key"), E_POINTER);
    Document doc = NewDocument();
    EXPECT_EQ(KivXmlSetSecretKey(doc.get(), key, 16), E_INVALIDARG);
    EXPECT_EQ(KivXmlSetSecretKeyFile(doc.get(), nullptr), E_INVALIDARG);
    EXPECT_EQ(KivXmlSetSecretKeyFile(doc.get(), Path("missing.key").c_str()), E_FAIL);
}

// A key file holds the raw key or its hexadecimal text; the secret it gives
// opens what the same raw key saved.
TEST_F(SecretKeyTest, KeyFiles) {
    SaveSecret("secret.xml", FALSE);
    const std::string hex = Hex(kSecret);
    std::string upper = hex;
    for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    struct KeyFileCase {
        const char *name;
        std::string bytes;
        HRESULT hr;
    };
    const KeyFileCase kCases[] = {
        {"raw", kSecret, S_OK},
        {"hex", hex, S_OK},
        {"hex line", hex + "\n", S_OK},
        {"hex crlf", hex + "\r\n", S_OK},
        {"upper hex", upper, S_OK},
        {"short raw", kSecret.substr(1), E_INVALIDARG},
        {"long raw", kSecret + "x", E_INVALIDARG},
        {"short hex", hex.substr(1) + "\n", E_INVALIDARG},
        {"no hex digit", "g" + hex.substr(1), E_INVALIDARG},
        {"two line ends", hex + "\n\n", E_INVALIDARG},
        {"empty", "", E_INVALIDARG},
    };
    for (const KeyFileCase &c : kCases) {
        Document doc = WithSecret(kOtherSecret);
        EXPECT_EQ(KivXmlSetSecretKeyFile(doc.get(), Path(KeyFile("case.key", c.bytes)).c_str()), c.hr) << c.name;
        // A refused file leaves the secret that was set.
        EXPECT_EQ(doc->LoadFile(Path("secret.xml").c_str()), c.hr == S_OK ? S_OK : E_FAIL) << c.name;
    }
}

#if !defined(_WIN32)
// As ssh does with private keys: a key file others may read or write is
// refused, and the reason says how to fix it.
TEST_F(SecretKeyTest, KeyFileOthersMayReadIsRefused) {
    for (fs::perms extra : {fs::perms::group_read, fs::perms::others_read, fs::perms::others_write}) {
        const std::string name = KeyFile("open.key", Hex(kSecret));
        fs::permissions(File(name), extra, fs::perm_options::add);
        Document doc = NewDocument();
        EXPECT_EQ(KivXmlSetSecretKeyFile(doc.get(), Path(name).c_str()), E_INVALIDARG);
        EXPECT_THAT(LastError(doc.get()).text, HasSubstr("chmod 600"));
    }
}
#else
// As ssh does with private keys: a key file whose access list lets
// Everyone, Authenticated Users or Users read or write it, or that has no
// access list, is refused, and the reason says how to fix it. Entries for
// its owner or the administrators, or that only a folder's new files would
// inherit, leave it private. Wine keeps no access list of a file's: it
// turns the list into the file's Unix mode and back, where only the
// owner's entry and one for Everyone (the bits of others) survive, so under
// wine only the cases with those are tried.
TEST_F(SecretKeyTest, KeyFileOthersMayReadIsRefused) {
    const std::wstring owner = OwnerOnly();
    struct AccessCase {
        const char *name;
        std::wstring sddl;
        HRESULT hr;
        bool bKeptByWine;
    };
    const AccessCase kCases[] = {
        {"owner alone", owner, S_OK, true},
        {"administrators", owner + L"(A;;FA;;;BA)", S_OK, true},
        {"inherited only", owner + L"(A;OIIO;FR;;;WD)", S_OK, true},
        {"Everyone reads", owner + L"(A;;FR;;;WD)", E_INVALIDARG, true},
        {"Users read", owner + L"(A;;FR;;;BU)", E_INVALIDARG, false},
        {"Authenticated Users write", owner + L"(A;;FW;;;AU)", E_INVALIDARG, false},
        {"no access list", L"D:NO_ACCESS_CONTROL", E_INVALIDARG, false},
    };
    const bool bWine = UnderWine();
    for (const AccessCase &c : kCases) {
        if (bWine && !c.bKeptByWine) continue;
        const std::string name = KeyFile("case.key", Hex(kSecret));
        SetAccessList(File(name), c.sddl);
        Document doc = NewDocument();
        EXPECT_EQ(KivXmlSetSecretKeyFile(doc.get(), Path(name).c_str()), c.hr) << c.name;
        if (c.hr != S_OK) {
            EXPECT_THAT(LastError(doc.get()).text, HasSubstr("icacls")) << c.name;
        }
        SetAccessList(File(name), owner);
        fs::remove(File(name));
    }
}
#endif

}  // namespace
}  // namespace storage_test
