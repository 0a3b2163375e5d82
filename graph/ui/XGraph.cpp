/*
 * Joins a plot, scale bars, legend keys and settings panels into one graph panel and links it to a
 * data buffer through a pipeline. Initialize drops the old pipeline, binds a new one to the plot
 * and then attaches it to the buffer, so the pipeline knows its panel before data arrives. Clicks
 * and axis changes pass through the handlers to the pipeline, which applies them to its graph.
 * Layout places the parts in twips from the panel's size, while in-use flags remember which keys
 * belong on the bar when a low panel hides them.
 */
#include "graph/ui/XGraph.h"

#include "graph/data/CDynamicArray.h"
#include "graph/data/IGraphPipeline.h"
#include "graph/data/MUtils.h"
#include "graph/ui/CPipelineFlow.h"
#include "graph/ui/CPipelineTrumpet.h"
#include "graph/ui/PropertyBag.h"
#include "graph/ui/SkipStep.h"
#include "graph/ui/XGraphLegend.h"
#include "graph/ui/XGraphScaleX.h"
#include "graph/ui/XGraphScaleY.h"
#include "graph/ui/XGraphSettings.h"
#include "host/DetailsPane.h"
#include "platform/automation/ClassFactory.h"
#include "platform/automation/Runtime.h"
#include "platform/automation/RuntimeError.h"
#include "platform/color/OleColor.h"
#include "platform/grid/Twips.h"
#include "platform/plot/PlotControl.h"
#include "platform/grid/DesignFont.h"

#include <algorithm>

#include <QCheckBox>
#include <QLabel>

namespace twips = orvex::twips;

using MUtils::translated;
using orvex::rt::toLong;

// The starting arrangement in twips. Layout later works out the places of the plot, the grey strip
// and the scale bars again from the panel's actual size.
XGraph::Design XGraph::graphDesign() {
    Design d;
    d.size = QSize(11880, 5325);
    d.title = QRect(0, 0, 8055, 375);
    d.plot = QRect(30, 480, 11850, 4455);
    d.legends = {QRect(840, 4920, 2625, 255), QRect(2400, 4920, 1935, 255), QRect(3840, 4920, 3810, 255)};
    d.channelLabel = QRect(6615, 4920, 105, 195);
    d.shadow = QRect(0, 4920, 11850, 375);
    d.scaleX = QRect(10320, 4920, 1230, 300);
    d.scaleY = QRect(60, 375, 300, 1230);
    d.settings = QRect(7200, 360, 2415, 3015);
    d.channelLabelShown = true;
    d.forwardMouseDown = true;
    return d;
}

XGraph::XGraph(QWidget* parent) : XGraph(parent, graphDesign()) {}

