#pragma once

#include "graph/data/GraphTypes.h"
#include "host/ICustomControl.h"
#include "platform/automation/ClassFactory.h"

#include <QByteArray>
#include <QMetaObject>
#include <QString>
#include <QVariantList>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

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
// The four members (flow, occlusion, dual flow, PCA) share every procedure here; a member names
// the graph entries it gives each channel and overrides the few steps in which it differs.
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
    // The report flag an entry's tick sets on its waveform.
    enum class ReportFlag { FlowCurve, TrumpetCurve };
    // One graph entry of a channel: the key prefix ("flc1", "trc1"), the waveform it shows (the
    // store's WaveData, or AVGWaveData), the report flag of its tick, its text (which is also the
    // title of a flow graph drawn while the page fills itself), and what a click on it draws.
    struct GraphEntry {
        const char* prefix;
        bool average;
        ReportFlag flag;
        const char* title;
        EQuelo4GraphType clickType;
        const char* clickTitle;
    };
    // A channel's waveforms; the average one is looked up only by a member with an entry for it.
    struct Waves {
        std::shared_ptr<CDynamicArray> instant;
        std::shared_ptr<CDynamicArray> average;
        const std::shared_ptr<CDynamicArray>& of(const GraphEntry& entry) const {
            return entry.average ? average : instant;
        }
    };
    // How a member differs beyond its entries; or-ed.
    enum Quirk : unsigned {
        NoQuirk = 0,
        // The page does nothing without a result of its kind: it stays empty and busy, and its
        // clicks, ticks and events are ignored. Otherwise each step that needs the result fails
        // on its own.
        IdleWithoutResult = 1,
        // A click that meets the busy flag clears it (and does nothing else).
        ClickClearsBusy = 2,
    };

    // The result a member takes from what the host hands in (none for another kind).
    using ResultOf = std::shared_ptr<ResultFrame> (*)(const orvex::HostObjectPtr& vInData);
    template <class Result>
    static std::shared_ptr<ResultFrame> resultAs(const orvex::HostObjectPtr& vInData) {
        return std::dynamic_pointer_cast<Result>(vInData);
    }

    XDetailedResultPage(QWidget* parent, const char* className, ResultOf resultOf,
                        std::vector<GraphEntry> entries, unsigned quirks = NoQuirk);

    QByteArray where(const char* procedure) const;

    // The name before each entry's text: the description of the channel's first measurement.
    virtual QString channelName(int32_t channel) const { return headerNameOf(channel); }
    // Sets the graph up once the result is known, before the channels are listed.
    virtual void setUpGraph() {}
    // Clears the report flags of a channel whose tick does not count: no waveform behind the
    // entry, or the page busy. By default every entry's flag on its waveform.
    virtual void clearReportFlags(const Waves& waves);
    // Clears the report flags of a channel without samples, which has nothing to print. By
    // default as clearReportFlags.
    virtual void clearEmptyChannel(const Waves& waves) { clearReportFlags(waves); }

    // Shared steps the members use.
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
    static QString translated(const char* resource);

    void resizeEvent(QResizeEvent* event) override;

private:
    // The procedures.
    void initializePage(const orvex::HostObjectPtr& vInData);
    void lvwMenu_ItemClick(orvex::ListRow* item);
    void lvwMenu_ItemCheck(orvex::ListRow* item);
    void mccbCallback_ReceivedEvent(const QString& sEventName, const QVariantList& vEventData);
    void xgrGraph_Change();
    void SendCallbackEvent(const QString& sEventName);

    // Without a result, for a member that does nothing then.
    bool idle() const { return (m_quirks & IdleWithoutResult) && !m_result; }
    // Whether an entry shows the average waveform, so that it is looked up at all.
    bool showsAverage() const;
    // The channel's waveforms, each looked up in a step of its own.
    Waves wavesOf(int32_t channel, const char* w) const;
    // The entry whose prefix the key holds; none for the comment.
    const GraphEntry* entryOf(const QString& key) const;
    static bool reportFlag(const CDynamicArray& wave, ReportFlag flag);
    static void setReportFlag(CDynamicArray& wave, ReportFlag flag, bool value);
    // The entries of a channel with samples, ticked as their waveforms' report flags, the first
    // one selected. The leading flow graphs are drawn while the page fills itself, the first
    // entry's last, before the entries that follow them are added.
    void addChannelEntries(int32_t channel, const Waves& waves, const char* w);
    void drawFlowGraphs(const Waves& waves, size_t count, const char* w);
    // The comment box's text, lock and colour from the result's comment.
    void fillComment(const orvex::HostObjectPtr& vInData);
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

    const char* m_className;
    const ResultOf m_resultOf;
    const std::vector<GraphEntry> m_entries;
    const unsigned m_quirks;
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

// A member page registers itself by its ProgID, for the result's dialog wrapper to make it.
template <class Page> struct DetailedPageRegistration : orvex::ClassRegistration {
    explicit DetailedPageRegistration(const char* progId)
        : orvex::ClassRegistration(QString::fromLatin1(progId),
                                   orvex::ClassFactory::ControlCreator(
                                       [](QWidget* parent) -> QWidget* { return new Page(parent); })) {}
};

} // namespace OrvexQuelo4
