/*
 * Keeps the common part of a test step and moves it to and from XML. Load fills the ids, name and
 * filter itself and passes each remaining child element to the configuration, limits or result
 * object that was set beforehand. Save writes the same tree back, asking those objects for their
 * own elements. They are optional, so each use checks for null. Terminate drops them, after which
 * loading, saving and printing cover only what the element holds itself.
 */
#include "host/BaseTestElement.h"

#include "host/HostErrorCodes.h"
#include "host/HostErrorService.h"
#include "host/IConfigData.h"
#include "host/ILimitData.h"
#include "host/IProgressLog.h"
#include "host/IResultData.h"
#include "host/IXmlDocument.h"
#include "host/IXmlElement.h"
#include "host/IXmlNodeList.h"
#include "host/TestFilter.h"
#include "host/TestInfo.h"
#include "platform/automation/Runtime.h"

namespace orvex {

namespace {
const QString kElementSource = QStringLiteral("BaseTestElement");

// Text that is not numeric counts as 0, so an unreadable id does not stop a load.
long number(const QString& text) {
    return rt::isNumeric(text) ? rt::toLong(rt::parseNumber(text)) : 0;
}

// The log is optional; without one the message is dropped.
void note(const std::shared_ptr<IProgressLog>& log, int severity, const QString& text) {
    if (log) log->Add(severity, kElementSource, text);
}
} // namespace

BaseTestElement::BaseTestElement()
    : m_info(std::make_shared<TestInfo>()), m_filter(std::make_shared<TestFilter>()) {}

std::shared_ptr<ITestInfo> BaseTestElement::Info() const {
    return m_info;
}

std::shared_ptr<ITestFilter> BaseTestElement::Filter() const {
    return m_filter;
}

void BaseTestElement::Initialize(const QString& plugInId, long testId, long elementId) {
    m_plugInId = plugInId;
    m_testId = testId;
    m_id = elementId;
}

std::shared_ptr<ITestElement> BaseTestElement::Clone() {
    // Name and filter are copied by value into the objects the copy made for itself, so later
    // edits to one step leave the other alone.
    auto copy = std::make_shared<BaseTestElement>();
    copy->Initialize(m_plugInId, m_testId, m_id);
    *copy->m_info = *m_info;
    *copy->m_filter = *m_filter;
    // Only a weak link to the same parent; cloning does not tell the parent about the copy.
    copy->m_parent = m_parent;
    if (m_configuration) copy->m_configuration = m_configuration->Clone();
    if (m_limits) copy->m_limits = m_limits->Clone();
    return copy;
}

void BaseTestElement::Load(const std::shared_ptr<IXmlElement>& element,
                           const std::shared_ptr<IProgressLog>& log) {
    // A null element yields an empty tag, which matches neither accepted tag and so ends in the
    // error below.
    const QString tag = element ? element->TagName() : QString();
    if (tag == QStringLiteral("ResultItem")) {
        if (m_result)
            m_result->Load(element, log);
        else
            note(log, 2, QStringLiteral("A stored result, but the test element has no result object"));
        return;
    }
    // The code below relies on RaiseError not returning, as element may be null here. The check
    // comes before the first assignment, so a rejected document leaves the element unchanged.
    if (tag != QStringLiteral("TestElement"))
        HostErrorService::RaiseError(QStringLiteral("Orvex"), hosterr::BadTestElementDocument, kElementSource, 0,
                                     {tag});

    m_plugInId = element->GetAttribute(QStringLiteral("PlugInID"));
    m_testId = number(element->GetAttribute(QStringLiteral("TestID")));
    m_id = number(element->GetAttribute(QStringLiteral("ID")));
    // Children are told apart by tag, so their order does not matter. A missing child leaves the
    // current values as they are, and a repeated "Info" overwrites the earlier one.
    auto children = element->ChildNodes();
    for (int i = 0; i < children->Count(); ++i) {
        auto child = children->Item(i);
        const QString t = child->TagName();
        if (t == QStringLiteral("Info")) {
            m_info->SetName(child->GetAttribute(QStringLiteral("Name")),
                            child->GetAttribute(QStringLiteral("Description")));
            m_info->SetAltName(child->GetAttribute(QStringLiteral("AltName")));
        } else if (t == QStringLiteral("Filter")) {
            // Only the exact text "0" excludes the step from the report; other text, even empty,
            // includes it.
            m_filter->SetIncludeInReport(child->GetAttribute(QStringLiteral("IncludeInReport")) !=
                                         QStringLiteral("0"));
        } else if (t == QStringLiteral("PlugInData")) {
            if (m_configuration)
                m_configuration->Load(child, log);
            else
                note(log, 2,
                     QStringLiteral("A stored configuration, but the test element has no configuration"));
        } else if (t == QStringLiteral("ExpectedResult")) {
            if (m_limits)
                m_limits->Load(child, log);
            else
                note(log, 2, QStringLiteral("Stored limits, but the test element has no limit data"));
        } else if (t == QStringLiteral("ResultItem")) {
            // An element that makes its result object only for a stored result gets it from the
            // host with a Load of its own ("ResultItem"), after this one.
            if (m_result) m_result->Load(child, log);
        } else {
            // An unknown child is logged with the lower number 1 and skipped, so the rest of the
            // element still loads.
            note(log, 1, QStringLiteral("Unknown element \"%1\" skipped").arg(t));
        }
    }
}

std::shared_ptr<IXmlElement> BaseTestElement::Save(const std::shared_ptr<IXmlDocument>& owner, long) {
    if (!owner) return nullptr;
    auto element = owner->CreateElement(QStringLiteral("TestElement"));
    element->SetAttribute(QStringLiteral("PlugInID"), m_plugInId);
    element->SetAttribute(QStringLiteral("TestID"), QString::number(m_testId));
    element->SetAttribute(QStringLiteral("ID"), QString::number(m_id));
    auto info = owner->CreateElement(QStringLiteral("Info"));
    info->SetAttribute(QStringLiteral("Name"), m_info->Name());
    info->SetAttribute(QStringLiteral("AltName"), m_info->AltName());
    info->SetAttribute(QStringLiteral("Description"), m_info->Description());
    element->AppendChild(info);
    auto filter = owner->CreateElement(QStringLiteral("Filter"));
    filter->SetAttribute(QStringLiteral("IncludeInReport"),
                         m_filter->IncludeInReport() ? QStringLiteral("1") : QStringLiteral("0"));
    element->AppendChild(filter);
    // These three elements come from the objects' own Save and are appended unless null. Load
    // finds them again only under the tags "PlugInData", "ExpectedResult" and "ResultItem".
    if (m_configuration)
        if (auto e = m_configuration->Save(owner)) element->AppendChild(e);
    if (m_limits)
        if (auto e = m_limits->Save(owner)) element->AppendChild(e);
    if (m_result)
        if (auto e = m_result->Save(owner)) element->AppendChild(e);
    return element;
}

void BaseTestElement::PrintReport(const std::shared_ptr<IReport>& report,
                                  const std::shared_ptr<ITestSetup>& setup) {
    if (!report) return;
    if (m_configuration) m_configuration->PrintReport(report);
    if (m_limits) m_limits->PrintReport(report, setup);
    if (m_result) m_result->PrintReport(report, setup);
}

void BaseTestElement::Terminate() {
    // Releases this element's share of the objects; others holding them keep them alive. Ids, name
    // and filter stay readable.
    m_configuration.reset();
    m_limits.reset();
    m_result.reset();
    m_parent.reset();
    m_terminated = true;
}

} // namespace orvex
