#pragma once

#include <cstdint>

// Enumerations of the graph library's automation interface. Their numbers are stored in test
// documents and in the registry, so they never change.

enum ETCTimeUnit : int32_t {
    etu_dT = 0,      // multiples of the sample interval
    etu_Minutes = 1, // whole minutes
    etu_HHMM = 2,    // hours and minutes, "hh:mm"
};

enum ESpanFormat : int32_t {
    esfString = 0,
    esfArray = 1,
};

enum EParseStatus : int32_t {
    epsSuccess = 0,
    epsInvalidChar = 1,
    epsInvalidTime = 2,
    epsSyntaxError = 4,
    epsNoString = 5,
    epsIllegalRange = 6,
};

enum EQuelo4GraphType : int32_t {
    egtFlowTime = 0,
    egtTrumpetCurve = 1,
};

// Host error codes the graph library raises through the host's error service.
namespace GraphErrors {
constexpr long TCSettingsWrongTag = 0x8004A3C2;   // element is not "TCSettings"
constexpr long TCSettingsNotCreated = 0x8004A3C3; // "TCSettings" could not be created
constexpr long WaveformNotCreated = 0x80049095;   // waveform, range or graph settings element not created
constexpr long WaveformWrongTag = 0x80049096;     // waveform, range or graph settings element of another tag
constexpr long WaveformOther = 0x80047730;        // any other failure of the waveform XML
constexpr long WaveformPassOn = 0x80047737;       // passed on unchanged like the two above
} // namespace GraphErrors