// The child widgets get this panel as their parent, so Qt deletes them with it and the destructor
// has none to free.
XGraph::XGraph(QWidget* parent, const Design& design)
    : QWidget(parent), m_design(design), m_title(new QLabel(this)), m_plot(new orvex::PlotControl(this)),
      m_channelLabel(new QLabel(this)), m_shadow(new QWidget(this)), m_scaleX(new XGraphScaleX(this)),
      m_scaleY(new XGraphScaleY(this)), m_settings(new XGraphSettings(this)) {
    setFont(orvex::designfont::standard()); // the forms' font, inherited by every control on it
    setAttribute(Qt::WA_StyledBackground, true);
    setAutoFillBackground(true);
    // Takes just the size from the design; the position stays where the panel already stands.
    twips::placeAndNotify(this, QRect(twips::geometryOf(this).topLeft(), design.size));

    const QFont titleFont = orvex::designfont::font(QStringLiteral("Arial Black"), 14.25, true);
    m_title->setFont(titleFont);
    setTitleText(QStringLiteral("(rt)"));
    twips::placeAndNotify(m_title, design.title);
    twips::placeAndNotify(m_plot, design.plot);

    m_shadow->setAutoFillBackground(true);
    QPalette shadowPalette = m_shadow->palette();
    shadowPalette.setColor(QPalette::Window, orvex::ole::toColor(0x808080));
    m_shadow->setPalette(shadowPalette);
    twips::placeAndNotify(m_shadow, design.shadow);

    // The legend keys as designed: hidden, in use, grey, with their captions translated.
    static const char* const captions[3] = {"20552::Set flow rate", "Limits",
                                            "20572::Overall percentage error"};
    for (int i = 0; i < 3; ++i) {
        auto* key = new XGraphLegend(this);
        // The bag plays the part of a saved design, so a key is set up by the same ReadProperties
        // route as one loaded by a container.
        PropertyBag designBag;
        designBag.WriteProperty(QStringLiteral("BackColor"), 0x808080u);
        designBag.WriteProperty(QStringLiteral("Caption"), translated(QString::fromLatin1(captions[i])));
        key->ReadProperties(designBag);
        const QRect& r = design.legends[size_t(i)];
        twips::placeAndNotify(key, r);
        key->hide();
        // The index is captured by value, so each key reports its own number; a reference would
        // outlive the loop counter.
        connect(key, &XGraphLegend::Click, this, [this, i] { onLegendClick(i); });
        m_legends[size_t(i)] = key;
    }

    // The keys of the plotted series: a caption and the curve's colour; nothing to tick.
    for (auto& key : m_seriesKeys) {
        key = new XGraphLegend(this);
        PropertyBag designBag;
        designBag.WriteProperty(QStringLiteral("BackColor"), 0x808080u);
        designBag.WriteProperty(QStringLiteral("ForeColor"), 0xFFFFFFu);
        key->ReadProperties(designBag);
        key->checkBox()->hide();
        key->hide();
    }

    const QFont labelFont = orvex::designfont::font(QStringLiteral("MS Sans Serif"), 8.25, true);
    m_channelLabel->setFont(labelFont);
    m_channelLabel->setAlignment(Qt::AlignCenter);
    QPalette labelPalette = m_channelLabel->palette();
    labelPalette.setColor(QPalette::WindowText, orvex::ole::toColor(0x0080FF80));
    m_channelLabel->setPalette(labelPalette);
    twips::placeAndNotify(m_channelLabel, design.channelLabel);
    m_channelLabel->hide();

    // The design gives the place of the two scale bars, while their width and height remain their
    // own.
    twips::placeAndNotify(m_scaleX,
                          QRect(design.scaleX.x(), design.scaleX.y(), twips::geometryOf(m_scaleX).width(),
                                twips::geometryOf(m_scaleX).height()));
    twips::placeAndNotify(m_scaleY,
                          QRect(design.scaleY.x(), design.scaleY.y(), twips::geometryOf(m_scaleY).width(),
                                twips::geometryOf(m_scaleY).height()));
    twips::placeAndNotify(m_settings, design.settings);
    m_settings->hide();

    connect(m_scaleX, &XGraphScaleBar::ScaleAction, this, [this](int a) { onScaleAction(true, a); });
    connect(m_scaleY, &XGraphScaleBar::ScaleAction, this, [this](int a) { onScaleAction(false, a); });
    connect(m_settings, &XGraphSettings::RefreshObsWnd, this, &XGraph::onRefreshObsWnd);
    // A design can leave this out, and mouse presses on the plot are then not passed on from here.
    if (design.forwardMouseDown) connect(m_plot, &orvex::PlotControl::MouseDown, this, &XGraph::MouseDown);

    // Creation stops at its first failing step; the panel then works without a details pane.
    skipStep([&] {
        SetupPlot();
        createDetailsPane();
    });
    // Stands outside the step above, so the colours are applied even when the plot's set-up
    // failed.
    applyColors();
}

XGraph::~XGraph() {
    // The buffer belongs to the plug-in and lives on: it must not keep pushing into a pipeline
    // whose plot is gone.
    skipStep([&] { DropPipeline(); });
}

