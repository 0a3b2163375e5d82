#include "plugin/live/LivePanelFactory.h"

#include "platform/automation/ClassFactory.h"
#include "plugin/live/XTempResultsDualFlow.h"
#include "plugin/live/XTempResultsFlow.h"
#include "plugin/live/XTempResultsOccl.h"
#include "plugin/live/XTempResultsPCA.h"

namespace OrvexQuelo4 {

namespace {

const orvex::ClassRegistration kFlow(QStringLiteral("OrvexQuelo4.XTempResultsFlow"),
                                     orvex::ClassFactory::ControlCreator([](QWidget* parent) -> QWidget* {
                                         return new XTempResultsFlow(parent);
                                     }));
const orvex::ClassRegistration kOccl(QStringLiteral("OrvexQuelo4.XTempResultsOccl"),
                                     orvex::ClassFactory::ControlCreator([](QWidget* parent) -> QWidget* {
                                         return new XTempResultsOccl(parent);
                                     }));
const orvex::ClassRegistration kDualFlow(QStringLiteral("OrvexQuelo4.XTempResultsDualFlow"),
                                         orvex::ClassFactory::ControlCreator([](QWidget* parent) -> QWidget* {
                                             return new XTempResultsDualFlow(parent);
                                         }));
const orvex::ClassRegistration kPCA(QStringLiteral("OrvexQuelo4.XTempResultsPCA"),
                                    orvex::ClassFactory::ControlCreator([](QWidget* parent) -> QWidget* {
                                        return new XTempResultsPCA(parent);
                                    }));

QString progIdOf(long testId) {
    switch (testId) {
    case 100:
        return QStringLiteral("OrvexQuelo4.XTempResultsFlow");
    case 200:
        return QStringLiteral("OrvexQuelo4.XTempResultsOccl");
    case 300:
        return QStringLiteral("OrvexQuelo4.XTempResultsDualFlow");
    case 400:
        return QStringLiteral("OrvexQuelo4.XTempResultsPCA");
    default:
        return QString();
    }
}

// The window's panels are the real ones from the moment the plug-in is loaded.
[[maybe_unused]] const bool kInstalled = (installLivePanels(), true);

} // namespace

ILivePanel* LivePanelFactory::createPanel(long testId, QWidget* parent) {
    const QString progId = progIdOf(testId);
    if (progId.isEmpty()) return nullptr;
    QWidget* control = orvex::ClassFactory::instance().createControl(progId, parent);
    auto* panel = qobject_cast<ILivePanel*>(control);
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
