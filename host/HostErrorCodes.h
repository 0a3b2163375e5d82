#pragma once

#include <cstdint>

// The host error codes of this system. The deliverables raise the first group through the
// host's error service with the module key "Quelo4"; the host's own services raise the second.
namespace orvex::hosterr {

constexpr uint32_t PlugInNotInitialized = 0x8004A229;
constexpr uint32_t NoTemplateForTestType = 0x8004A233;
constexpr uint32_t BadTestElementTag = 0x8004A2C8;
constexpr uint32_t BadConfigurationTag = 0x8004A3C2;   // also a time-span setting not "TCSettings"
constexpr uint32_t TimeSpanSettingNotCreated = 0x8004A3C3;
constexpr uint32_t BadResultTag = 0x8004A3EB;
constexpr uint32_t ResultNotCreated = 0x8004A3EC;
constexpr uint32_t BadMeasurementElement = 0x8004A3FF;
constexpr uint32_t MeasurementNotCreated = 0x8004A400;
constexpr uint32_t BadLimitsTag = 0x8004A4EE;
constexpr uint32_t NoTrumpetCurvePreset = 0x8004A68B;
constexpr uint32_t BadWaveformElement = 0x80049096;
constexpr uint32_t WaveformElementNotCreated = 0x80049095;
constexpr uint32_t WaveformError = 0x80047730;

// The host's own services (module key "Orvex").
constexpr uint32_t XmlNotWellFormed = 0x80040A01;     // a document text or file that is not XML
constexpr uint32_t XmlBadElement = 0x80040A02;        // an element the host cannot place or read
constexpr uint32_t XmlFileError = 0x80040A03;         // a document file that cannot be read or written
constexpr uint32_t BadStandardsTag = 0x80040A10;      // limit standards element with a wrong tag
constexpr uint32_t BadLimitExpression = 0x80040A11;   // a limit expression the host cannot evaluate
constexpr uint32_t BadTestGuideSettingsTag = 0x80040A20;
constexpr uint32_t BadStatusTag = 0x80040A21;
constexpr uint32_t BadTestElementDocument = 0x80040A30; // a stored test element the host cannot read
constexpr uint32_t ReportFileError = 0x80040A40;      // the report's PDF cannot be written

} // namespace orvex::hosterr
