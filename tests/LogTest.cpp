/*
 * Tests of the process-wide CKivLog and the helpers built on it. While a LogCapture is alive,
 * errors and traces are collected apart as UTF-8 text: entries read "> text" on entering a
 * function and "< result" on leaving it. With no capture, errors go to standard error one per line
 * and traces vanish. Fail logs a message and hands back its code. Trace objects log only in
 * editions where edition::kTracesOperations is set, so those tests check both outcomes.
 */
#include "OrvaneTest.h"
#include "support/CKivLog.h"
#include "support/Trace.h"

namespace {

using ::testing::ElementsAre;

TEST(Log, SinkReceivesKindsAndFormattedText) {
    LogCapture log;
    CKivLog *p = CKivLog::GetInstance();
    // The format is printf-style, with %s taking a UTF-16 string; the é must reach the sink
    // re-encoded as UTF-8.
    p->AddError(u"CKivXml::X(...) Node %s Not found %d", u"/a\u00e9", 7);
    p->EnterFunction(u"CKivXmlNode::GetChildAt(LONG lIndex=%d,IKivXmlNode **ppNode)", -1);
    // ExitFunction returns the code it is given, so a caller can log and return in one expression.
    // The code is printed as a signed decimal, which is why E_INVALIDARG shows up below as a
    // negative number.
    EXPECT_EQ(p->ExitFunction(static_cast<int>(E_INVALIDARG)), static_cast<int>(E_INVALIDARG));
    // INT32_MIN checks that the most negative code prints whole, with no overflow in the
    // conversion.
    p->ExitFunction(INT32_MIN);
    p->ExitFunction(0);
    // With no argument, the exit entry is "< " followed by nothing.
    p->ExitFunction();
    // The string overload returns the text it was given, as well as logging it.
    EXPECT_STREQ(reinterpret_cast<const char *>(p->ExitFunction(u"fixed")), reinterpret_cast<const char *>(u"fixed"));
    EXPECT_THAT(log.errors(), ElementsAre("CKivXml::X(...) Node /a\u00e9 Not found 7"));
    EXPECT_THAT(log.traces(), ElementsAre("> CKivXmlNode::GetChildAt(LONG lIndex=-1,IKivXmlNode **ppNode)",
                                          "< -2147024809", "< -2147483648", "< 0", "< ", "< fixed"));
}

TEST(Log, FailLogsAndReturnsTheCode) {
    LogCapture log;
    EXPECT_EQ(Fail(E_POINTER, u"CKivXml::GetNode(...) pstrNodePath=NULL"), E_POINTER);
    // "%%" is an escaped percent sign, so the logged message reads "100% sure" while %s still
    // expands.
    EXPECT_EQ(Fail(E_FAIL, u"100%% %s", u"sure"), E_FAIL);
    EXPECT_THAT(log.errors(), ElementsAre("CKivXml::GetNode(...) pstrNodePath=NULL", "100% sure"));
}

// Messages of every length come out whole, whether a directive made them
// or the format is the whole text: around every size at which the text
// may move to other storage, and far beyond.
TEST(Log, MessagesOfEveryLengthComeOutWhole) {
    // Each é takes two UTF-8 bytes, so n = 256 gives 512 bytes of output text and n = 100000 gives
    // 200000 bytes.
    for (size_t n : {0, 1, 200, 240, 250, 254, 255, 256, 257, 300, 511, 512, 513, 4096, 100000}) {
        const std::u16string value(n, u'\u00e9');
        // The format ends in "%%", so the path where the format is the whole text must still
        // collapse it to one "%", as the expected "...f%" shows.
        const std::u16string format = std::u16string(n, u'f') + u"%%";
        const std::string utf8 = U8(value.c_str());
        LogCapture log;
        CKivLog *p = CKivLog::GetInstance();
        p->AddError(u"a %s z", value.c_str());
        Fail(E_FAIL, u"%s%d", value.c_str(), -12);
        p->EnterFunction(u"[%s]", value.c_str());
        // Here the value itself is the format; it holds no '%', so it must come out exactly as
        // given.
        p->EnterFunction(value.c_str());
        p->EnterFunction(format.c_str());
        EXPECT_THAT(log.errors(), ElementsAre("a " + utf8 + " z", utf8 + "-12")) << n;
        EXPECT_THAT(log.traces(), ElementsAre("> [" + utf8 + "]", "> " + utf8, "> " + std::string(n, 'f') + "%"))
            << n;
    }
}

TEST(Log, DefaultWritesErrorsToStandardErrorAndDropsTraces) {
    ::testing::internal::CaptureStderr();
    // No LogCapture exists in this test, so the default sink is in use.
    CKivLog::GetInstance()->AddError(u"first %d", 1);
    CKivLog::GetInstance()->EnterFunction(u"trace");
    CKivLog::GetInstance()->ExitFunction(0);
    CKivLog::GetInstance()->AddError(u"second \u00e9");
    // Each error ends in a newline, and é arrives as its two UTF-8 bytes; the trace entries logged
    // in between add nothing.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "first 1\nsecond \xC3\xA9\n");
}

TEST(Log, TraceFollowsTheEdition) {
    LogCapture log;
    {
        // The entry line is logged when the Trace is constructed, and Exit both logs the code and
        // returns it for a return statement.
        Trace trace(u"CKivXml::SaveFile(LPCWSTR pstrXMLFile = %s)", u"a.xml");
        EXPECT_EQ(trace.Exit(E_HANDLE), E_HANDLE);
    }
    {
        Trace trace(u"CKivXml::SetCompression(BOOL bCompression)");
        trace.Exit();
    }
    // The expected traces depend on the edition, so both branches are asserted and the test passes
    // in every edition.
    if (edition::kTracesOperations) {
        EXPECT_THAT(log.traces(), ElementsAre("> CKivXml::SaveFile(LPCWSTR pstrXMLFile = a.xml)", "< -2147024890",
                                              "> CKivXml::SetCompression(BOOL bCompression)", "< "));
    } else {
        EXPECT_THAT(log.traces(), ::testing::IsEmpty());
    }
}

// The traces of one operation give their own text on every call, with and
// without arguments, whatever was traced before.
TEST(Log, RepeatedTracesGiveTheirTextEveryTime) {
    LogCapture log;
    std::vector<std::string> expected;
    for (int i = 0; i < 3; ++i) {
        // All four Trace objects are destroyed at the end of each pass without Exit, and only
        // their entry lines are expected, so destruction alone adds no line.
        Trace plain(u"CKivXmlNode::GetText(void)");
        Trace percent(u"Fixed 100%% (void)");
        Trace numbered(u"CKivXmlNode::GetChildAt(LONG lIndex=%d,IKivXmlNode **ppNode)", i);
        // A null argument for %s is written as "(null)", as the expected text for passes 0 and 2
        // shows.
        Trace named(u"CKivXmlNode::GetAttribute(LPCTSTR pstrName=%s,IKivXmlAttribute **ppAttribute)",
                    i == 1 ? u"\u00e9" : nullptr);
        expected.insert(expected.end(),
                        {"> CKivXmlNode::GetText(void)", "> Fixed 100% (void)",
                         "> CKivXmlNode::GetChildAt(LONG lIndex=" + std::to_string(i) + ",IKivXmlNode **ppNode)",
                         std::string("> CKivXmlNode::GetAttribute(LPCTSTR pstrName=") +
                             (i == 1 ? "\u00e9" : "(null)") + ",IKivXmlAttribute **ppAttribute)"});
    }
    if (edition::kTracesOperations) {
        EXPECT_EQ(log.traces(), expected);
    } else {
        EXPECT_THAT(log.traces(), ::testing::IsEmpty());
    }
}

}  // namespace
