#pragma once

#include "host/ITestElement.h"

#include <memory>

namespace orvex {

class TestFilter;
class TestInfo;

// The host's base test element: what every test step has (ids, parent, name, report filter,
// configuration, limits, result) and its storage. The plug-in's test elements create one and
// forward to it; they hand it their configuration, limits and result with the setters.
//
// Stored form:
//   <TestElement PlugInID="Quelo4" TestID="100" ID="100">
//     <Info Name="Flow test" AltName="Flow test" Description=""/>
//     <Filter IncludeInReport="1"/>
//     <PlugInData .../>       the configuration's element
//     <ExpectedResult .../>   the limits' element
//     <ResultItem .../>       the result's element
//   </TestElement>
// Load also takes a "ResultItem" element alone (into the result); any other tag raises the host
// error BadTestElementDocument and loads nothing. A "ResultItem" inside a "TestElement" is loaded
// only into a result object the element already has: the host hands it over again with a Load of
// its own, for elements that make their result object then.
class BaseTestElement : public ITestElement, public std::enable_shared_from_this<BaseTestElement> {
public:
    BaseTestElement();

    QString PlugInID() const override { return m_plugInId; }
    long TestID() const override { return m_testId; }
    long ID() const override { return m_id; }
    void SetID(long id) override { m_id = id; }
    std::shared_ptr<ITestElement> Parent() const override { return m_parent.lock(); }
    void SetParent(const std::shared_ptr<ITestElement>& parent) override { m_parent = parent; }
    std::shared_ptr<ITestInfo> Info() const override;
    std::shared_ptr<ITestFilter> Filter() const override;
    std::shared_ptr<IResultData> Result() const override { return m_result; }
    std::shared_ptr<ILimitData> Limits() const override { return m_limits; }
    std::shared_ptr<IConfigData> Configuration() const override { return m_configuration; }
    void Initialize(const QString& plugInId, long testId, long elementId) override;
    // A new base element with the same ids, name and filter, and clones of the configuration and
    // the limits; no result (a new step has none yet).
    std::shared_ptr<ITestElement> Clone() override;
    void Perform(const std::shared_ptr<ITestSetup>&) override {}
    void Load(const std::shared_ptr<IXmlElement>& element, const std::shared_ptr<IProgressLog>& log) override;
    std::shared_ptr<IXmlElement> Save(const std::shared_ptr<IXmlDocument>& owner, long saveMode) override;
    // The configuration, then the limits (which prepare the standards of the result rows), then
    // the result.
    void PrintReport(const std::shared_ptr<IReport>& report, const std::shared_ptr<ITestSetup>& setup) override;
    bool QuerySetParent(const std::shared_ptr<ITestElement>&) override { return true; }
    void Terminate() override;
    void UpdateReferences() override {}
    QList<QStringList> GetMeasurementList() override { return {}; }

    void SetConfiguration(const std::shared_ptr<IConfigData>& configuration) { m_configuration = configuration; }
    void SetLimits(const std::shared_ptr<ILimitData>& limits) { m_limits = limits; }
    void SetResult(const std::shared_ptr<IResultData>& result) { m_result = result; }
    bool terminated() const { return m_terminated; }

private:
    QString m_plugInId;
    long m_testId = 0;
    long m_id = 0;
    std::weak_ptr<ITestElement> m_parent;
    std::shared_ptr<TestInfo> m_info;
    std::shared_ptr<TestFilter> m_filter;
    std::shared_ptr<IConfigData> m_configuration;
    std::shared_ptr<ILimitData> m_limits;
    std::shared_ptr<IResultData> m_result;
    bool m_terminated = false;
};

} // namespace orvex
