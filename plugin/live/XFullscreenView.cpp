#include "plugin/live/XFullscreenView.h"

#include "common/Guard.h"
#include "graph/ui/XGraphChannel.h"
#include "host/HostTranslator.h"
#include "host/IConfigData.h"
#include "host/IResultData.h"
#include "host/ITestElement.h"
#include "platform/automation/Runtime.h"
#include "platform/color/OleColor.h"
#include "platform/grid/Twips.h"
#include "plugin/foundation/ITestGuide.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/foundation/PluginWhere.h"
#include "plugin/interfaces/GuideServices.h"
#include "plugin/live/XDetailedAllResults.h"
#include "platform/grid/DesignFont.h"

#include <QApplication>
#include <algorithm>
#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalBlocker>

namespace OrvexQuelo4 {

namespace rt = orvex::rt;

namespace {

const QString kDetailedView = QStringLiteral("21001::Detailed view");
constexpr uint32_t kMidGrey = 0x00808080;
constexpr uint32_t kGraphBack = 16244694;

#define WHERE(procedure) PLUGIN_WHERE("XFullscreenView", procedure)

int half(int twips) {
    return static_cast<int>(rt::roundHalfEven(twips / 2.0));
}

} // namespace

XFullscreenView::XFullscreenView(QWidget* parent) : IFullscreenView(parent) {
    setFont(orvex::designfont::standard()); // the forms' font, inherited by every control on it
    setObjectName(QStringLiteral("XFullscreenView"));
    QPalette p = palette();
    p.setColor(QPalette::Window, orvex::ole::toColor(kMidGrey));
    setPalette(p);
    setAutoFillBackground(true);

    for (int i = 0; i < kPanes; ++i) {
        auto* graph = new XGraphChannel(this);
        graph->setObjectName(QStringLiteral("XGraphChannel(%1)").arg(i));
        graph->setBackColor(kGraphBack);
        graph->setCaption(QStringLiteral("XGraph1"));
        // A click anywhere in a panel gives it the focus, which marks its pane.
        graph->setFocusPolicy(Qt::ClickFocus);
        m_graphs[static_cast<size_t>(i)] = graph;

        auto* grid = new XDetailedAllResults(this);
        grid->setObjectName(QStringLiteral("XDetailedAllResults(%1)").arg(i));
        orvex::twips::place(grid, QRect(0, 0, 3495, 2175));
        grid->setVisible(false);
        m_grids[static_cast<size_t>(i)] = grid;
    }
    for (int i = 0; i < kPanes; ++i) {
        auto* channels = new QComboBox(this);
        channels->setObjectName(QStringLiteral("cmbChannels(%1)").arg(i));
        channels->setEditable(false);
        orvex::twips::place(channels, QRect(0, 0, kListWidth, kListHeight));
        auto* types = new QComboBox(this);
        types->setObjectName(QStringLiteral("cmbGraphType(%1)").arg(i));
        types->setEditable(false);
        orvex::twips::place(types, QRect(0, 0, kListWidth, kListHeight));
        // A user's pick runs the pane's handling; choices made in code run it themselves.
        connect(channels, &QComboBox::activated, this, [this, i](int) { paneChoice(i); });
        connect(types, &QComboBox::activated, this, [this, i](int) { paneChoice(i); });
        m_channels[static_cast<size_t>(i)] = channels;
        m_graphTypes[static_cast<size_t>(i)] = types;
    }
    m_exit = new QPushButton(QStringLiteral("Exit Full Screen"), this);
    m_exit->setObjectName(QStringLiteral("CmdExit1"));
    orvex::twips::place(m_exit, QRect(0, 0, 1215, 255));
    connect(m_exit, &QPushButton::clicked, this, [this] { CmdExit1_Click(); });

    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        for (int i = 0; i < kPanes; ++i) {
            XGraphChannel* graph = m_graphs[static_cast<size_t>(i)];
            if (now && (now == graph || graph->isAncestorOf(now))) {
                XGraphChannel_GotFocus(i);
                return;
            }
        }
    });
    // Key preview: the view sees every key pressed in any of its controls first.
    qApp->installEventFilter(this);

    orvex::step(WHERE("UserControl_Initialize"),
                [&] { orvex::HostTranslator::TranslateControls(MUtils::moduleKey(), this); });
    orvex::step(WHERE("UserControl_Initialize"), [&] { XGraphChannel_GotFocus(0); });
}

