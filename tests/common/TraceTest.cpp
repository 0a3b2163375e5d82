/*
 * Runs the tracing functions against a listener in the same process and checks the bytes that
 * arrive, the time a call takes when nobody listens, and the text a guard traces when its body
 * throws. A test that expects lines must call listen() before its first trace, because that first
 * call settles whether a viewer is found.
 */
#include "QtAppEnvironment.h"

#include "common/Guard.h"
#include "common/Trace.h"
#include "platform/automation/RuntimeError.h"
#include "platform/trace/TraceTransport.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

using namespace orvex;

namespace {


// Each test gets its own runtime folder, so a viewer of the person running the tests is never
// disturbed and never answers.
class TraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
        // The reset follows the change of folder, so that the next trace call searches the new
        // folder and keeps no earlier result.
        mTrace::resetForTest();
    }
    void TearDown() override {
        viewer.close();
        mTrace::resetForTest();
    }
    // The result of receive is ignored; a line that does not come in time shows as an empty array.
    QByteArray nextLine(int timeoutMs = 2000) {
        QByteArray line;
        viewer.receive(line, timeoutMs);
        return line;
    }
    QTemporaryDir dir;
    TraceListener viewer;
};

} // namespace

TEST_F(TraceTest, LineIsEveryValueFollowedByATab) {
    ASSERT_TRUE(viewer.listen());
    mTrace::Trace("abc");
    EXPECT_EQ(nextLine(), QByteArray("\x61\x62\x63\x09"));
    mTrace::Trace({Variant("a"), Variant(12.5), Variant(3)});
    EXPECT_EQ(nextLine(), QByteArray("a\t12.5\t3\t"));
    mTrace::Trace(QString());
    EXPECT_EQ(nextLine(), QByteArray("\t"));
    // The viewer gets the Windows-1252 bytes.
    mTrace::Trace(QString::fromUtf8("\u00e4 \u20ac \u4e2d"));
    // The euro sign is the single byte 80 in Windows-1252; the Chinese character has no place
    // there and becomes a question mark.
    EXPECT_EQ(nextLine(), QByteArray("\xe4 \x80 ?\t"));
}

TEST_F(TraceTest, WithoutAViewerNothingWaitsAndALaterViewerHearsNothing) {
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 100; ++i)
        mTrace::Trace("nobody listens");
    EXPECT_LT(t.elapsed(), 1000);
    EXPECT_FALSE(mTrace::DoTrace());

    // The search was made once, at the first call: a viewer that starts now is never found.
    ASSERT_TRUE(viewer.listen());
    mTrace::Trace("too late");
    // This wait runs to its end when the test passes, hence the shorter timeout.
    EXPECT_TRUE(nextLine(300).isEmpty());
}

TEST_F(TraceTest, AViewerThatClosedLosesLinesWithoutHarm) {
    ASSERT_TRUE(viewer.listen());
    mTrace::Trace("first");
    EXPECT_EQ(nextLine(), QByteArray("first\t"));
    viewer.close();
    QElapsedTimer t;
    t.start();
    mTrace::Trace("lost");
    EXPECT_LT(t.elapsed(), 1000);
    // Losing the viewer does not turn tracing off again.
    EXPECT_TRUE(mTrace::DoTrace());
}

TEST_F(TraceTest, GuardTracesTheThrowersLineAndReturnsTheDefault) {
    ASSERT_TRUE(viewer.listen());
    unsigned line = 0;
    const int result = guarded(
        "OrvexQuelo4vti.CQuelo4VTI.StartTest",
        [&]() -> int {
            // Must stay directly above the raise, whose line number is worked out here.
            line = __LINE__ + 1;
            raise(err::SubscriptOutOfRange);
        },
        -7);
    EXPECT_EQ(result, -7);
    EXPECT_EQ(nextLine(), QStringLiteral("Subscript out of range\r\nin OrvexQuelo4vti.CQuelo4VTI.StartTest at line %1\t")
                              .arg(line)
                              .toLatin1());

    // A step that fails lets the procedure go on.
    int after = 0;
    guarded("OrvexQueloLink.GGlobals.QueloChannel", [&] {
        step("OrvexQueloLink.GGlobals.QueloChannel", [] { throw std::runtime_error("boom"); });
        after = 1;
    });
    EXPECT_EQ(after, 1);
    EXPECT_TRUE(nextLine().startsWith("boom\r\nin OrvexQueloLink.GGlobals.QueloChannel at line "));
}
