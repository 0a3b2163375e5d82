/*
 * Lets the host handle a test step without knowing the plug-in class behind it: identity, parts,
 * run, storage and printing all go through pure virtual calls. The parts come as shared pointers
 * to non-const objects, so even a const element hands out parts that can be changed.
 */
#pragma once

#include "host/IHostObject.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace orvex {

class IConfigData;
class ILimitData;
class IProgressLog;
class IReport;
class IResultData;
class ITestFilter;
class ITestInfo;
class ITestSetup;
class IXmlDocument;
class IXmlElement;

// A test step of a test document.
class ITestElement : public virtual IHostObject {
public:
    virtual QString PlugInID() const = 0;
    virtual long TestID() const = 0;
    virtual long ID() const = 0;
    virtual void SetID(long id) = 0;
    virtual std::shared_ptr<ITestElement> Parent() const = 0;
    // If a parent owns its children through shared pointers, storing this one strongly too would
    // form a cycle that is never freed.
    virtual void SetParent(const std::shared_ptr<ITestElement>& parent) = 0;
    virtual std::shared_ptr<ITestInfo> Info() const = 0;
    virtual std::shared_ptr<ITestFilter> Filter() const = 0;
    virtual std::shared_ptr<IResultData> Result() const = 0;
    virtual std::shared_ptr<ILimitData> Limits() const = 0;
    virtual std::shared_ptr<IConfigData> Configuration() const = 0;
    virtual void Initialize(const QString& plugInId, long testId, long elementId) = 0;
    virtual std::shared_ptr<ITestElement> Clone() = 0;
    // Returns nothing: the result goes back through the setup, whose CommitResult takes the
    // element.
    virtual void Perform(const std::shared_ptr<ITestSetup>& setup) = 0;
    virtual void Load(const std::shared_ptr<IXmlElement>& element, const std::shared_ptr<IProgressLog>& log) = 0;
    // The owner is passed in because an XML element is made through a document and belongs to it.
    virtual std::shared_ptr<IXmlElement> Save(const std::shared_ptr<IXmlDocument>& owner, long saveMode) = 0;
    virtual void PrintReport(const std::shared_ptr<IReport>& report, const std::shared_ptr<ITestSetup>& setup) = 0;
    virtual bool QuerySetParent(const std::shared_ptr<ITestElement>& parent) = 0;
    virtual void Terminate() = 0;
    virtual void UpdateReferences() = 0;
    // Rows of (measurement code, caption, "1").
    virtual QList<QStringList> GetMeasurementList() = 0;
};

} // namespace orvex
