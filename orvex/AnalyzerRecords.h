#pragma once

#include <QString>
#include <map>
#include <memory>

namespace orvex {
class IMtiList;
class IXmlDocument;
class IXmlElement;
} // namespace orvex

namespace orvex::app {

// The analyzer records of an element's last run, as the document keeps them: the plug-in
// registers the run's analyzers in the run's test setup, and its printed report finds the
// analyzer of each channel there, after the run and after the document is opened again. Beside
// them, what the run said of each test channel it lost (the reason and when), which the report's
// line of a lost channel gives after the document is opened again as at the end of the run.
//
//   <Analyzers>
//     <Analyzer Owner="Quelo4" ID="1" Name="Quelo-4 Plus #1" SerialNumber="10001" Firmware="2.10">
//       <Property Name="WORKCHA">SN #00011,SN #00012,SN #00013,SN #00014</Property>
//     </Analyzer>
//     <LostChannel TestChannel="3">COM4: Unable to read from port, at 00:01:02 into the run</LostChannel>
//   </Analyzers>
//
// The element follows its test element in the document. Records are written in list order,
// their properties in their own order, then the lost channels by test channel, so a document
// read and written again is the same. A document written before lost channels were kept has
// none; a reader that knows only the records passes over them.
class AnalyzerRecords {
public:
    static constexpr const char* kTag = "Analyzers";
    // What the run said of its lost test channels, by test channel number.
    using LostChannels = std::map<int, QString>;

    // None for no records (`records` empty or null) and no lost channels.
    static std::shared_ptr<IXmlElement> save(const IMtiList* records, const LostChannels& lost,
                                             IXmlDocument& doc);
    // Appends the records of the element to the list and its lost channels to `lost`; false,
    // with `error`, for an element of another kind or a record without its id.
    static bool load(const IXmlElement& element, IMtiList& records, LostChannels& lost, QString& error);
};

} // namespace orvex::app
