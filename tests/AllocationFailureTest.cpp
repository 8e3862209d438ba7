// Allocation failures, in a test program of its own: it replaces the global
// operator new so that one chosen allocation fails.
//
// Each interface operation is run once to count the allocations it makes,
// then once for each of them with that allocation failing. Every such run
// must report a failure (a failure result, and a message unless the result
// is E_OUTOFMEMORY itself), hand out no object, leak nothing, and leave the
// document, the objects and the files either as they were or as the
// successful run leaves them (an operation may have done its work before
// the allocation that fails, as AddChild adds the element before it makes
// the object for it). A run in which no allocation failed must give what
// the successful run gave.
//
// The strings a host hands out and the library's automation strings come
// from operator new too, so they fail here as well; libxml2, zlib and
// OpenSSL allocate with malloc and are not made to fail.
#include <cstdlib>
#include <functional>
#include <map>
#include <new>

#include <orvane/KivXPath.h>

#include "CaseNames.h"
#include "StorageTest.h"
#include "support/Edition.h"
#include "support/Recycled.h"

namespace {

// ------------------------------------------------------------ the injector

// Allocations of the library while a run is armed: counted, the chosen one
// failed, and the blocks still held remembered, so that a run shows its
// own leaks. Constant-initialised: operator new runs before any dynamic
// initialisation. The tests run on one thread.
constexpr size_t kMaxTracked = 1 << 16;

struct Injector {
    bool armed = false;
    int paused = 0;
    long countdown = -1;  // allocations before the one that fails; -1: none
    long counted = 0;
    bool fired = false;
    bool overflow = false;
    size_t tracked = 0;
    void *blocks[kMaxTracked] = {};
};

Injector g_injector;

bool Counting() { return g_injector.armed && g_injector.paused == 0; }

void Track(void *p) {
    if (g_injector.tracked == kMaxTracked) {
        g_injector.overflow = true;
        return;
    }
    g_injector.blocks[g_injector.tracked++] = p;
}

void Untrack(void *p) {
    for (size_t i = g_injector.tracked; i-- > 0;) {
        if (g_injector.blocks[i] == p) {
            g_injector.blocks[i] = g_injector.blocks[--g_injector.tracked];
            return;
        }
    }
}

void *Allocate(std::size_t n) {
    const bool bCounting = Counting();
    if (bCounting) {
        ++g_injector.counted;
        if (g_injector.countdown >= 0 && g_injector.countdown-- == 0) {
            g_injector.fired = true;
            throw std::bad_alloc();
        }
    }
    void *p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    if (bCounting) Track(p);
    return p;
}

void Free(void *p) {
    if (!p) return;
    if (g_injector.tracked > 0) Untrack(p);
    std::free(p);
}

// Host code (the test's log sink) allocates outside the count.
struct Pause {
    Pause() { ++g_injector.paused; }
    ~Pause() { --g_injector.paused; }
};

// Arms the injector for one run: the allocation at index iFailing fails
// (-1: none does, the run only counts).
struct Armed {
    explicit Armed(long iFailing) {
        // Every run starts without blocks kept for reuse, so that each one
        // makes the same allocations.
        recycling::FreeSpares();
        g_injector.countdown = iFailing;
        g_injector.counted = 0;
        g_injector.fired = false;
        g_injector.overflow = false;
        g_injector.tracked = 0;
        g_injector.armed = true;
    }
    ~Armed() { g_injector.armed = false; }
};

}  // namespace

