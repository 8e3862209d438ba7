// Documents on different threads: the contract lets a host use each
// document (with its nodes and attributes) on one thread while other
// documents live on others. Worker threads each load, edit, save in every
// mode and load again their own documents and files, and check every
// result, while other threads make, load, fail to load and release
// documents of their own as fast as they can. Built on its own so that it
// also runs under ThreadSanitizer (scripts/tsan).
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "StorageTest.h"

namespace storage_test {
namespace {

constexpr int kWorkers = 8;
constexpr int kRounds = 24;  // six in each mode
constexpr int kChurners = 2;
constexpr const char *kParseFailed = "CKivXml::LoadFromText Invalid XML buffer xmlParseMemory FAILED";

// The log is process-wide: this sink is installed before any thread starts
// and removed after they all end, and it takes a lock of its own.
class SharedLog {
public:
    SharedLog() { KivLogSetSink(&SharedLog::Collect, this); }
    ~SharedLog() { KivLogSetSink(nullptr, nullptr); }
    std::vector<std::string> errors() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_errors;
    }

private:
    static void Collect(void *context, int kind, const char16_t *text) {
        if (kind != 0) return;
        auto *self = static_cast<SharedLog *>(context);
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_errors.push_back(U8(text));
    }

    std::mutex m_mutex;
    std::vector<std::string> m_errors;
};

// The failures one thread saw, reported by the main thread at the end.
struct Findings {
    std::vector<std::string> failures;
    void Check(bool bOk, const std::string &what) {
        if (!bOk) failures.push_back(what);
    }
};

struct ModeCase {
    BOOL bCompression;
    BOOL bEncryption;
};

constexpr ModeCase kModes[] = {{FALSE, FALSE}, {TRUE, FALSE}, {FALSE, TRUE}, {TRUE, TRUE}};

// One worker's round: a document of its own, edited, saved in the round's
// mode, loaded again and read back.
void WorkerRound(int iWorker, int iRound, const std::u16string &path, Findings &findings) {
    const std::string tag = "w" + std::to_string(iWorker) + "r" + std::to_string(iRound);
    const ModeCase mode = kModes[iRound % 4];
    Document doc(GetLibXmlInterface());
    findings.Check(doc != nullptr, tag + " no document");
    if (!doc) return;
    const std::string text = "<?xml version=\"1.0\"?>\n<config owner=\"" + tag + "\"><keep/><drop/></config>\n";
    findings.Check(doc->LoadFromText(U16(text).c_str()) == S_OK, tag + " LoadFromText");
    {
        IKivXmlNode *root = nullptr;
        findings.Check(doc->GetRootNode(&root) == S_OK, tag + " GetRootNode");
        Node rootOwned(root);
        if (!root) return;
        for (int i = 0; i < 20; ++i) {
            IKivXmlNode *child = nullptr;
            findings.Check(root->AddChild(u"entry", &child) == S_OK, tag + " AddChild");
            Node childOwned(child);
            if (!child) return;
            findings.Check(child->SetText(U16(tag + " entry " + std::to_string(i)).c_str()) == S_OK, tag + " SetText");
            IKivXmlAttribute *attribute = nullptr;
            findings.Check(child->AddAttribute(u"n", &attribute) == S_OK, tag + " AddAttribute");
            Attribute attributeOwned(attribute);
            if (!attribute) return;
            findings.Check(attribute->SetLong64Value(iWorker * 1000000LL + i) == S_OK, tag + " SetLong64Value");
        }
        findings.Check(root->RemoveChild(1) == S_OK, tag + " RemoveChild");
        findings.Check(root->GetChildCount() == 21, tag + " GetChildCount");
    }
    doc->SetCompression(mode.bCompression);
    doc->SetEncryption(mode.bEncryption);
    findings.Check(doc->SaveFile(path.c_str()) == S_OK, tag + " SaveFile");
    doc.reset();

    Document again(GetLibXmlInterface());
    findings.Check(again->LoadFile(path.c_str()) == S_OK, tag + " LoadFile");
    IKivXmlNode *last = nullptr;
    findings.Check(again->GetNode(u"/config[@owner]/entry[last()]", &last) == S_OK, tag + " GetNode");
    Node lastOwned(last);
    if (!last) return;
    findings.Check(Take(last->GetText()) == tag + " entry 19", tag + " GetText");
    IKivXmlAttribute *number = nullptr;
    findings.Check(last->GetAttribute(u"n", &number) == S_OK, tag + " GetAttribute");
    Attribute numberOwned(number);
    if (!number) return;
    findings.Check(number->GetLong64Value() == iWorker * 1000000LL + 19, tag + " GetLong64Value");
}

// Makes, loads, fails to load and releases documents without pause.
void Churn(const std::atomic<bool> &bStop, std::atomic<int> &nFailedLoads, Findings &findings) {
    while (!bStop.load()) {
        Document doc(GetLibXmlInterface());
        findings.Check(doc->LoadFromText(u"<churn><a/></churn>") == S_OK, "churn LoadFromText");
        {
            IKivXmlNode *root = nullptr;
            findings.Check(doc->GetRootNode(&root) == S_OK, "churn GetRootNode");
            Node rootOwned(root);
        }
        // A failed load closes the document first.
        findings.Check(doc->LoadFromText(u"<unclosed>") == E_INVALIDARG, "churn failed load");
        ++nFailedLoads;
    }
}

class ThreadStressTest : public StorageTest {};

TEST_F(ThreadStressTest, DocumentsOnThreadsDoNotDisturbEachOther) {
    KivLogSetSink(nullptr, nullptr);  // the fixture's sink is not for threads
    SharedLog shared;
    std::vector<Findings> findings(kWorkers + kChurners);
    std::atomic<bool> bStop{false};
    std::atomic<int> nFailedLoads{0};
    std::vector<std::thread> churners;
    for (int i = 0; i < kChurners; ++i)
        churners.emplace_back(Churn, std::cref(bStop), std::ref(nFailedLoads), std::ref(findings[kWorkers + i]));
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        const std::u16string path = Path("worker-" + std::to_string(w) + ".xml");
        workers.emplace_back([w, path, &findings] {
            for (int r = 0; r < kRounds; ++r) WorkerRound(w, r, path, findings[w]);
        });
    }
    for (std::thread &worker : workers) worker.join();
    bStop = true;
    for (std::thread &churner : churners) churner.join();

