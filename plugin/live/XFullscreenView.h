#pragma once

#include "graph/data/GraphTypes.h"
#include "plugin/interfaces/IFullscreenView.h"
#include "plugin/live/ResultSlots.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>

class QComboBox;
class QPushButton;
class XGraphChannel;

namespace OrvexQuelo4 {

class IGuideResult;
class XDetailedAllResults;

// The four-pane full-screen view: each quarter of the screen (pane 0 top left, 1 top right,
// 2 bottom left, 3 bottom right) shows one channel of the running test as a flow, pressure or
// trumpet-curve graph, or the detailed grid of up to three channels. The exit button keeps the
// four panes' choices ("channel index|graph-type index") for the next opening within the same
// window; Esc and "x" leave without keeping anything.
//
// Places are twips. Every handler traps its own errors; DisableTimer does not.
class XFullscreenView : public IFullscreenView {
    Q_OBJECT
public:
    // One entry of a test type's graph-type list and how it binds a pane's graph.
    struct GraphRow {
        const char* entry; // list text (translated when shown)
        EQuelo4GraphType type;
        bool average; // the channel's averaged waveform instead of the instantaneous one
        const char* title;
    };
    static constexpr int kPanes = 4;
    static constexpr int kListWidth = 2055;
    static constexpr int kListHeight = 315;

    explicit XFullscreenView(QWidget* parent = nullptr);
    ~XFullscreenView() override;

    // IFullscreenView. frmOwner, fShowLiveData and mGraphTypes are not used: the view builds its
    // own graph-type list from the test type.
    void Initialize(const std::shared_ptr<orvex::ITestElement>& iteOwner, FTestGuide* frmOwner,
                    bool fShowLiveData, const TextCollectionPtr& mComboCollection,
                    const TextCollectionPtr& mGraphTypes) override;
    void DisableTimer() override;

    // The graph-type rows of a test type, in list order; empty for another type.
    static const std::vector<GraphRow>& graphRows(long testId);
    // The grid's place (twips) when pane i shows "Detailed view" in a view of inner width w and
    // height h: the pane below its lists.
    static QRect gridPlace(int pane, int w, int h);

    // Handlers, as the controls run them.
    void paneChoice(int pane);
    void CmdExit1_Click();
    void XGraphChannel_GotFocus(int pane);

    // Controls, by their design names.
    QComboBox* cmbChannels(int i) const { return m_channels.at(static_cast<size_t>(i)); }
    QComboBox* cmbGraphType(int i) const { return m_graphTypes.at(static_cast<size_t>(i)); }
    XGraphChannel* xGraphChannel(int i) const { return m_graphs.at(static_cast<size_t>(i)); }
    XDetailedAllResults* xDetailedAllResults(int i) const { return m_grids.at(static_cast<size_t>(i)); }
    QPushButton* CmdExit1() const { return m_exit; }
    // The remembered choices, keyed "0" to "3"; none before the first Initialize.
    const TextCollectionPtr& mcolPaneSelections() const { return m_paneSelections; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UserControl_Resize();
    void UserControl_KeyPress(int keyAscii);
    void chooseByCode(QComboBox* list, int index, int pane);
    void bindGraph(int pane, const GraphRow& row, long channel);

    std::array<QComboBox*, kPanes> m_channels{};
    std::array<QComboBox*, kPanes> m_graphTypes{};
    std::array<XGraphChannel*, kPanes> m_graphs{};
    std::array<XDetailedAllResults*, kPanes> m_grids{};
    QPushButton* m_exit;

    std::shared_ptr<orvex::ITestElement> mTestElement;
    ResultSlots<IGuideResult> m_results;
    TextCollectionPtr m_paneSelections;
    // The key press in hand: a key that a child passes up reaches the filter again.
    const QEvent* m_keySeen = nullptr;
};

} // namespace OrvexQuelo4