void *operator new(std::size_t n) { return Allocate(n); }
void *operator new[](std::size_t n) { return Allocate(n); }
void *operator new(std::size_t n, const std::nothrow_t &) noexcept {
    try {
        return Allocate(n);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}
void *operator new[](std::size_t n, const std::nothrow_t &tag) noexcept { return operator new(n, tag); }
void operator delete(void *p) noexcept { Free(p); }
void operator delete[](void *p) noexcept { Free(p); }
void operator delete(void *p, std::size_t) noexcept { Free(p); }
void operator delete[](void *p, std::size_t) noexcept { Free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { Free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { Free(p); }

namespace storage_test {
namespace {

using casenames::operator<<;

using ::testing::ElementsAre;

void PausedCollect(void *context, int kind, const char16_t *text) {
    Pause pause;
    LogCapture::Collect(context, kind, text);
}

// ------------------------------------------------------------- the runs

const std::string kDocument =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<config a=\"12\" b=\"caf\u00e9\"><item id=\"7\">text \u4e2d</item><other/><!--c--></config>\n";
const std::string kOtherDocument = "<?xml version=\"1.0\"?>\n<other x=\"1\">new</other>\n";
const std::string kOldTarget = "<?xml version=\"1.0\"?>\n<previous>content that must survive</previous>\n";

// What every run starts from: a document loaded from text, its root, its
// first child and the root's attribute "a".
struct Subject {
    Document doc;
    Node root;
    Node item;
    Attribute attr;
};

// What one operation gave: its result (for a string, count or value, the
// stored result when it failed) and what it handed out.
struct Outcome {
    HRESULT hr = S_OK;
    Bstr text;
    LONGLONG llValue = 0;
    IKivXmlNode *pNode = nullptr;
    IKivXmlAttribute *pAttribute = nullptr;
};

// The arguments, made before a run is armed: only the operation may
// allocate during the run.
struct Arguments {
    std::u16string otherText;
    std::u16string plain, gzip, compressed, encrypted, both, target, created;
};

enum Effect {
    kReads,     // changes nothing
    kEdits,     // may change the document and the objects
    kReplaces,  // loads or creates another document: the objects go first
};

struct OperationCase {
    const char *name;
    Effect effect;
    BOOL bCompression;  // the document's settings before the operation
    BOOL bEncryption;
    bool bReturnsNothing;
    std::function<void(Subject &, Outcome &, const Arguments &)> run;
};

template <typename Object>
Outcome FromString(BSTR text, Object *object) {
    Outcome out;
    out.text.reset(text);
    out.hr = text ? S_OK : object->isOK();
    return out;
}

template <typename Object>
Outcome FromNumber(LONGLONG llValue, Object *object) {
    Outcome out;
    out.llValue = llValue;
    out.hr = object->isOK();
    return out;
}

// An operation whose result is an HRESULT.
#define NODE_OP(call) [](Subject &s, Outcome &o, const Arguments &) { o.hr = (call); }

const OperationCase kOperations[] = {
    // The document.
    {"LoadFromText", kReplaces, FALSE, FALSE, false,
     [](Subject &s, Outcome &o, const Arguments &a) { o.hr = s.doc->LoadFromText(a.otherText.c_str()); }},
    {"LoadFilePlain", kReplaces, FALSE, FALSE, false,
     [](Subject &s, Outcome &o, const Arguments &a) { o.hr = s.doc->LoadFile(a.plain.c_str()); }},
    {"LoadFileGzip", kReplaces, FALSE, FALSE, false,
     [](Subject &s, Outcome &o, const Arguments &a) { o.hr = s.doc->LoadFile(a.gzip.c_str()); }},
    {"LoadFileCompressed", kReplaces, FALSE, FALSE, false,
     [](Subject &s, Outcome &o, const Arguments &a) {
         o.hr = s.doc->LoadFile(a.compressed.c_str());
     }},
    {"LoadFileEncrypted", kReplaces, FALSE, FALSE, false,
     [](Subject &s, Outcome &o, const Arguments &a) {
         o.hr = s.doc->LoadFile(a.encrypted.c_str());
     }},
    {"LoadFileCompressedEncrypted", kReplaces, FALSE, FALSE, false,
     [](Subject &s, Outcome &o, const Arguments &a) { o.hr = s.doc->LoadFile(a.both.c_str()); }},
    {"SaveFilePlain", kReads, FALSE, FALSE, false,
     [](Subject &s, Outcome &o, const Arguments &a) { o.hr = s.doc->SaveFile(a.target.c_str()); }},
    {"SaveFileCompressed", kReads, TRUE, FALSE, false,
     [](Subject &s, Outcome &o, const Arguments &a) { o.hr = s.doc->SaveFile(a.target.c_str()); }},
    {"SaveFileEncrypted", kReads, FALSE, TRUE, false,
     [](Subject &s, Outcome &o, const Arguments &a) { o.hr = s.doc->SaveFile(a.target.c_str()); }},
    {"SaveFileCompressedEncrypted", kReads, TRUE, TRUE, false,
     [](Subject &s, Outcome &o, const Arguments &a) { o.hr = s.doc->SaveFile(a.target.c_str()); }},
    {"Create", kReplaces, FALSE, FALSE, false,
     [](Subject &s, Outcome &o, const Arguments &a) {
         o.hr = s.doc->Create(a.created.c_str(), u"fresh", &o.pNode);
     }},
    {"GetRootNode", kReads, FALSE, FALSE, false, NODE_OP(s.doc->GetRootNode(&o.pNode))},
    {"GetNode", kReads, FALSE, FALSE, false, NODE_OP(s.doc->GetNode(u"config/item[@id='7']", &o.pNode))},
    {"SetCompression", kEdits, FALSE, FALSE, true,
     [](Subject &s, Outcome &, const Arguments &) { s.doc->SetCompression(TRUE); }},
    {"SetEncryption", kEdits, FALSE, FALSE, true,
     [](Subject &s, Outcome &, const Arguments &) { s.doc->SetEncryption(TRUE); }},
    // The node.
    {"NodeGetName", kReads, FALSE, FALSE, false,
     [](Subject &s, Outcome &o, const Arguments &) { o = FromString(s.root->GetName(), s.root.get()); }},
    {"NodeSetName", kEdits, FALSE, FALSE, false, NODE_OP(s.item->SetName(u"renamed-\u00e9"))},
    {"AddChild", kEdits, FALSE, FALSE, false, NODE_OP(s.root->AddChild(u"added", &o.pNode))},
    {"GetChildCount", kReads, FALSE, FALSE, false,
     [](Subject &s, Outcome &o, const Arguments &) { o = FromNumber(s.root->GetChildCount(), s.root.get()); }},
    {"GetXPath", kReads, FALSE, FALSE, false,
     [](Subject &s, Outcome &o, const Arguments &) { o = FromString(s.item->GetXPath(), s.item.get()); }},
    {"GetChildAt", kReads, FALSE, FALSE, false, NODE_OP(s.root->GetChildAt(1, &o.pNode))},
    {"GetFirstChild", kReads, FALSE, FALSE, false, NODE_OP(s.root->GetFirstChild(&o.pNode))},
    {"GetNextChild", kReads, FALSE, FALSE, false, NODE_OP(s.root->GetNextChild(&o.pNode))},
    {"RemoveChild", kEdits, FALSE, FALSE, false, NODE_OP(s.root->RemoveChild(1))},
    {"GetAttributeCount", kReads, FALSE, FALSE, false,
     [](Subject &s, Outcome &o, const Arguments &) {
         o = FromNumber(s.root->GetAttributeCount(), s.root.get());
     }},
    {"GetFirstAttribute", kReads, FALSE, FALSE, false, NODE_OP(s.root->GetFirstAttribute(&o.pAttribute))},
    {"GetNextAttribute", kReads, FALSE, FALSE, false, NODE_OP(s.root->GetNextAttribute(&o.pAttribute))},
    {"GetAttributeAt", kReads, FALSE, FALSE, false, NODE_OP(s.root->GetAttributeAt(1, &o.pAttribute))},
    {"GetAttribute", kReads, FALSE, FALSE, false, NODE_OP(s.item->GetAttribute(u"id", &o.pAttribute))},
    {"AddAttribute", kEdits, FALSE, FALSE, false, NODE_OP(s.item->AddAttribute(u"added", &o.pAttribute))},
    {"RemoveAttribute", kEdits, FALSE, FALSE, false, NODE_OP(s.root->RemoveAttribute(u"b"))},
    {"GetText", kReads, FALSE, FALSE, false,
     [](Subject &s, Outcome &o, const Arguments &) { o = FromString(s.item->GetText(), s.item.get()); }},
    {"SetText", kEdits, FALSE, FALSE, false, NODE_OP(s.item->SetText(u"new text \u00e9"))},
    // The attribute.
    {"GetStringValue", kReads, FALSE, FALSE, false,
     [](Subject &s, Outcome &o, const Arguments &) { o = FromString(s.attr->GetStringValue(), s.attr.get()); }},
    {"GetLongValue", kReads, FALSE, FALSE, false,
     [](Subject &s, Outcome &o, const Arguments &) { o = FromNumber(s.attr->GetLongValue(), s.attr.get()); }},
    {"GetLong64Value", kReads, FALSE, FALSE, false,
     [](Subject &s, Outcome &o, const Arguments &) { o = FromNumber(s.attr->GetLong64Value(), s.attr.get()); }},
    {"SetStringValue", kEdits, FALSE, FALSE, false, NODE_OP(s.attr->SetStringValue(u"value \u00e9"))},
    {"SetLongValue", kEdits, FALSE, FALSE, false, NODE_OP(s.attr->SetLongValue(-123456))},
    {"SetLong64Value", kEdits, FALSE, FALSE, false, NODE_OP(s.attr->SetLong64Value(-1234567890123LL))},
    {"AttributeGetName", kReads, FALSE, FALSE, false,
     [](Subject &s, Outcome &o, const Arguments &) { o = FromString(s.attr->GetName(), s.attr.get()); }},
    {"AttributeSetName", kEdits, FALSE, FALSE, false, NODE_OP(s.attr->SetName(u"renamed"))},
    // XPath evaluation beside the interfaces, with what is read from a result.
    {"EvaluateNode", kReads, FALSE, FALSE, false,
     [](Subject &s, Outcome &o, const Arguments &) {
         KivXPathResult *result = nullptr;
         o.hr = KivXmlEvaluate(s.doc.get(), u"//item[@id = 7]", &result);
         if (SUCCEEDED(o.hr)) o.hr = KivXPathResultNode(result, 0, &o.pNode);
         KivXPathResultFree(result);
     }},
    {"EvaluateString", kReads, FALSE, FALSE, false,
     [](Subject &s, Outcome &o, const Arguments &) {
         KivXPathResult *result = nullptr;
         o.hr = KivXmlEvaluate(s.doc.get(), u"concat(/config/@b, count(//*))", &result);
         if (SUCCEEDED(o.hr)) o.text.reset(KivXPathResultString(result, 0));
         if (SUCCEEDED(o.hr) && !o.text) o.hr = E_OUTOFMEMORY;
         KivXPathResultFree(result);
     }},
#if defined(ORVANE_EDITION_X86)
    {"DumpDocInMemory", kReads, FALSE, FALSE, false,
     [](Subject &s, Outcome &o, const Arguments &) { o.hr = s.doc->DumpDocInMemory() ? S_OK : E_FAIL; }},
    {"GetDumpText", kReads, FALSE, FALSE, false,
     [](Subject &s, Outcome &o, const Arguments &) {
         CKivString text;
         o.hr = s.doc->GetDumpText(text);
     }},
#endif
};

#undef NODE_OP

// What a run leaves, as text: the document as saved and its objects as
// read, and the folder's files by name, each as its mode and text.
struct State {
    std::string document;
    std::map<std::string, std::string> files;
};

struct RunResult {
    bool bFired = false;  // the chosen allocation was made, and failed
    long nCounted = 0;    // allocations the operation made
    std::string result;   // what it returned and handed out
    State state;
};

class AllocationFailureTest : public StorageTest, public ::testing::WithParamInterface<OperationCase> {
protected:
    void SetUp() override {
        StorageTest::SetUp();
        KivLogSetSink(PausedCollect, &log);
        WriteFiles();
    }

    // The files the loads read, in every mode, and the target that saves
    // replace.
    void WriteFiles() {
        struct Mode {
            const char *name;
            BOOL bCompression, bEncryption;
        };
        for (const Mode &m : {Mode{"plain.xml", FALSE, FALSE}, Mode{"compressed.xml", TRUE, FALSE},
                              Mode{"encrypted.xml", FALSE, TRUE}, Mode{"both.xml", TRUE, TRUE}}) {
            Document doc = Load(kOtherDocument);
            doc->SetCompression(m.bCompression);
            doc->SetEncryption(m.bEncryption);
            ASSERT_EQ(doc->SaveFile(Path(m.name).c_str()), S_OK);
        }
        WriteBytes(File("gzip.xml"), Gzip(kOtherDocument));
        fs::create_directories(File("check"));
    }

    Subject Prepare() {
        WriteBytes(File("target.xml"), kOldTarget);
        fs::remove(File("created.xml"));
        Subject s;
        s.doc = Load(kDocument);
        s.doc->SetCompression(GetParam().bCompression);
        s.doc->SetEncryption(GetParam().bEncryption);
        log.clear();
        if (GetParam().effect == kReplaces) return s;
        IKivXmlNode *node = nullptr;
        EXPECT_EQ(s.doc->GetRootNode(&node), S_OK);
        s.root.reset(node);
        EXPECT_EQ(s.doc->GetNode(u"/config/item", &node), S_OK);
        s.item.reset(node);
        IKivXmlAttribute *attr = nullptr;
        EXPECT_EQ(s.root->GetAttribute(u"a", &attr), S_OK);
        s.attr.reset(attr);
        log.clear();
        return s;
    }

    // Runs the operation with the allocation at iFailing failing (-1: none
    // fails, the run only counts).
    RunResult Run(long iFailing) {
        Subject s = Prepare();
        Outcome out;
        const Arguments arguments{U16(kOtherDocument), Path("plain.xml"),     Path("gzip.xml"),
                                  Path("compressed.xml"), Path("encrypted.xml"), Path("both.xml"),
                                  Path("target.xml"),     Path("created.xml")};
        RunResult run;
        {
            Armed armed(iFailing);
            GetParam().run(s, out, arguments);
        }
        run.bFired = g_injector.fired;
        run.nCounted = g_injector.counted;
        Node node(out.pNode);
        Attribute attribute(out.pAttribute);
        if (run.bFired) {
            EXPECT_TRUE(GetParam().bReturnsNothing || FAILED(out.hr)) << "reported success";
            EXPECT_TRUE(!log.errors().empty() || out.hr == E_OUTOFMEMORY) << "reported nothing: " << out.hr;
            EXPECT_EQ(out.pNode, nullptr) << "handed out a node";
            EXPECT_EQ(out.pAttribute, nullptr) << "handed out an attribute";
        }
        run.result = std::to_string(out.hr) + " " + U8(out.text.get()) + " " + std::to_string(out.llValue) +
                     (node ? " node " + Take(node->GetName()) : "") +
                     (attribute ? " attribute " + Take(attribute->GetName()) + "=" + ValueOf(attribute.get()) : "");
        node.reset();
        attribute.reset();
        out.text.reset();
        run.state = Snapshot(s);
        s = Subject();
        // A released object's block kept for the next object is no leak.
        recycling::FreeSpares();
        EXPECT_FALSE(g_injector.overflow);
        EXPECT_EQ(g_injector.tracked, 0u) << "blocks leaked";
        return run;
    }

    State Snapshot(Subject &s) {
        State state;
        state.document = Describe(s);
        for (const auto &entry : fs::directory_iterator(folder)) {
            if (!entry.is_regular_file()) continue;
            const Decoded decoded = Decode(entry.path());
            state.files[entry.path().filename().string()] = decoded.mode + ":" + decoded.text;
        }
        return state;
    }

    // The document as a save writes it (or "closed") and its objects as a
    // host reads them.
    std::string Describe(Subject &s) {
        const std::u16string check = Path("check/document.xml");
        std::string text;
        const HRESULT hr = s.doc->SaveFile(check.c_str());
        if (hr == E_HANDLE) {
            text = "closed";
        } else {
            EXPECT_EQ(hr, S_OK);
            const Decoded decoded = Decode(File("check/document.xml"));
            text = decoded.mode + ":" + decoded.text;
        }
        if (s.root) text += " root=" + Take(s.root->GetName());
        if (s.item) text += " item=" + Take(s.item->GetText());
        if (s.attr) text += " attr=" + Take(s.attr->GetName()) + "=" + ValueOf(s.attr.get());
        fs::remove(File("check/document.xml"));
        return text;
    }

    static std::string ValueOf(IKivXmlAttribute *attribute) { return Take(attribute->GetStringValue()); }
};

TEST_P(AllocationFailureTest, EveryAllocationFailsCleanly) {
    const RunResult success = Run(-1);
    ASSERT_FALSE(success.bFired);
    // Without tracing, some operations allocate nothing and cannot fail so.
    if (success.nCounted == 0) return;
    Subject fresh = Prepare();
    const State before = Snapshot(fresh);
    fresh = Subject();

    long nFailed = 0;
    for (long i = 0; !::testing::Test::HasFailure(); ++i) {
        SCOPED_TRACE("allocation " + std::to_string(i) + " of " + std::to_string(success.nCounted) + " failing");
        const RunResult run = Run(i);
        if (!run.bFired) {
            EXPECT_EQ(run.result, success.result);
            EXPECT_EQ(run.state.document, success.state.document);
            EXPECT_EQ(run.state.files, success.state.files);
            break;
        }
        ++nFailed;
        // A load or a creation closes the held document first.
        const bool bClosed = GetParam().effect == kReplaces && run.state.document == "closed";
        const bool bReading = GetParam().effect == kReads;
        EXPECT_TRUE(run.state.document == before.document ||
                    (!bReading && (run.state.document == success.state.document || bClosed)))
            << run.state.document << "\nis not\n"
            << before.document << "\nnor\n"
            << success.state.document;
        EXPECT_TRUE(run.state.files == before.files || run.state.files == success.state.files);
    }
    EXPECT_EQ(nFailed, success.nCounted);
}

INSTANTIATE_TEST_SUITE_P(Operations, AllocationFailureTest, ::testing::ValuesIn(kOperations),
                         [](const auto &info) { return std::string(info.param.name); });

// The document object itself: with any of its allocations failing,
// GetLibXmlInterface gives NULL and says so.
TEST(DocumentAllocationTest, DocumentThatCannotBeMadeIsNull) {
    LogCapture log;
    KivLogSetSink(PausedCollect, &log);
    long nCounted = 0;
    {
        Armed armed(-1);
        Document counted(GetLibXmlInterface());
        counted.reset();
        nCounted = g_injector.counted;
    }
    ASSERT_GT(nCounted, 0);
    for (long i = 0; i < nCounted; ++i) {
        log.clear();
        IKivXml *doc;
        {
            Armed armed(i);
            doc = GetLibXmlInterface();
        }
        EXPECT_EQ(doc, nullptr) << "allocation " << i;
        EXPECT_THAT(log.errors(), ElementsAre("CKivXml *xml=new CKivXml FAILED GetLibXmlInterface() return NULL"));
        EXPECT_EQ(g_injector.tracked, 0u) << "allocation " << i;
    }
    log.clear();
    Document next(GetLibXmlInterface());
    EXPECT_NE(next, nullptr);
    EXPECT_THAT(log.errors(), ::testing::IsEmpty());
}

}  // namespace
}  // namespace storage_test