void XGraph::SetupPlot() {
    static const char* const titles[2] = {"max", "min"};
    // The order matters: the trumpet pipeline draws the largest errors on channel 0 and the
    // smallest on channel 1. Both stay hidden until a pipeline shows them.
    for (int i = 0; i < 2; ++i) {
        orvex::PlotChannel& ch = m_plot->Channel(i);
        ch.setTitle(QString::fromLatin1(titles[i]));
        ch.setColor(0xFFFFFF);
        ch.setMarkers(false);
        ch.setVisible(false);
    }
    // Limit 0 the set-rate line, 1 the limit band, 2 the overall percentage error, 3 the set rate
    // before a change of rate (drawn like limit 0, over the first phase only).
    struct LimitDesign {
        uint32_t color;
        int style;
    };
    static constexpr LimitDesign limits[4] = {{0xFF0000, 1}, {0x0000C0, 3}, {0xFFFF00, 1}, {0xFF0000, 1}};
    // The table's order gives the limits their numbers, which pipelines address through constants
    // such as kErrorLine (2). A row inserted before the end would shift the ones after it.
    for (const LimitDesign& ld : limits) {
        orvex::PlotLimit& limit = m_plot->Limit(m_plot->AddLimit());
        limit.setColor(ld.color);
        limit.setStyle(ld.style);
        limit.setLineSettings(2, 1, 1);
        limit.setPosition1(0);
        limit.setPosition2(0);
        limit.setEdgeSettings(0, 0, 0);
        limit.setVisible(false);
    }
    m_plot->XAxis(0).setLabelStyle(4);
    m_plot->YAxis(0).setLabelStyle(0);
    // Each key repeats the colour of the limit with the same number; nothing else ties the two, so
    // change them together.
    m_legends[0]->setForeColor(0xFF0000);
    m_legends[1]->setForeColor(0x0000C0);
    m_legends[2]->setForeColor(0xFFFF00);
}

void XGraph::createDetailsPane() {
    const QString progId = QString::fromLatin1(orvex::DetailsPane::kProgId);
    // A missing class is an ordinary case: m_details stays null, and the settings panel then shows
    // without a pane around it.
    if (!orvex::ClassFactory::instance().hasControl(progId)) return;
    m_details = orvex::ClassFactory::instance().createControl(progId, this);
    if (!m_details) return;
    m_details->setObjectName(QStringLiteral("xpd"));
    m_details->hide();
    m_details->setProperty("Setting", 2);
    m_details->setProperty("Setting", 0);
    m_details->setProperty("Expanded", false);
    twips::placeAndNotify(m_details, QRect(9120, 960, 2535, 3255));
    // The pane goes above the plot and the settings panel above the pane, because Layout puts the
    // settings inside the pane's area.
    m_details->raise();
    m_settings->raise();
    // The pane's events arrive as the generic event of a control added at run time.
    if (m_details->metaObject()->indexOfSignal("ControlEvent(QString)") >= 0)
        connect(m_details, SIGNAL(ControlEvent(QString)), this, SLOT(onDetailsEvent(QString)));
}

bool XGraph::detailsExpanded() const {
    return m_details && m_details->property("Expanded").toBool();
}

bool XGraph::Border() const {
    // Asks for the title's own hidden flag, since isVisible would also be false while the panel
    // itself is not yet on screen.
    return !m_title->isHidden();
}

void XGraph::setBorder(bool border) {
    m_title->setVisible(border);
    // The title's strip is given to the plot or taken from it, so everything below has to be
    // placed again.
    skipStep([&] { Layout(); });
    emit PropertyChanged(QStringLiteral("Border"));
}

QString XGraph::Caption() const {
    return m_caption;
}

void XGraph::setCaption(const QString& caption) {
    // The notice to the container is what this adds to setTitleText; Initialize and ReadProperties
    // call that one directly and change the title without it.
    setTitleText(caption);
    emit PropertyChanged(QStringLiteral("Caption"));
}

void XGraph::setBackColor(uint32_t oleColor) {
    m_backColor = oleColor;
    applyColors();
    emit PropertyChanged(QStringLiteral("BackColor"));
}

bool XGraph::HighLight() const {
    // Derived from the back colour rather than stored, so setting that same colour through
    // setBackColor also reads as highlighted.
    return m_backColor == orvex::ole::SysActiveTitle;
}

void XGraph::setHighLight(bool on) {
    m_backColor = on ? orvex::ole::SysActiveTitle : orvex::ole::SysInactiveTitle;
    m_titleColor = on ? orvex::ole::SysTitleText : orvex::ole::SysInactiveTitleText;
    applyColors();
    update();
    emit PropertyChanged(QStringLiteral("HighLight"));
}