XFullscreenView::~XFullscreenView() = default;

const std::vector<XFullscreenView::GraphRow>& XFullscreenView::graphRows(long testId) {
    static const std::vector<GraphRow> flow = {
        {"20550::Instant flow vs Time", egtFlowTime, false, "20550::Instant flow vs Time"},
        {"29503::Average flow vs Time", egtFlowTime, true, "29536::Flow vs Time"},
        {"20570::Trumpet Curve", egtTrumpetCurve, false, "20570::Trumpet Curve"}};
    static const std::vector<GraphRow> occlusion = {
        {"20526::Pressure vs Time", egtFlowTime, false, "20526::Pressure vs Time"}};
    // The list entry has a capital "V", the graph's title not: both texts are kept as they are.
    static const std::vector<GraphRow> dualFlow = {
        {"29536::Flow Vs Time", egtFlowTime, false, "29536::Flow vs Time"},
        {"20570::Trumpet Curve", egtTrumpetCurve, false, "20570::Trumpet Curve"}};
    static const std::vector<GraphRow> pca = {
        {"20550::Instant flow vs Time", egtFlowTime, false, "29535::Instant flow vs Time"}};
    static const std::vector<GraphRow> none;
    switch (testId) {
    case 100:
        return flow;
    case 200:
        return occlusion;
    case 300:
        return dualFlow;
    case 400:
        return pca;
    default:
        return none;
    }
}

QRect XFullscreenView::gridPlace(int pane, int w, int h) {
    // The grid fills its pane below the pane's lists, 500 twips down in every pane (the lists
    // stand alike in each), on any screen: a box of a fixed size would be cut at the screen's
    // edge or reach into the next pane on a small one, and leave a large one's pane half empty
    // while it scrolls.
    const int hw = half(w);
    const int hh = half(h);
    const bool right = pane == 1 || pane == 3;
    const bool lower = pane >= 2;
    const int top = (lower ? hh : 0) + 500;
    const int bottom = lower ? h : hh;
    const int left = right ? hw : 0;
    return {left, top, std::max(0, (right ? w : hw) - left), std::max(0, bottom - top)};
}

