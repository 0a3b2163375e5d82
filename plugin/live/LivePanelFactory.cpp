/*
 * Makes the live panel for a test type by way of the class factory. Static initialisation
 * registers the four panel classes under their ProgIDs and then installs this layer; later,
 * createLivePanel looks up the ProgID, has the control made and turns to the layer below when that
 * yields no panel.
 */
#include "plugin/live/LivePanelFactory.h"

#include "platform/automation/ClassFactory.h"
#include "plugin/live/XTempResultsDualFlow.h"
#include "plugin/live/XTempResultsFlow.h"
#include "plugin/live/XTempResultsOccl.h"
#include "plugin/live/XTempResultsPCA.h"

namespace OrvexQuelo4 {

namespace {

// Gives every panel class a plain function of the same signature, which the table can hold as a
// pointer.
template <class Panel> QWidget* makePanel(QWidget* parent) {
    return new Panel(parent);
}

struct PanelType {
    long testId;
    QString progId;
    QWidget* (*create)(QWidget* parent);
};

// The live panel of each test type, under its ProgID.
const PanelType kPanels[] = {
    {100, QStringLiteral("OrvexQuelo4.XTempResultsFlow"), &makePanel<XTempResultsFlow>},
    {200, QStringLiteral("OrvexQuelo4.XTempResultsOccl"), &makePanel<XTempResultsOccl>},
    {300, QStringLiteral("OrvexQuelo4.XTempResultsDualFlow"), &makePanel<XTempResultsDualFlow>},
    {400, QStringLiteral("OrvexQuelo4.XTempResultsPCA"), &makePanel<XTempResultsPCA>},
};

// Must stay below kPanels: objects in one source file are initialised in order of definition, and
// this loop reads the table.
[[maybe_unused]] const bool kRegistered = [] {
    for (const PanelType& type : kPanels)
        orvex::ClassFactory::instance().registerControl(type.progId, type.create);
    return true;
}();

// 200 gives the occlusion panel's ProgID; a type not in the table, such as 500, gives an empty
// string, which createPanel turns into null.
QString progIdOf(long testId) {
    for (const PanelType& type : kPanels)
        if (type.testId == testId) return type.progId;
    return QString();
}

// The window's panels are the real ones from the moment the plug-in is loaded.
[[maybe_unused]] const bool kLivePanelsInstalled = (installLivePanels(), true);

} // namespace

ILivePanel* LivePanelFactory::createPanel(long testId, QWidget* parent) {
    const QString progId = progIdOf(testId);
    if (progId.isEmpty()) return nullptr;
    QWidget* control = orvex::ClassFactory::instance().createControl(progId, parent);
    auto* panel = qobject_cast<ILivePanel*>(control);
    // A control of another class is deleted here, or it would stay behind as a child of the
    // parent.
    if (!panel) delete control;
    return panel;
}

ILivePanel* LivePanelFactory::createLivePanel(long testId, QWidget* parent) {
    if (ILivePanel* panel = createPanel(testId, parent)) return panel;
    return LayeredViewFactory::createLivePanel(testId, parent);
}

void installLivePanels() {
    LayeredViewFactory::install<LivePanelFactory>();
}

} // namespace OrvexQuelo4