void XGraph::applyColors() {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, orvex::ole::toColor(m_backColor));
    setPalette(pal);
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, orvex::ole::toColor(m_titleColor));
    m_title->setPalette(titlePalette);
}

XGraphLegend* XGraph::Legend(int i) const {
    // ShowLegend and AnnotationRemove pass through this check, so they too accept just 0 to 2.
    if (i < 0 || i > 2) orvex::raise(orvex::err::SubscriptOutOfRange);
    return m_legends[size_t(i)];
}

void XGraph::ShowLegend(int i, bool fVisible) {
    XGraphLegend* key = Legend(i);
    key->setVisible(fVisible);
    // Recorded apart from the widget's visibility: ShowControls hides the keys in a low panel and
    // needs the flag to know which ones to bring back.
    m_legendInUse[size_t(i)] = fVisible;
}

void XGraph::setTitleText(const QString& text) {
    m_caption = text;
    showTitle();
}

void XGraph::setTitleRoom(int twipsWidth) {
    m_titleRoom = twipsWidth;
    showTitle();
}

// The title as set, or, where a container gives it less room than its text needs (the four-pane
// view's lists over a narrow pane), elided with the whole title as its tooltip.
void XGraph::showTitle() {
    // m_caption keeps the full text, so a wider room later can show it whole again. A room of 0 or
    // less means no limit. The room is converted to pixels because font metrics measure in pixels.
    const QFontMetrics fm(m_title->font());
    const int room = m_titleRoom > 0 ? twips::toPixelsX(m_titleRoom) : 0;
    const bool cut = room > 0 && fm.horizontalAdvance(m_caption) > room;
    m_title->setText(cut ? fm.elidedText(m_caption, Qt::ElideRight, room) : m_caption);
    m_title->setToolTip(cut ? m_caption : QString());
}

void XGraph::setPressureUnit(const QString& unit) {
    m_pressureUnit = unit;
    nameSeriesAndUnit();
}

void XGraph::showSeries(int i, const QString& caption) {
    XGraphLegend* key = m_seriesKeys[size_t(i)];
    // An empty caption takes the key out of use and leaves its old text in place.
    m_seriesInUse[size_t(i)] = !caption.isEmpty();
    if (!caption.isEmpty()) key->setCaption(caption);
    // The X scale bar is hidden together with the keys in a low panel, so its state tells here
    // whether keys may show at all.
    key->setVisible(m_seriesInUse[size_t(i)] && !m_scaleX->isHidden());
}

// The legend names what is plotted and the value axis says its unit: a trumpet curve plots the
// maximum and minimum percentage errors; a flow graph its one curve, named by the graph's title
// ("Instant flow" of "Instant flow vs Time"), in ml/h, or in the pressure unit for a pressure graph.
void XGraph::nameSeriesAndUnit() {
    skipStep([&] {
        orvex::PlotAxis& y = m_plot->YAxis(0);
        if (m_graphType == egtTrumpetCurve) {
            showSeries(0, translated(QStringLiteral("max. error")));
            showSeries(1, translated(QStringLiteral("min. error")));
            y.setTitle(QStringLiteral("%"));
        } else {
            const QString title = translated(m_graphTitle);
            // Tested on the untranslated title, because the word looked for is English; the
            // curve's name comes from the translated one. A title without " vs " is used whole as
            // the name.
            const bool pressure = m_graphTitle.contains(QStringLiteral("Pressure"), Qt::CaseInsensitive);
            QString name = title.section(QStringLiteral(" vs "), 0, 0, QString::SectionCaseInsensitiveSeps).trimmed();
            // The test is needed because an empty name has no first character to change.
            if (!name.isEmpty()) name[0] = name[0].toUpper();
            showSeries(0, name);
            showSeries(1, QString());
            y.setTitle(pressure ? m_pressureUnit : translated(QStringLiteral("20551::ml/h")));
        }
    });
    // Skipped while Layout is running, which arranges the bar itself once the strip and the scale
    // bar are in place.
    if (!m_laying) skipStep([&] { ArrangeLegendBar(); });
}

void XGraph::ChannelName(const QString& sChannelName) {
    m_channelLabel->setText(sChannelName);
    // The label takes the width of its new text, which ArrangeLegendBar uses to decide whether it
    // fits.
    m_channelLabel->adjustSize();
}

