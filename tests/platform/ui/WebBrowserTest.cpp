/*
 * Drives the help browser control over two small pages written to a temporary folder for each
 * test. The tests load pages by path, check that a refused target leaves the current page showing,
 * and follow links from a loaded page. The last test needs no page: it creates the control through
 * the class factory.
 */
#include "platform/browser/WebBrowser.h"
#include "platform/automation/ClassFactory.h"
#include "platform/automation/RuntimeError.h"
#include "tests/platform/RuntimeErrorOf.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orvex;

namespace {

class Browser : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        write("FlowHelp.htm", "<html><body><h1>Flow test</h1><a href=\"More.htm\">more</a></body></html>");
        write("More.htm", "<html><body><p>Second page</p></body></html>");
    }
    void write(const QString& name, const QByteArray& html) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file closes as it goes out of scope, so the page is completely written before a test
        // navigates to it.
        file.write(html);
    }

    QTemporaryDir dir;
    WebBrowser browser;
};

TEST_F(Browser, NavigateShowsALocalFileGivenWithEitherSeparator) {
    browser.Navigate(dir.filePath("FlowHelp.htm"));
    EXPECT_TRUE(browser.toPlainText().contains("Flow test"));
    EXPECT_EQ(browser.LocationURL(), QUrl::fromLocalFile(dir.filePath("FlowHelp.htm")).toString());

    // The same kind of path with backslashes must load too, and the changed text shows that the
    // second page replaced the first.
    QString windowsStyle = dir.filePath("More.htm");
    windowsStyle.replace('/', '\\');
    browser.Navigate(windowsStyle);
    EXPECT_TRUE(browser.toPlainText().contains("Second page"));
}

TEST_F(Browser, AMissingFileFailsAsFileNotFoundAndKeepsThePage) {
    browser.Navigate(dir.filePath("FlowHelp.htm"));
    EXPECT_EQ(runtimeErrorOf([&] { browser.Navigate(dir.filePath("OcclHelp.htm")); }), err::FileNotFound);
    // An empty path and a folder give the same error as a missing file.
    EXPECT_EQ(runtimeErrorOf([&] { browser.Navigate(""); }), err::FileNotFound);
    EXPECT_EQ(runtimeErrorOf([&] { browser.Navigate(dir.path()); }), err::FileNotFound); // a folder
    EXPECT_TRUE(browser.toPlainText().contains("Flow test"));
}

TEST_F(Browser, LocalLinksAreFollowedAndWebLinksAreNot) {
    browser.Navigate(dir.filePath("FlowHelp.htm"));
    // A relative link is resolved against the page on show, so Navigate has to come first.
    browser.setSource(QUrl("More.htm"));
    EXPECT_TRUE(browser.toPlainText().contains("Second page"));
    browser.setSource(QUrl("http://example.com/help.htm"));
    EXPECT_TRUE(browser.toPlainText().contains("Second page"));
}

TEST(BrowserRegistration, TheHelpPageCreatesItByItsProgId) {
    WebBrowser::registerClass();
    WebBrowser::registerClass(); // twice is harmless
    QWidget parent;
    QWidget* control = ClassFactory::instance().createControl(WebBrowser::kProgId, &parent);
    EXPECT_NE(qobject_cast<WebBrowser*>(control), nullptr);
    // The parent owns the control and deletes it at the end of the test.
    EXPECT_EQ(control->parent(), &parent);
}

} // namespace