    for (const Findings &f : findings) EXPECT_THAT(f.failures, ::testing::IsEmpty());
    EXPECT_EQ(shared.errors(), std::vector<std::string>(static_cast<size_t>(nFailedLoads.load()), kParseFailed));
    std::vector<std::string> files;
    for (int w = 0; w < kWorkers; ++w) files.push_back("worker-" + std::to_string(w) + ".xml");
    EXPECT_EQ(Listing(), files);
    RecordProperty("threads", kWorkers + kChurners);
    RecordProperty("rounds_per_worker", kRounds);
    RecordProperty("churn_loads", nFailedLoads.load());
    std::printf("%d workers x %d rounds, %d churning threads with %d failed loads\n", kWorkers, kRounds, kChurners,
                nFailedLoads.load());
}

// Node and attribute objects made on one thread and released on others,
// some while their maker still runs and the rest after it ended: every
// object reads right wherever it goes, and the memory the library keeps
// for reuse on each thread ends with that thread (the memory checkers see
// a leak or a race otherwise).
TEST_F(ThreadStressTest, ObjectsReleasedOnOtherThreads) {
    Document doc = Load("<list><item id=\"0\">zero</item><item id=\"1\">one</item><item id=\"2\">two</item></list>");
    KivLogSetSink(nullptr, nullptr);  // the fixture's sink is not for threads
    IKivXmlNode *pRoot = nullptr;
    ASSERT_EQ(doc->GetRootNode(&pRoot), S_OK);
    Node root(pRoot);
    const std::vector<std::string> texts{"zero", "one", "two"};
    constexpr int kObjects = 60;
    std::vector<Node> nodes(kObjects);
    std::vector<Attribute> attributes(kObjects);
    std::thread maker([&] {
        for (int i = 0; i < kObjects; ++i) {
            IKivXmlNode *child = nullptr;
            if (root->GetChildAt(i % 3, &child) != S_OK) return;
            nodes[i].reset(child);
            IKivXmlAttribute *id = nullptr;
            if (child->GetAttribute(u"id", &id) != S_OK) return;
            attributes[i].reset(id);
            if (i % 2 == 0) continue;
            // Every other pair is released here at once, so that the maker
            // keeps blocks for reuse as it goes.
            nodes[i].reset();
            attributes[i].reset();
        }
    });
    maker.join();
    std::vector<std::thread> releasers;
    for (int r = 0; r < 3; ++r) {
        releasers.emplace_back([&, r] {
            for (int i = r * 2; i < kObjects; i += 6) {
                EXPECT_EQ(Take(nodes[i]->GetText()), texts[i % 3]);
                EXPECT_EQ(attributes[i]->GetLongValue(), i % 3);
                nodes[i].reset();
                attributes[i].reset();
            }
        });
    }
    for (std::thread &releaser : releasers) releaser.join();
    IKivXmlNode *last = nullptr;
    ASSERT_EQ(root->GetChildAt(2, &last), S_OK);
    EXPECT_EQ(Take(Node(last)->GetText()), "two");
}

}  // namespace
}  // namespace storage_test