void XGraph::AnnotationRemove(int iIndex) {
    XGraphLegend* key = Legend(iIndex);
    // A key that is already at 0 gets its handler called directly, so the pipeline hears of the
    // removal in both cases.
    if (key->Value() != 0)
        key->setValue(0); // the key's Click runs the click handling
    else
        onLegendClick(iIndex);
}

void XGraph::Initialize(EQuelo4GraphType egtGraphType, const std::shared_ptr<CDynamicArray>& cdaDataStream,
                        const QString& GraphTitle, int32_t lChannelNo) {
    // Comes first because BindPipeline adds connections to the list: with the old ones still in
    // place, one axis change would be handled twice.
    DropPipeline();
    m_graphType = egtGraphType;
    if (egtGraphType != egtFlowTime) {
        setTitleText(translated(QStringLiteral("20570::Trumpet Curve")));
        ShowSettingsPane();
        BindPipeline(std::make_shared<CPipelineTrumpet>());
        m_settings->Initialize(cdaDataStream);
    } else {
        setTitleText(translated(GraphTitle));
        if (m_details) m_details->hide();
        m_settings->hide();
        BindPipeline(std::make_shared<CPipelineFlow>());
    }
    m_graphTitle = GraphTitle;
    // Needs both the graph type and the graph title, so it runs after they are stored.
    nameSeriesAndUnit();
    if (m_design.channelLabelShown)
        ChannelName(lChannelNo != 0 ? QStringLiteral("Ch #") + QString::number(lChannelNo) : QString());
    if (cdaDataStream) {
        m_buffer = cdaDataStream;
        // Attached after binding, because from here on the buffer can draw through the pipeline,
        // which by then has its channels and axes.
        m_buffer->AttachPipeline(m_pipeline);
    }
    // Comes last: the graph type decides how much width the settings take, and the channel name
    // decides whether its label fits.
    Layout();
}

void XGraph::BindPipeline(const std::shared_ptr<IGraphPipeline>& pipeline) {
    // The plot's axis and label events reach the pipeline only while one is bound.
    m_plotEvents << connect(m_plot, &orvex::PlotControl::XAxisChanged, this, [this] { onXAxisChanged(); });
    // The connections are collected so that DropPipeline can cut just these and leave the lasting
    // ones made by the constructor.
    m_plotEvents << connect(m_plot, &orvex::PlotControl::YAxisChanged, this, [this] { onYAxisChanged(); });
    m_plotEvents << connect(m_plot, &orvex::PlotControl::XLabelRequest, this,
                            [this](double value, QString* text) {
                                if (m_pipeline) skipStep([&] { *text = m_pipeline->GetXLabel(value); });
                            });
    // Stored before its set-up runs, so that an axis event raised during Initialize already finds
    // it; before this line the handlers see no pipeline and return.
    m_pipeline = pipeline;
    m_pipeline->Initialize(this);
}

void XGraph::DropPipeline() {
    // Other panels that show the same buffer go on drawing: only this panel's pipeline goes.
    if (m_buffer && m_pipeline) m_buffer->DetachPipeline(m_pipeline);
    // Follows the detaching, which needs the pointer to tell the buffer which pipeline to let go.
    m_pipeline.reset();
    for (const auto& c : m_plotEvents)
        disconnect(c);
    m_plotEvents.clear();
}

void XGraph::ShowSettingsPane() {
    if (m_details) {
        m_details->show();
        // With a pane the settings show while it is expanded; without one they are shown straight
        // away.
        m_settings->setVisible(detailsExpanded());
    } else {
        m_settings->show();
    }
}