void XFullscreenView::Initialize(const std::shared_ptr<orvex::ITestElement>& iteOwner, FTestGuide* frmOwner,
                                 bool fShowLiveData, const TextCollectionPtr& mComboCollection,
                                 const TextCollectionPtr& mGraphTypes) {
    (void)frmOwner;
    (void)fShowLiveData;
    (void)mGraphTypes;
    const char* where = WHERE("Initialize");
    orvex::guarded(where, [&] {
        mTestElement = iteOwner;
        const long type = mTestElement ? mTestElement->TestID() : 0;
        QStringList graphTypes;
        if (!m_paneSelections) m_paneSelections = std::make_shared<orvex::Collection<QString>>();

        const auto result =
            mTestElement ? std::dynamic_pointer_cast<IGuideResult>(mTestElement->Result()) : nullptr;
        m_results.take(type, result);
        for (const GraphRow& row : graphRows(type))
            graphTypes << MUtils::translated(QString::fromLatin1(row.entry));

        for (int i = 0; i < kPanes; ++i) {
            const QSignalBlocker quietChannels(cmbChannels(i));
            const QSignalBlocker quietTypes(cmbGraphType(i));
            cmbChannels(i)->clear();
            cmbGraphType(i)->clear();
        }
        int n = 0;
        if (mComboCollection) {
            for (const QString& item : *mComboCollection) {
                const QString name = item.section(QLatin1Char('%'), 0, 0);
                for (int i = 0; i < kPanes; ++i) {
                    const QSignalBlocker quiet(cmbChannels(i));
                    cmbChannels(i)->insertItem(n, name);
                }
                ++n;
            }
        }
        const QString detailed = MUtils::translated(kDetailedView);
        for (int i = 0; i < kPanes; ++i) {
            const QSignalBlocker quietChannels(cmbChannels(i));
            const QSignalBlocker quietTypes(cmbGraphType(i));
            cmbChannels(i)->addItem(detailed);
            for (int k = 0; k < graphTypes.size(); ++k)
                cmbGraphType(i)->insertItem(k, graphTypes.at(k));
            // Nothing is chosen until the choices below.
            cmbChannels(i)->setCurrentIndex(-1);
            cmbGraphType(i)->setCurrentIndex(-1);
        }
        // The lists' widths follow their longest entries.
        UserControl_Resize();

        if (n >= 1) {
            for (int i = 0; i < kPanes; ++i) {
                chooseByCode(cmbChannels(i), i <= n ? i : n - 1, i);
                chooseByCode(cmbGraphType(i), 0, i);
            }
        }

        if (m_paneSelections->Count() == 0) return;
        for (int i = 0; i < kPanes; ++i) {
            orvex::step(where, [&] {
                const QString key = QString::number(i);
                if (!m_paneSelections->Contains(key)) return;
                const QStringList parts = m_paneSelections->Item(key).split(QLatin1Char('|'));
                if (parts.size() < 2 || !rt::isNumeric(parts.at(0)) || !rt::isNumeric(parts.at(1))) return;
                // An index the list does not hold (-1 included) gives its first entry.
                const auto pick = [](const QString& text, int count) {
                    const double index = rt::parseNumber(text);
                    return (index >= 0 && index < count && index == static_cast<int>(index))
                               ? static_cast<int>(index)
                               : 0;
                };
                chooseByCode(cmbChannels(i), pick(parts.at(0), cmbChannels(i)->count()), i);
                chooseByCode(cmbGraphType(i), pick(parts.at(1), cmbGraphType(i)->count()), i);
            });
        }
    });
}

void XFullscreenView::chooseByCode(QComboBox* list, int index, int pane) {
    if (index >= list->count()) return;
    {
        const QSignalBlocker quiet(list);
        list->setCurrentIndex(index);
    }
    paneChoice(pane);
}

void XFullscreenView::bindGraph(int pane, const GraphRow& row, long channel) {
    const auto result = m_results.of(mTestElement ? mTestElement->TestID() : 0);
    // The channel's own store: "CHNAME1" names channel 1 and never the store of channel 10.
    std::shared_ptr<CDynamicArray> wave;
    if (result)
        wave = result->ReturnKeyIndexWaveData(QStringLiteral("CHNAME") + QString::number(channel), 0,
                                              row.average);
    // A pressure graph's axis in the unit the configuration chose, as the guide window's graph.
    if (mTestElement) {
        if (const auto config = std::dynamic_pointer_cast<IGuideConfig>(mTestElement->Configuration()))
            xGraphChannel(pane)->setPressureUnit(MUtils::PressureEnumToString(config->PressureUnit()));
    }
    xGraphChannel(pane)->Initialize(row.type, wave, QString::fromLatin1(row.title));
}

