#pragma once

#include "host/IHostObject.h"

#include <memory>

namespace orvex {

class IMtiList;
class IStandards;
class ITestElement;

// The run context the host hands to ITestElement::Perform.
class ITestSetup : public virtual IHostObject {
public:
    // Whether the element may run now.
    virtual bool MayRun(const std::shared_ptr<ITestElement>& element) = 0;
    // The user action the test guide window was closed with (the host's action codes).
    virtual int UserAction() const = 0;
    virtual void SetUserAction(int action) = 0;
    // The standards the user selected for judging, or none.
    virtual std::shared_ptr<IStandards> SelectedStandards() const = 0;
    // The element hands itself back with its result.
    virtual void CommitResult(const std::shared_ptr<ITestElement>& element) = 0;
    // The analyzer records of the test document.
    virtual std::shared_ptr<IMtiList> Mtis() const = 0;
};

} // namespace orvex