void XGraph::onScaleAction(bool xAxis, int action) {
    if (!m_pipeline) return;
    skipStep([&] {
        // Stays false for every action but 2, so zooming or shifting by hand switches automatic
        // scaling off, and the bar's button is set to match below.
        bool autoScale = false;
        if (xAxis) {
            orvex::PlotAxis& axis = m_plot->XAxis(0);
            double min = toLong(axis.Min());
            double span = toLong(axis.Span());
            // Zooming on X keeps the minimum and changes the span by a tenth, while 1 and 3 shift
            // by one whole span. From a minimum of 600 and a span of 300, action 0 gives a span of
            // 270, action 1 a minimum of 300 and action 3 a minimum of 900.
            switch (action) {
            case 0:
                span = toLong(span * 0.9);
                break;
            case 1:
                min -= span;
                break;
            case 2:
                autoScale = m_scaleX->AutoScale();
                break;
            case 3:
                min += span;
                break;
            case 4:
                span = toLong(span * 1.1);
                break;
            default:
                break;
            }
            m_pipeline->SetXScale(toLong(min), toLong(span), autoScale);
            m_scaleX->setAutoScale(autoScale);
        } else {
            orvex::PlotAxis& axis = m_plot->YAxis(0);
            double min = axis.Min();
            double span = axis.Span();
            // Taken from the span before it changes, so zooming keeps the middle of the axis in
            // place. An axis from 0 to 10 has a margin of 1: action 0 shows 1 to 9, action 4 shows
            // -1 to 11.
            const double margin = 0.1 * span;
            switch (action) {
            case 0:
                span = span * 0.8;
                min = min + margin;
                break;
            case 1:
                min -= span;
                break;
            case 2:
                autoScale = m_scaleY->AutoScale();
                break;
            case 3:
                min += span;
                break;
            case 4:
                span = span * 1.2;
                min = min - margin;
                break;
            default:
                break;
            }
            m_pipeline->SetYScale(min, span, autoScale);
            m_scaleY->setAutoScale(autoScale);
        }
    });
    // Sent even when the step above failed, but not when there is no pipeline.
    emit Change();
}

void XGraph::onLegendClick(int index) {
    if (!m_pipeline) return;
    // Passes on the key's state as it now stands; a value of 1 counts as ticked.
    skipStep([&] { m_pipeline->LegendChange(index, m_legends[size_t(index)]->Value() == 1); });
    emit Change();
}

void XGraph::onXAxisChanged() {
    if (!m_pipeline) return;
    skipStep([&] {
        orvex::PlotAxis& axis = m_plot->XAxis(0);
        // Changes made on the plot itself arrive here. The axis's own tracking state counts as
        // automatic scaling, and bar and pipeline both receive it so that they agree with the
        // axis.
        const bool tracking = axis.Tracking();
        m_scaleX->setAutoScale(tracking);
        m_pipeline->SetXScale(toLong(axis.Min()), toLong(axis.Span()), tracking);
    });
}

void XGraph::onYAxisChanged() {
    if (!m_pipeline) return;
    skipStep([&] {
        orvex::PlotAxis& axis = m_plot->YAxis(0);
        // Works as for X, but passes minimum and span on unrounded, since errors and flows need
        // their fractions.
        const bool tracking = axis.Tracking();
        m_scaleY->setAutoScale(tracking);
        m_pipeline->SetYScale(axis.Min(), axis.Span(), tracking);
    });
}

void XGraph::onRefreshObsWnd(const std::shared_ptr<CTrumpetCurveSetting>& cts) {
    if (m_graphType != egtTrumpetCurve || !m_buffer) return;
    // The buffer does the recalculation, not this panel's pipeline, because the curve belongs to
    // the data that panels can share.
    skipStep([&] { m_buffer->RecalculateTrumpetCurve(cts); });
    emit Change();
}

void XGraph::onDetailsEvent(const QString& name) {
    if (name != QLatin1String(orvex::DetailsPane::kExpandCollapse)) return;
    // A step apart from the layout, so the plot still gets its new width if showing the settings
    // fails.
    skipStep([&] { m_settings->setVisible(detailsExpanded()); });
    skipStep([&] { Layout(); });
}

void XGraph::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    skipStep([&] { Layout(); });
}

