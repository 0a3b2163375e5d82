#pragma once

#include <QString>
#include <memory>

namespace orvex {
class IMtiList;
class IXmlDocument;
class IXmlElement;
} // namespace orvex

namespace orvex::app {

// The analyzer records of an element's last run, as the document keeps them: the plug-in
// registers the run's analyzers in the run's test setup, and its printed report finds the
// analyzer of each channel there, after the run and after the document is opened again.
//
//   <Analyzers>
//     <Analyzer Owner="Quelo4" ID="1" Name="Quelo-4 Plus #1" SerialNumber="10001" Firmware="2.10">
//       <Property Name="WORKCHA">SN #00011,SN #00012,SN #00013,SN #00014</Property>
//     </Analyzer>
//   </Analyzers>
//
// The element follows its test element in the document. Records are written in list order,
// their properties in their own order, so a document read and written again is the same.
class AnalyzerRecords {
public:
    static constexpr const char* kTag = "Analyzers";

    // None for an empty list.
    static std::shared_ptr<IXmlElement> save(const IMtiList& records, IXmlDocument& doc);
    // Appends the records of the element to the list; false, with `error`, for an element of
    // another kind or a record without its id.
    static bool load(const IXmlElement& element, IMtiList& records, QString& error);
};

} // namespace orvex::app
