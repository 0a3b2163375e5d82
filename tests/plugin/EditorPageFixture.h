#pragma once

// What the editor page tests share: a private registry, a page made by its ProgID and bound to a
// configuration, shown offscreen and driven by clicks and keys, a recorder for the message boxes
// and a host callback that counts what the page sends.
#include "host/CallBack.h"
#include "platform/automation/ClassFactory.h"
#include "platform/grid/GridControl.h"
#include "platform/grid/Twips.h"
#include "platform/messagebox/MessageBoxRecorder.h"
#include "plugin/config/ConfigFrame.h"
#include "plugin/editors/EditorTextBox.h"
#include "plugin/editors/XConfigDualFlow.h"
#include "plugin/editors/XConfigFlow.h"
#include "plugin/editors/XConfigOcclusion.h"
#include "plugin/editors/XConfigPCA.h"
#include "plugin/editors/XTimeBoxTimeReached.h"
#include "tests/plugin/CleanStateTest.h"
#include "tests/support/Screenshot.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTest>
#include <memory>

namespace editortest {

inline void screenshot(QWidget* w, const QString& name) {
    orvex::test::screenshot(*w, "editors", name);
}

inline QStringList rowsOf(const OrvexQuelo4::ConfigFrame& cfg) {
    return OrvexQuelo4::ConfigFrame::textsOf(cfg.GridDetails());
}

// Pages measured at 15 twips a pixel.
class PageTest : public plugintest::CleanStateTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CleanStateTest::SetUp());
        orvex::twips::setPerPixelForTest(15);
    }
    void TearDown() override {
        delete m_page;
        m_page = nullptr;
        orvex::twips::setPerPixelForTest(0);
        CleanStateTest::TearDown();
    }

    static void setChannels(const orvex::Variant& value) { setSetting("Channels", value); }

    // The page of that ProgID, bound to the configuration and shown; none when not bound.
    template <class Page>
    Page* open(const char* progId, const std::shared_ptr<OrvexQuelo4::ConfigFrame>& cfg,
               bool withCallBack = true) {
        delete m_page;
        QWidget* w = orvex::ClassFactory::instance().createControl(QString::fromLatin1(progId), nullptr);
        m_page = w;
        auto* page = dynamic_cast<Page*>(w);
        EXPECT_NE(page, nullptr);
        if (!page) return nullptr;
        if (withCallBack) {
            callBack = std::make_shared<orvex::CallBack>();
            events.clear();
            QObject::connect(callBack.get(), &orvex::CallBack::EventSent,
                             [this](const QString& name, const QVariantList&) { events << name; });
            page->SetCallBack(callBack);
        }
        page->Initialize(cfg);
        page->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page));
        page->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(page));
        return page;
    }

    // A click on the cell, as the user makes it.
    static void clickCell(XConfigPage* page, int row, int col) {
        orvex::GridControl* g = page->vbalGridDetails();
        g->scrollToItem(g->item(row - 1, col - 1));
        const QRect r = g->visualItemRect(g->item(row - 1, col - 1));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, r.center());
    }
    static void requestEdit(XConfigPage* page, int row, int col, bool* cancelOut = nullptr) {
        bool cancel = false;
        page->vbalGridDetails_RequestEdit(row, col, 0, cancel);
        if (cancelOut) *cancelOut = cancel;
    }
    // Types into the number editor, replacing the selected text.
    static void type(XConfigPage* page, const QString& text) { QTest::keyClicks(page->numberEditor(), text); }
    static void enter(XConfigPage* page) { QTest::keyClick(page->numberEditor(), Qt::Key_Return); }
    static void chooseCount(XConfigPage* page, int count) {
        page->cmbChannel()->setFocus(Qt::OtherFocusReason); // the user's focus first clears the keep flag
        QApplication::processEvents();
        page->cmbChannel()->setCurrentIndex(page->cmbChannel()->findText(QString::number(count)));
    }
    int sent(const QString& name) const { return static_cast<int>(events.count(name)); }

    // A value typed into a cell of row 1, left with a click on column 1: the text the cell then
    // shows, and the one message box that rejected the value (none where message is empty).
    struct TypedCase {
        int col;
        const char* typed;
        const char* message;
        const char* cell;
    };
    template <size_t N> void expectTyped(XConfigPage* page, const TypedCase (&cases)[N]) {
        for (const TypedCase& c : cases) {
            SCOPED_TRACE(c.typed);
            boxes.clear();
            clickCell(page, 1, c.col);
            type(page, c.typed);
            clickCell(page, 1, 1);
            EXPECT_EQ(page->vbalGridDetails()->cellText(1, c.col), c.cell);
            EXPECT_EQ(boxes.requests().size(), *c.message ? 1 : 0);
            if (*c.message) {
                EXPECT_EQ(boxes.requests().value(0).text, c.message);
            }
        }
    }

    std::shared_ptr<orvex::CallBack> callBack;
    QStringList events;
    orvex::msgbox::MessageBoxRecorder boxes;

private:
    QWidget* m_page = nullptr;
};

} // namespace editortest