void XGraph::Layout() {
    // Placing or showing a child can lead back here, for instance through a resize; the flag ends
    // such a nested call at once.
    if (m_laying) return;
    m_laying = true;
    int W = twips::geometryOf(this).width();
    int H = twips::geometryOf(this).height();
    // At 2500 twips or less the axes, scale bars, keys and grey strip are hidden and the plot
    // takes their height.
    const bool fShow = H > 2500;
    ShowControls(fShow);
    skipStep([&] { twips::placeAndNotify(m_title, QRect(0, 0, W, twips::geometryOf(m_title).height())); });
    int m = 0;
    int t = 0;
    if (!m_title->isHidden()) {
        m = 30;
        t = twips::geometryOf(m_title).height();
    }
    if (m_graphType == egtTrumpetCurve) {
        skipStep([&] {
            if (m_details) {
                const int paneWidth = twips::geometryOf(m_details).width();
                twips::placeAndNotify(m_details, QRect(W - paneWidth, t, paneWidth, H - t));
                // From here W is the pane's left edge, so the settings placed at W + 45 lie inside
                // the pane. An expanded pane costs the plot 120 twips more as a gap.
                W -= paneWidth;
                if (detailsExpanded()) {
                    twips::placeAndNotify(
                        m_settings, QRect(W + 45, t + 15, m_details->property("ContentWidth").toInt() - 60,
                                          m_details->property("ContentHeight").toInt() - 30));
                    W -= 120;
                }
            } else {
                twips::placeAndNotify(m_settings, QRect(W - 2535, t, 2535, H - t));
                // The settings take a fixed 2535 twips at the right and a gap of 120: a panel
                // 11880 wide leaves 9225 for the plot before margins.
                W = W - 2535 - 120;
            }
        });
    }
    W -= 2 * m;
    H -= t;
    // Sets the strip's height aside: a panel 5325 high with a title of 375 leaves 4695 above the
    // strip.
    if (fShow) H -= 255;
    QRect plot(m, t, W, H);
    if (fShow) {
        // The axis texts stay clear of the controls laid over the plot's edges, which keep their
        // designed places: the plot starts right of the Y scale bar and ends above the X scale
        // bar and the legend keys, which stand 90 twips into it from the grey strip.
        const QRect scaleY(60, t + 120, twips::geometryOf(m_scaleY).width(), twips::geometryOf(m_scaleY).height());
        const int scaleXTop = twips::geometryOf(this).height() - twips::geometryOf(m_scaleX).height() - m;
        // setLeft moves one edge and keeps the right one, so the plot narrows instead of sliding.
        // A Y bar 300 wide at 60 puts the edge at 360.
        plot.setLeft(std::max(plot.left(), scaleY.left() + scaleY.width()));
        // A QRect's bottom is its last row, top + height - 1, hence the 1 taken off each bound to
        // end just above it.
        plot.setBottom(std::min({plot.bottom(), t + H - 90 - 1, scaleXTop - 1}));
    }
    skipStep([&] { twips::placeAndNotify(m_plot, plot); });
    if (fShow) {
        // The strip is m shorter than the 255 set aside, which leaves the same border below it as
        // at the sides.
        skipStep([&] { twips::placeAndNotify(m_shadow, QRect(m, t + H, W, 255 - m)); });
        skipStep([&] {
            twips::placeAndNotify(
                m_scaleX, QRect(W - twips::geometryOf(m_scaleX).width() - 300,
                                twips::geometryOf(this).height() - twips::geometryOf(m_scaleX).height() - m,
                                twips::geometryOf(m_scaleX).width(), twips::geometryOf(m_scaleX).height()));
        });
        skipStep([&] {
            twips::placeAndNotify(m_scaleY, QRect(60, t + 120, twips::geometryOf(m_scaleY).width(),
                                                  twips::geometryOf(m_scaleY).height()));
        });
        // Runs after the strip and the X scale bar are placed, because the keys take their height
        // from the one and their limit from the other.
        skipStep([&] { ArrangeLegendBar(); });
    }
    m_laying = false;
}

void XGraph::ShowControls(bool fShow) {
    skipStep([&] {
        m_plot->XAxis(0).setVisible(fShow);
        m_plot->YAxis(0).setVisible(fShow);
        m_scaleX->setVisible(fShow);
        m_scaleY->setVisible(fShow);
        // Both conditions count, so a key taken out of use does not come back when the panel
        // grows.
        for (int i = 0; i < 3; ++i)
            m_legends[size_t(i)]->setVisible(fShow && m_legendInUse[size_t(i)]);
        for (int i = 0; i < 2; ++i)
            m_seriesKeys[size_t(i)]->setVisible(fShow && m_seriesInUse[size_t(i)]);
        m_shadow->setVisible(fShow);
    });
}

