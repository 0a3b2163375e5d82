#pragma once

#include "host/TgPage.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>

class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;
class QShortcut;

namespace orvex {

class ITestElement;
class ITestSetup;

// The host's test guide content pane: a row of page buttons over a page area that shows one
// control at a time.
//
// Pages are numbered from 0. The pane's own pages: 0 the live page, 1 the result page, 2 the help
// page (each has a button while a control is set for it); 3 is kept for the host's test
// information page, which this pane does not have. Pages added with AddPage follow from 4 in the
// order added.
//
// Choosing a page (its button, Ctrl+PgDn/Ctrl+PgUp in the attached window, or selectPage) raises
// RequestPage(index, page) with the control the pane has for it (the own page's control, the
// added page's control, or none); the handler may put another control there, and the pane shows
// what comes back (nothing for none). A control shown is moved into the page area and fills it.
// After every layout of the page area and every page change the pane raises PaneNotify with the
// page area's left, top, width and height in twips.
class XTgContentPane : public QWidget {
    Q_OBJECT
public:
    static constexpr int LivePageIndex = 0;
    static constexpr int ResultPageIndex = 1;
    static constexpr int HelpPageIndex = 2;
    static constexpr int FirstAddedPage = 4;
    // Height of the page button row, in twips.
    static constexpr int kButtonRowHeight = 540;

    explicit XTgContentPane(QWidget* parent = nullptr);
    ~XTgContentPane() override;

    // Test and setup of the pages, held weakly (the test element owns the window).
    void AttachTest(const std::shared_ptr<ITestElement>& test, const std::shared_ptr<ITestSetup>& setup);

    QWidget* LivePage() const { return m_own[LivePageIndex]; }
    void setLivePage(QWidget* control) { setOwnPage(LivePageIndex, control); }
    QWidget* ResultPage() const { return m_own[ResultPageIndex]; }
    void setResultPage(QWidget* control) { setOwnPage(ResultPageIndex, control); }
    QWidget* HelpPage() const { return m_own[HelpPageIndex]; }
    void setHelpPage(QWidget* control) { setOwnPage(HelpPageIndex, control); }

    // Adds a page button with the descriptor's settings, taken now; returns the page's index.
    // Without a control the page's control comes from RequestPage alone.
    int AddPage(const TgPage& page, QWidget* control = nullptr);
    int addedPages() const { return static_cast<int>(m_added.size()); }

    // Page keys work in the window, and the first page with a button is chosen.
    void AttachWindow(QWidget* window);
    void DetachWindow(QWidget* window);
    // Lets go of the test, the window, the pages and the shown control; the pane is empty.
    void Terminate();

    // As a click on the page's button; an index without a button does nothing.
    void selectPage(int index);
    int currentPage() const { return m_current; }
    QWidget* shownControl() const { return m_shown; }
    // The button of a page, or null.
    QAbstractButton* pageButton(int index) const;
    // The page area in twips, within the pane.
    QRect pageArea() const;

signals:
    void RequestPage(int index, QWidget*& page);
    void PaneNotify(int left, int top, int width, int height);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct AddedPage {
        QAbstractButton* button;
        QPointer<QWidget> control;
    };
    void setOwnPage(int index, QWidget* control);
    void showControl(QWidget* control);
    void layoutArea();
    void step(int direction);
    QList<int> pagesWithButtons() const;

    QWidget* m_buttonRow;
    QHBoxLayout* m_buttonLayout;
    QWidget* m_area;
    QButtonGroup* m_group;
    QAbstractButton* m_ownButtons[3];
    QPointer<QWidget> m_own[3];
    QList<AddedPage> m_added;
    QPointer<QWidget> m_shown;
    QPointer<QWidget> m_window;
    QList<QShortcut*> m_keys;
    std::weak_ptr<ITestElement> m_test;
    std::weak_ptr<ITestSetup> m_setup;
    int m_current = -1;
};

} // namespace orvex