void XFullscreenView::paneChoice(int pane) {
    const char* where = WHERE("cmbChannels_Click");
    orvex::guarded(where, [&] {
        const QString channelText = cmbChannels(pane)->currentText();
        const bool detailed = channelText == MUtils::translated(kDetailedView);
        cmbGraphType(pane)->setVisible(!detailed);

        int32_t channel = 0;
        orvex::step(where, [&] {
            const int hash = static_cast<int>(channelText.indexOf(QLatin1Char('#')));
            channel = MUtils::LeadingNumber(hash < 0 ? channelText : channelText.mid(hash + 1));
        });

        if (!detailed && channel != 0) {
            const long type = mTestElement ? mTestElement->TestID() : 0;
            const auto showGraph = [&] {
                xGraphChannel(pane)->setVisible(true);
                cmbChannels(pane)->setVisible(true);
                cmbGraphType(pane)->setVisible(true);
                xDetailedAllResults(pane)->setVisible(false);
                cmbChannels(pane)->raise();
                cmbGraphType(pane)->raise();
            };
            const auto applyStandard = [&] {
                ITestGuide* window = MUtils::GlobalTGObj();
                const auto result = m_results.of(type);
                if (window && result)
                    orvex::step(where, [&] { result->UpdateFlowCurveLimit(window->ToolBarSelStd()); });
            };
            const auto bindMatching = [&] {
                const QString chosen = cmbGraphType(pane)->currentText();
                for (const GraphRow& row : graphRows(type)) {
                    if (chosen.compare(MUtils::translated(QString::fromLatin1(row.entry)),
                                       Qt::CaseInsensitive) != 0)
                        continue;
                    orvex::step(where, [&] { bindGraph(pane, row, channel); });
                    return;
                }
            };
            switch (type) {
            case 200:
                // One graph only: the graph-type choice is not consulted.
                showGraph();
                orvex::step(where, [&] { bindGraph(pane, graphRows(200).front(), channel); });
                break;
            case 100:
            case 300:
                showGraph();
                applyStandard();
                bindMatching();
                break;
            case 400:
                applyStandard();
                showGraph();
                bindMatching();
                break;
            default:
                break;
            }
        }

        if (detailed) {
            xGraphChannel(pane)->setVisible(false);
            const QRect inner = orvex::twips::geometryOf(this);
            XDetailedAllResults* grid = xDetailedAllResults(pane);
            orvex::twips::place(grid, gridPlace(pane, inner.width(), inner.height()));
            grid->setVisible(true);
            cmbChannels(pane)->raise();
            grid->Initialize(mTestElement, MUtils::mcolSelectedSNs);
        }
    });
}

void XFullscreenView::CmdExit1_Click() {
    const char* where = WHERE("CmdExit1_Click");
    orvex::guarded(where, [&] {
        if (!m_paneSelections) m_paneSelections = std::make_shared<orvex::Collection<QString>>();
        for (int i = 0; i < kPanes; ++i) {
            const QString key = QString::number(i);
            const QString selection = QString::number(cmbChannels(i)->currentIndex()) + QLatin1Char('|') +
                                      QString::number(cmbGraphType(i)->currentIndex());
            orvex::step(where, [&] {
                if (m_paneSelections->Contains(key)) m_paneSelections->Remove(key);
                m_paneSelections->Add(selection, key);
            });
            // Each grid keeps its own column choices, shown or not.
            orvex::step(where, [&] { xDetailedAllResults(i)->StoreColl(); });
        }
        emit ExitFullScreen();
    });
}

void XFullscreenView::DisableTimer() {
    for (XDetailedAllResults* grid : m_grids)
        grid->DisableTimer();
}

void XFullscreenView::XGraphChannel_GotFocus(int pane) {
    orvex::guarded(WHERE("XGraphChannel_GotFocus"), [&] {
        for (int i = 0; i < kPanes; ++i)
            xGraphChannel(i)->setHighLight(i == pane);
    });
}

void XFullscreenView::UserControl_KeyPress(int keyAscii) {
    orvex::guarded(WHERE("UserControl_KeyPress"), [&] {
        // Esc and a lower-case "x" leave; nothing is kept. "X" does nothing.
        if (keyAscii == 27 || keyAscii == 120) emit ExitFullScreen();
    });
}

bool XFullscreenView::eventFilter(QObject* watched, QEvent* event) {
    // A key a child does not take goes on to its parents as the same event, and the view must act
    // on it once. Every new key press comes after a release or a shortcut check of the key
    // before, so those end the event in hand.
    if (event->type() == QEvent::KeyRelease || event->type() == QEvent::ShortcutOverride) {
        m_keySeen = nullptr;
        return false;
    }
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget != this && !isAncestorOf(widget)) return false;
    if (event == m_keySeen) return false;
    m_keySeen = event;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape)
        UserControl_KeyPress(27);
    else if (key->text().size() == 1)
        UserControl_KeyPress(key->text().at(0).unicode());
    // The key goes on to the control as usual.
    return false;
}