void XGraph::ArrangeLegendBar() {
    const bool hasText = !m_channelLabel->text().isEmpty();
    // Without a channel label in the design the keys always start at the same place.
    int x = m_design.channelLabelShown && hasText ? 100 : 1000;
    const int y = twips::geometryOf(m_shadow).top() - 90;
    // A key keeps its designed strip where there is room; in a narrow panel (a pane of the
    // four-pane view) it narrows to its box and caption, so that it ends before the X scale bar.
    const int barLeft = twips::geometryOf(m_scaleX).left() - 60;
    const auto place = [&](XGraphLegend* key) {
        // Room narrows a key, but not below its content. With x at 1000 and barLeft at 3000, a key
        // 2625 wide with 1500 of content becomes 2000 wide; with 2400 of content it becomes 2400
        // and runs past barLeft.
        const int width = std::min(twips::geometryOf(key).width(), std::max(key->contentWidth(), barLeft - x));
        twips::placeAndNotify(key, QRect(x, y, width, twips::geometryOf(key).height()));
    };
    for (int i = 0; i < 2; ++i) {
        XGraphLegend* key = m_seriesKeys[size_t(i)];
        if (!m_seriesInUse[size_t(i)]) continue;
        place(key);
        // Moves on by the width the key really got, not the designed one, plus a gap of 225.
        x += twips::geometryOf(key).width() + 225;
    }
    for (int i = 0; i < 3; ++i) {
        XGraphLegend* key = m_legends[size_t(i)];
        if (m_legendInUse[size_t(i)]) {
            place(key);
            x += twips::geometryOf(key).width() + 225;
        } else {
            // A key out of use waits at the next free place and takes no room, since x does not
            // move on.
            twips::placeAndNotify(key, QRect(x, y, twips::geometryOf(key).width(), twips::geometryOf(key).height()));
        }
    }
    // The bar's buttons stay above the keys, whatever the room.
    m_scaleX->raise();
    if (!m_design.channelLabelShown) return;
    if (!hasText) {
        m_channelLabel->hide();
        return;
    }
    const int labelWidth = twips::geometryOf(m_channelLabel).width();
    const int gap = toLong(twips::geometryOf(m_scaleX).left() - x);
    // The channel label gives way first: it shows just where the gap between the last key and the
    // scale bar is wider than the label.
    if (twips::geometryOf(m_scaleX).left() > x + labelWidth) {
        // Puts the label's right edge 50 twips past the middle of the gap. With x at 6000, the bar
        // at 7000 and a label 105 wide, the left edge is 6445 and the right one 6550.
        const int left = toLong(x + gap / 2.0 - labelWidth) + 50;
        twips::placeAndNotify(m_channelLabel,
                              QRect(left, y + 60, labelWidth, twips::geometryOf(m_shadow).height()));
        m_channelLabel->show();
    } else {
        m_channelLabel->hide();
    }
    m_channelLabel->raise();
}

void XGraph::InitProperties() {
    // Starts with the widget's object name as its title.
    setTitleText(objectName());
}

void XGraph::ReadProperties(const PropertyBag& bag) {
    // Each property is read in a step of its own, so one that fails does not keep the next from
    // loading.
    skipStep([&] { setBorder(bag.ReadProperty(QStringLiteral("Border"), true).toBool()); });
    skipStep([&] { setTitleText(bag.ReadProperty(QStringLiteral("Caption"), QString()).toString()); });
    skipStep([&] {
        // Read without a default, so a missing entry comes back invalid and the present colour
        // stays.
        const QVariant back = bag.ReadProperty(QStringLiteral("BackColor"));
        if (back.isValid()) {
            m_backColor = back.toUInt();
            applyColors();
        }
    });
}

void XGraph::WriteProperties(PropertyBag& bag) const {
    // The defaults here must match those in ReadProperties, because a value equal to its default
    // is left out of the bag and comes back as the reader's default. BackColor has none and is
    // written each time.
    bag.WriteProperty(QStringLiteral("Border"), Border(), true);
    bag.WriteProperty(QStringLiteral("Caption"), Caption(), QString());
    bag.WriteProperty(QStringLiteral("BackColor"), m_backColor);
}
