#pragma once

#include "graph/ui/XGraph.h"

namespace orvex {
class GridControl;
}

// The second graph panel of the library, a near twin of XGraph: a taller design, no channel
// label (the legend keys always start at the same place), no mouse-down event and a hidden
// detail grid that nothing uses. The pipelines bind to it as to a graph panel, so it is one.
class XGraphChannel : public XGraph {
    Q_OBJECT
public:
    explicit XGraphChannel(QWidget* parent = nullptr);

    void Initialize(EQuelo4GraphType egtGraphType, const std::shared_ptr<CDynamicArray>& cdaDataStream,
                    const QString& GraphTitle) {
        XGraph::Initialize(egtGraphType, cdaDataStream, GraphTitle, 0);
    }

    // The detail grid of the design ("vbalGridDetView"); it stays hidden.
    orvex::GridControl* DetailGrid() const { return m_gridDetView; }

private:
    static Design channelDesign();

    orvex::GridControl* m_gridDetView;
};
