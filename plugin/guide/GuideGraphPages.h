#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class XGraph;

namespace orvex {
class IStandard;
class XTgContentPane;
} // namespace orvex

namespace OrvexQuelo4 {

class IGuideResult;

// The graph pages of the test guide window by test type: the page buttons the content pane adds
// after its own pages, the graph each page shows (flow or pressure against time, the averaged
// flow, the trumpet curve) with its title, and the empty graphs of a start. One table serves the
// three, so the pages a type offers and the graphs its start clears cannot drift apart.
//
// The steps trace under the window's procedure that asks (`where`).
class GuideGraphPages {
public:
    // One graph page of a test type.
    struct Page {
        bool trumpet; // the trumpet pictures and graph type
        const char* toolTip;
        bool average; // the averaged waveform
        const char* title;
        bool applyStandard; // the selected standard's limits go to the buffers first
    };

    GuideGraphPages(XGraph& graph, orvex::XTgContentPane& contents);

    // The pages of a test type (100, 200, 300, 400); none for another id.
    static std::vector<Page> of(long testId);

    // Adds the page buttons of the test type to the content pane.
    void add(long testId, const char* where) const;
    // The start of a run: every page's graph empty, with its title (the occlusion graph as a
    // pressure waveform).
    void reset(long testId, const char* where) const;
    // Shows the graph of the content pane's page `index` for a test channel from the result's
    // buffers. False when the index is no graph page of the type.
    bool show(long testId, int index, int32_t channel, IGuideResult& result,
              const std::shared_ptr<orvex::IStandard>& standard, const char* where) const;

private:
    XGraph& m_graph;
    orvex::XTgContentPane& m_contents;
};

} // namespace OrvexQuelo4
