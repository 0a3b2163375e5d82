#pragma once

#include "graph/data/GraphTypes.h"

#include <QPointer>
#include <QRect>
#include <QVariant>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>

class CDynamicArray;
class CTrumpetCurveSetting;
class IGraphPipeline;
class PropertyBag;
class QLabel;
class XGraphLegend;
class XGraphScaleX;
class XGraphScaleY;
class XGraphSettings;
namespace orvex {
class PlotControl;
}

// The graph panel: shows one waveform buffer either as a flow or pressure curve over time or as
// a trumpet curve, with a title, the plot, three legend keys and a channel label on a grey strip
// under the plot, an X and a Y scale bar and, for trumpet curves, the graph settings side panel
// (inside a details pane when the host control library offers one).
//
// The panel draws nothing itself: Initialize creates the pipeline that fits the graph type,
// binds it to the panel and hands it to the buffer, which from then on pushes its settings and
// samples into it. Places and sizes are worked out in twips.
class XGraph : public QWidget {
    Q_OBJECT
public:
    explicit XGraph(QWidget* parent = nullptr);
    ~XGraph() override;

    bool Border() const;
    void setBorder(bool border);
    QString Caption() const;
    void setCaption(const QString& caption);
    uint32_t BackColor() const { return m_backColor; }
    void setBackColor(uint32_t oleColor);

    // Binds a new pipeline for the graph type and attaches the buffer (may be none). Failures
    // reach the caller.
    void Initialize(EQuelo4GraphType egtGraphType, const std::shared_ptr<CDynamicArray>& cdaDataStream,
                    const QString& GraphTitle, int32_t lChannelNo = 0);
    QString SetChanSelected() { return QString(); }
    void SetSyncMaster(XGraph* xgrMaster) { m_master = xgrMaster; }
    XGraph* SyncMaster() const { return m_master; }
    bool HighLight() const;
    void setHighLight(bool on);
    QVariant loadcombo(const QVariant&, const QVariant&) { return QVariant(); }
    QVariant Visiblecombobox(bool) { return QVariant(); }
    void ChannelName(const QString& sChannelName);
    // Unticks legend key iIndex and handles it as a click on that key.
    void AnnotationRemove(int iIndex);

    // The panel side of the pipelines.
    orvex::PlotControl* Plot() const { return m_plot; }
    XGraphLegend* Legend(int i) const;
    XGraphScaleX* ScaleX() const { return m_scaleX; }
    XGraphScaleY* ScaleY() const { return m_scaleY; }
    void ShowLegend(int i, bool fVisible);
    bool LegendInUse(int i) const { return m_legendInUse[size_t(i)]; }
    // The keys that name the plotted series (0 the measured curve or the trumpet's maximum, 1 the
    // trumpet's minimum), set by Initialize; they stand before the marker keys on the strip.
    XGraphLegend* SeriesKey(int i) const { return m_seriesKeys[size_t(i)]; }
    bool SeriesInUse(int i) const { return m_seriesInUse[size_t(i)]; }
    // The room the title has on its line, in twips from the panel's left edge (0: all of its
    // width); a longer title is read whole on a line of its own below that line, across the
    // panel (wrapped at its blanks where even that is too narrow), and the plot starts below it.
    void setTitleRoom(int twipsWidth);
    // The unit of a pressure graph's values (the configured pressure unit), for its value axis.
    void setPressureUnit(const QString& unit);
    QString PressureUnit() const { return m_pressureUnit; }

    void BindPipeline(const std::shared_ptr<IGraphPipeline>& pipeline);
    void DropPipeline();
    std::shared_ptr<IGraphPipeline> Pipeline() const { return m_pipeline; }
    std::shared_ptr<CDynamicArray> Buffer() const { return m_buffer; }
    EQuelo4GraphType GraphType() const { return m_graphType; }

    // Property bag of the containing window.
    void InitProperties();
    void ReadProperties(const PropertyBag& bag);
    void WriteProperties(PropertyBag& bag) const;

    // Children, for the containing page and for tests.
    QLabel* TitleLabel() const { return m_title; }
    QLabel* ChannelLabel() const { return m_channelLabel; }
    QWidget* Shadow() const { return m_shadow; }
    XGraphSettings* SettingsPanel() const { return m_settings; }
    QWidget* DetailsPane() const { return m_details; }

    // Lays the children out for the panel's size (also on every resize).
    void Layout();

signals:
    void MouseDown(int Button, int Shift, int x, int y);
    void Change();
    void PropertyChanged(const QString& name);

private slots:
    // Events of the details pane, by name.
    void onDetailsEvent(const QString& name);

protected:
    // The design of a panel: its size and colours and the first places of its children (twips).
    struct Design {
        QSize size;
        QRect title;
        QRect plot;
        std::array<QRect, 3> legends;
        QRect channelLabel;
        QRect shadow;
        QRect scaleX;
        QRect scaleY;
        QRect settings;
        bool channelLabelShown;
        bool forwardMouseDown;
    };
    XGraph(QWidget* parent, const Design& design);
    // The graph panel's own design, which the channel panel's is drawn from.
    static Design graphDesign();

    void resizeEvent(QResizeEvent* event) override;
    void ArrangeLegendBar();

private:
    void SetupPlot();
    void createDetailsPane();
    void ShowSettingsPane();
    void ShowControls(bool fShow);
    void onScaleAction(bool xAxis, int action);
    void onLegendClick(int index);
    void onXAxisChanged();
    void onYAxisChanged();
    void onRefreshObsWnd(const std::shared_ptr<CTrumpetCurveSetting>& cts);
    bool detailsExpanded() const;
    void applyColors();

    Design m_design;
    QLabel* m_title;
    orvex::PlotControl* m_plot;
    std::array<XGraphLegend*, 3> m_legends{};
    std::array<bool, 3> m_legendInUse{{true, true, true}};
    std::array<XGraphLegend*, 2> m_seriesKeys{};
    std::array<bool, 2> m_seriesInUse{};
    QString m_pressureUnit = QStringLiteral("mmHg");
    QString m_graphTitle;
    QString m_caption;
    int m_titleRoom = 0;
    // The title stands on its own line below the one it shares with the container's controls.
    bool m_titleBelow = false;
    void setTitleText(const QString& text);
    void showTitle();
    void showSeries(int i, const QString& caption);
    void nameSeriesAndUnit();
    QLabel* m_channelLabel;
    QWidget* m_shadow;
    XGraphScaleX* m_scaleX;
    XGraphScaleY* m_scaleY;
    XGraphSettings* m_settings;
    QWidget* m_details = nullptr;

    EQuelo4GraphType m_graphType = egtFlowTime;
    std::shared_ptr<IGraphPipeline> m_pipeline;
    std::shared_ptr<CDynamicArray> m_buffer;
    QList<QMetaObject::Connection> m_plotEvents;
    QPointer<XGraph> m_master;
    uint32_t m_backColor = 0x00F7DFD6;
    uint32_t m_titleColor = 0x80000008;
    bool m_laying = false;
};
