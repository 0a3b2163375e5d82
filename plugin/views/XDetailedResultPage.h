#pragma once

#include "graph/data/GraphTypes.h"
#include "host/ICustomControl.h"

#include <QByteArray>
#include <QMetaObject>
#include <QString>
#include <QVariantList>
#include <QWidget>
#include <cstdint>
#include <memory>

class CDynamicArray;
class QFrame;
class QTextEdit;
class XGraph;

namespace orvex {
class CheckList;
class ICallBack;
class IResultData;
class IStandard;
class ListRow;
} // namespace orvex

namespace OrvexQuelo4 {

class ResultFrame;

// The detailed result page of a stored result, made by ProgID inside the result's dialog
// wrapper: a check list of the graphs each channel offers and of the comment (lvwMenu), the
// chosen graph (xgrGraph) or the comment (txtComment) beside it, and a divider line (lnDiv).
// A tick decides whether a curve goes into the printed report, or whether the result gives out
// its comment; the host hears of a change through its callback object ("Change") and its choice
// of standard ("StandardSelectionChange") becomes the limit band of the result's waveforms.
//
// This class is the flow member's behaviour (instant flow, average flow, trumpet curve per
// channel); the other members override the four procedures in which they differ.
//
// Only the user's ticks reach lvwMenu_ItemCheck: the list raises no check event for a tick or a
// Tag the page sets itself, so filling the page never clears a report flag nor sends "Change".
class XDetailedResultPage : public QWidget, public orvex::ICustomControl {
    Q_OBJECT
public:
    // Design size of the page, twips.
    static constexpr int kWidthTwips = 9435;
    static constexpr int kHeightTwips = 4140;
    static constexpr uint32_t kGraphBackColor = 16244694;

    ~XDetailedResultPage() override;

    // ICustomControl
    std::shared_ptr<orvex::ICallBack> CallBack() const override { return m_callBack; }
    void SetCallBack(const std::shared_ptr<orvex::ICallBack>& icb) override;
    QWidget* hWnd() const override { return const_cast<XDetailedResultPage*>(this); }
    bool Visible() const override { return !isHidden(); }
    void SetVisible(bool fVisible) override { setVisible(fVisible); }
    bool Locked() const override { return false; }
    void SetLocked(bool fLock) override { (void)fLock; }
    void Initialize(const orvex::HostObjectPtr& vInData) override;
    void Refresh() override { update(); }
    void SetFocus() override;

    // The controls, for the wrapper's layout and for tests.
    orvex::CheckList* lvwMenu() const { return m_menu; }
    QTextEdit* txtComment() const { return m_comment; }
    XGraph* xgrGraph() const { return m_graph; }
    QFrame* lnDiv() const { return m_divider; }
    // The divider's ends, twips.
    QLine dividerTwips() const { return m_dividerLine; }
    // The page's background colour (OLE value).
    uint32_t backColor() const { return m_backColor; }
    // The control in front of the display area: the graph panel or the comment box.
    QWidget* frontControl() const;
    bool busy() const { return m_busy; }

protected:
    XDetailedResultPage(QWidget* parent, const char* className);

    QByteArray where(const char* procedure) const;

    // The member's procedures; the flow page's here.
    virtual void initializePage(const orvex::HostObjectPtr& vInData);
    virtual void lvwMenu_ItemClick(orvex::ListRow* item);
    virtual void lvwMenu_ItemCheck(orvex::ListRow* item);
    virtual void mccbCallback_ReceivedEvent(const QString& sEventName, const QVariantList& vEventData);
    // The pressure-graph pages (occlusion, dual flow, PCA) answer a standard change the same way:
    // every channel's waveform takes the peak limits of the newly chosen standard.
    void updatePeakLimitsOnStandardChange(const QString& sEventName, const QVariantList& vEventData);
    // The result a member takes from what the host hands in (none for another kind).
    virtual std::shared_ptr<ResultFrame> resultOf(const orvex::HostObjectPtr& vInData) const;

    void xgrGraph_Change();
    void SendCallbackEvent(const QString& sEventName);

    // Shared steps of the members.
    // The result held; raises "object required" when there is none, so a step that needs it
    // fails and is traced.
    ResultFrame& result() const;
    // The channel's waveform (the store's WaveData, or AVGWaveData) through the result's exact
    // look-up; none for a channel without a store (there is never a store 0).
    std::shared_ptr<CDynamicArray> waveOf(int32_t channel, bool average) const;
    // The description of the first measurement of the channel's store: its display name.
    QString headerNameOf(int32_t channel) const;
    // The number the result gives the store's own key: the channel itself.
    int32_t listNumberOf(int32_t channel) const;
    // The comment box's text, lock and colour from the result's comment.
    void fillComment(const orvex::HostObjectPtr& vInData);
    // A graph entry at the end of the list, ticked as given, selected; its Tag is the caller's.
    orvex::ListRow* addEntry(const QString& key, const QString& text, bool ticked);
    // The comment entry when the result gives out a comment, else the comment box hidden.
    void addCommentEntry(const orvex::HostObjectPtr& vInData);
    // Steps after the channels: list shown or hidden, graph in front when channel 1 has a
    // waveform, first entry selected, busy flag cleared, the closing click.
    void finishInitialize();
    void showGraph(EQuelo4GraphType type, const std::shared_ptr<CDynamicArray>& wave, const QString& title);
    void showComment();
    // The standard of a "StandardSelectionChange": none when the data name none of the test's.
    std::shared_ptr<orvex::IStandard> standardOf(const QVariantList& vEventData, bool& hasElement) const;
    void setBackColor(uint32_t ole);
    static QString translated(const char* resource);

    void resizeEvent(QResizeEvent* event) override;

    const char* m_className;
    orvex::CheckList* m_menu;
    QTextEdit* m_comment;
    XGraph* m_graph;
    QFrame* m_divider;
    QLine m_dividerLine;
    std::shared_ptr<orvex::ICallBack> m_callBack;
    QMetaObject::Connection m_callBackConnection;
    bool m_busy = false;
    std::shared_ptr<ResultFrame> m_result;
    uint32_t m_backColor;
};

} // namespace OrvexQuelo4
