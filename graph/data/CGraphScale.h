#pragma once

#include <memory>

namespace orvex {
class IXmlDocument;
class IXmlElement;
} // namespace orvex

// The axis settings of one graph as the user last left them.
class CGraphScale {
public:
    bool AutoScaleX = true;
    float Xmax = 0; // end of the X axis (minimum plus span)
    float Xmin = 0;
    bool AutoScaleY = true;
    float Ymax = 0;
    float Ymin = 0;

    // A container element (tag "Scale"; the caller renames it) with one "Scale" child per axis.
    std::shared_ptr<orvex::IXmlElement> SaveXML(const std::shared_ptr<orvex::IXmlDocument>& ixdOwner) const;
    // Reads every child of the container, whatever its tag: "Axis" "X" selects the X axis, any
    // other value the Y axis; a later child for the same axis wins.
    void LoadXML(const std::shared_ptr<orvex::IXmlElement>& ixeIn);

private:
    void LoadAxis(const orvex::IXmlElement& axis, bool& autoScale, float& min, float& max);
};
