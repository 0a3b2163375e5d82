/*
 * Reads and writes the button mask as an attribute of a TestGuideSettings element, and copies the
 * settings. Load and Save use the same tag and attribute name, so what Save writes Load accepts.
 */
#include "host/TestGuideSettings.h"

#include "host/HostErrorCodes.h"
#include "host/HostErrorService.h"
#include "host/IProgressLog.h"
#include "host/IXmlDocument.h"
#include "host/IXmlElement.h"
#include "platform/automation/Runtime.h"

namespace orvex {

std::shared_ptr<ITestGuideSettings> TestGuideSettings::Clone() const {
    return std::make_shared<TestGuideSettings>(*this);
}

// A null element yields an empty tag and is thus reported like a wrong one. A mask that isn't
// numeric leaves the current value in place and is logged if there is a log.
void TestGuideSettings::Load(const std::shared_ptr<IXmlElement>& element, const std::shared_ptr<IProgressLog>& log) {
    const QString tag = element ? element->TagName() : QString();
    if (tag != QStringLiteral("TestGuideSettings"))
        HostErrorService::RaiseError(QStringLiteral("Orvex"), hosterr::BadTestGuideSettingsTag,
                                     QStringLiteral("TestGuideSettings"), 0, {tag});
    const QString mask = element->GetAttribute(QStringLiteral("ButtonMask"));
    if (rt::isNumeric(mask))
        m_buttonMask = rt::toLong(rt::parseNumber(mask));
    else if (log)
        log->Add(1, QStringLiteral("TestGuideSettings"), QStringLiteral("ButtonMask \"%1\" is not a number").arg(mask));
}

// The new element is only returned; inserting it into the document is left to the caller.
std::shared_ptr<IXmlElement> TestGuideSettings::Save(const std::shared_ptr<IXmlDocument>& owner) const {
    if (!owner)
        return nullptr;
    auto element = owner->CreateElement(QStringLiteral("TestGuideSettings"));
    if (element)
        element->SetAttribute(QStringLiteral("ButtonMask"), QString::number(m_buttonMask));
    return element;
}

} // namespace orvex
