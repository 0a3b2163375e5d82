/*
 * Supplies do-nothing defaults for a graph's axis ranges, autoscale switches and display flags,
 * plus an XML save and load pair. The class has no fields, so a value passed to a set method is
 * dropped and the matching get still answers its default.
 */
#pragma once

#include <memory>

namespace orvex {
class IXmlDocument;
class IXmlElement;
} // namespace orvex

// A settings interface of the library's published automation interface. Nothing implements or
// calls it; every get answers False or 0, every let does nothing.
class IGraphSettings {
public:
    virtual ~IGraphSettings() = default;

    virtual bool AutoScaleX() const { return false; }
    virtual void setAutoScaleX(bool fAutoScale) { (void)fAutoScale; }
    virtual bool AutoScaleY() const { return false; }
    virtual void setAutoScaleY(bool fAutoScale) { (void)fAutoScale; }
    // By default the maximum and minimum of both axes are 0, so code that divides by the span must
    // check for 0 first.
    virtual float Xmax() const { return 0; }
    virtual void setXmax(float rMax) { (void)rMax; }
    virtual float Xmin() const { return 0; }
    virtual void setXmin(float rMin) { (void)rMin; }
    virtual float Ymax() const { return 0; }
    virtual void setYmax(float rMax) { (void)rMax; }
    virtual float Ymin() const { return 0; }
    virtual void setYmin(float rMin) { (void)rMin; }
    virtual bool ShowDetectLevel() const { return false; }
    virtual void setShowDetectLevel(bool fShow) { (void)fShow; }
    virtual bool ShowLimits() const { return false; }
    virtual void setShowLimits(bool fShow) { (void)fShow; }
    virtual bool ShowMax() const { return false; }
    virtual void setShowMax(bool fShow) { (void)fShow; }
    virtual bool ShowMin() const { return false; }
    virtual void setShowMin(bool fShow) { (void)fShow; }
    virtual std::shared_ptr<orvex::IXmlElement> Save(const std::shared_ptr<orvex::IXmlDocument>& ixdOwner) {
        (void)ixdOwner;
        // Null means no element was made, so a caller has to test the result before adding it to a
        // document.
        return nullptr;
    }
    virtual void Load(const std::shared_ptr<orvex::IXmlElement>& ixeIn) { (void)ixeIn; }
};
