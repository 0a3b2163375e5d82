/*
 * Turns a test type into rows of a page table and drives the graph and the content pane from those
 * rows. Adding walks the rows to create the buttons, and resetting walks them again to clear the
 * graph. Showing goes the other way, from a pane index back to one row, then fills the graph from
 * the result. The pane's added pages must therefore keep the table's order. Graph and pane are
 * held by reference and have to outlive this object.
 */
#include "plugin/guide/GuideGraphPages.h"

#include "common/Guard.h"
#include "graph/data/CDynamicArray.h"
#include "graph/ui/XGraph.h"
#include "host/TgPage.h"
#include "host/XTgContentPane.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/guide/GuidePictures.h"
#include "plugin/interfaces/GuideServices.h"

namespace OrvexQuelo4 {

GuideGraphPages::GuideGraphPages(XGraph& graph, orvex::XTgContentPane& contents)
    : m_graph(graph), m_contents(contents) {}

// Row order is the button order, and show() uses it as an index. The texts are string literals, so
// a copied Page stays valid after its vector is gone.
std::vector<GuideGraphPages::Page> GuideGraphPages::of(long testId) {
    switch (testId) {
    case 100:
        return {{false, "20323::Display flow graph", false, "20550::Instant flow vs Time", true},
                {false, "29502::Display average flow graph", true, "29536::Flow vs Time", true},
                {true, "20324::Display trumpet curve", false, "20570::Trumpet Curve", false}};
    case 200:
        return {{false, "20323::Display flow graph", false, "20526::Pressure vs Time", true}};
    case 300:
        return {{false, "20323::Display flow graph", false, "29536::Flow vs Time", true},
                {true, "20324::Display trumpet curve", false, "20570::Trumpet Curve", false}};
    case 400:
        return {{false, "20323::Display flow graph", false, "29535::Instant flow vs Time", true}};
    default:
        return {};
    }
}

void GuideGraphPages::add(long testId, const char* where) const {
    // One descriptor, refilled for each page: the pane takes its settings when a page is added.
    orvex::TgPage page;
    for (const Page& g : of(testId)) {
        // 255 is pure red with red in the low byte, the ground colour that guidePicture paints
        // around the chart.
        orvex::step(where, [&] { page.MaskColor = 255; });
        orvex::step(where, [&] { page.BackColor = m_graph.BackColor(); });
        orvex::step(where, [&] {
            page.Picture = guidePicture(g.trumpet ? QStringLiteral("GRAPH_TRUMPET_NORMAL")
                                                  : QStringLiteral("GRAPH_FLOW_NORMAL"));
        });
        orvex::step(where, [&] {
            page.SelectedPicture = guidePicture(g.trumpet ? QStringLiteral("GRAPH_TRUMPET_SELECTED")
                                                          : QStringLiteral("GRAPH_FLOW_SELECTED"));
        });
        orvex::step(where, [&] { page.ToolTipText = MUtils::translated(QString::fromLatin1(g.toolTip)); });
        orvex::step(where, [&] { m_contents.AddPage(page, nullptr); });
    }
}

void GuideGraphPages::reset(long testId, const char* where) const {
    // One empty buffer for every page of the type; each graph starts as a flow-against-time graph.
    auto empty = std::make_shared<CDynamicArray>();
    // Set before the loop, since all the Initialize calls below share this buffer.
    if (testId == 200) orvex::step(where, [&] { empty->setWaveformType(1); });
    for (const Page& g : of(testId))
        orvex::step(where, [&] { m_graph.Initialize(egtFlowTime, empty, QString::fromLatin1(g.title)); });
}

bool GuideGraphPages::show(long testId, int index, int32_t channel, IGuideResult& result,
                           const std::shared_ptr<orvex::IStandard>& standard, const char* where) const {
    const auto pages = of(testId);
    // For type 300, FirstAddedPage + 1 gives n = 1, the trumpet row; FirstAddedPage + 2 gives n =
    // 2, equal to the row count, and returns false before the graph is touched.
    const int n = index - orvex::XTgContentPane::FirstAddedPage;
    if (n < 0 || n >= static_cast<int>(pages.size())) return false;
    const Page& g = pages[size_t(n)];
    std::shared_ptr<CDynamicArray> buffer;
    // Channel 2 is looked up as "CHNAME2". Only the second row of type 100 asks for the averaged
    // waveform.
    orvex::step(where, [&] {
        buffer = result.ReturnKeyIndexWaveData(QStringLiteral("CHNAME") + QString::number(channel), 0, g.average);
    });
    orvex::step(where, [&] {
        m_graph.Initialize(g.trumpet ? egtTrumpetCurve : egtFlowTime, buffer, QString::fromLatin1(g.title),
                           channel);
    });
    if (g.applyStandard) orvex::step(where, [&] { result.UpdateFlowCurveLimit(standard); });
    // Initialize receives the title with its number prefix; the caption receives the translated
    // text.
    orvex::step(where, [&] { m_graph.setCaption(MUtils::translated(QString::fromLatin1(g.title))); });
    return true;
}

} // namespace OrvexQuelo4