void XFullscreenView::resizeEvent(QResizeEvent* event) {
    IFullscreenView::resizeEvent(event);
    UserControl_Resize();
}

void XFullscreenView::UserControl_Resize() {
    const char* where = WHERE("UserControl_Resize");
    orvex::guarded(where, [&] {
        const QRect inner = orvex::twips::geometryOf(this);
        const int w = inner.width();
        const int h = inner.height();
        const int hw = half(w);
        const int hh = half(h);
        orvex::twips::place(xGraphChannel(0), QRect(0, 0, hw, hh));
        orvex::twips::place(xGraphChannel(1), QRect(hw, 0, hw, hh));
        orvex::twips::place(xGraphChannel(3), QRect(hw, hh, hw, hh));
        orvex::twips::place(xGraphChannel(2), QRect(0, hh, hw, hh));
        const auto moveTo = [](QWidget* control, int left, int top) {
            const QRect was = orvex::twips::geometryOf(control);
            orvex::twips::place(control, QRect(left, top, was.width(), was.height()));
            control->raise();
        };
        const auto leftOf = [](QWidget* control) { return orvex::twips::geometryOf(control).left(); };
        const auto topOf = [](QWidget* control) { return orvex::twips::geometryOf(control).top(); };
        const auto rightOf = [](QWidget* control) {
            const QRect r = orvex::twips::geometryOf(control);
            return r.left() + r.width();
        };
        // Each pane's two lists stand 3500 twips in, on its top edge, each as wide as its longest
        // entry needs; in a pane too narrow for that they move left so as to stay inside it (the
        // first pane keeps room for the exit button at its right end), and the pane's title gets
        // the room left of them, elided with its whole text as tooltip where that is less. The
        // panes keep one layout: the lists stand as far in in every pane as in the one with the
        // least room, so that lists, titles and plots line up across the panes.
        const auto widen = [](QComboBox* list) {
            list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
            const QRect was = orvex::twips::geometryOf(list);
            const int needed = orvex::twips::fromPixelsX(list->sizeHint().width());
            orvex::twips::place(list, QRect(was.x(), was.y(), std::max(2055, needed), was.height()));
        };
        const int exitWidth = orvex::twips::geometryOf(m_exit).width();
        int indent = 3500;
        for (int pane = 0; pane < 4; ++pane) {
            XGraphChannel* graph = xGraphChannel(pane);
            widen(cmbChannels(pane));
            widen(cmbGraphType(pane));
            const int reserve = pane == 0 ? exitWidth + 60 : 0;
            const int lists = orvex::twips::geometryOf(cmbChannels(pane)).width() + 60 +
                              orvex::twips::geometryOf(cmbGraphType(pane)).width();
            indent = std::min(indent, rightOf(graph) - leftOf(graph) - lists - reserve - 30);
        }
        indent = std::max(0, indent);
        for (int pane = 0; pane < 4; ++pane) {
            XGraphChannel* graph = xGraphChannel(pane);
            QComboBox* channels = cmbChannels(pane);
            const int top = pane < 2 ? 0 : topOf(xGraphChannel(3));
            const int left = leftOf(graph) + indent;
            moveTo(channels, left, top);
            moveTo(cmbGraphType(pane), rightOf(channels) + 60, top);
            graph->setTitleRoom(left - leftOf(graph) - 60);
        }
        // A grid on show fills its pane at the new size too.
        for (int pane = 0; pane < kPanes; ++pane)
            if (!xDetailedAllResults(pane)->isHidden())
                orvex::twips::place(xDetailedAllResults(pane), gridPlace(pane, w, h));
        // The exit button 8600 twips in, but inside the first pane, after its lists.
        moveTo(m_exit,
               std::max(rightOf(cmbGraphType(0)) + 60,
                        std::min(leftOf(xGraphChannel(0)) + 8600, rightOf(xGraphChannel(0)) - exitWidth - 30)),
               0);
    });
}

} // namespace OrvexQuelo4

// The trace name macro is this file's own: sources compiled in one batch each define theirs.
#undef WHERE
