#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// Time texts shared by the instrument library and the plug-in.

// "hh:mm:ss", a leading "-" for negative counts; hours are not capped at two digits.
QString SecondsToTimeString(int64_t seconds);
// A settings row's stop time ("hh:mm:ss") as the configuration's grid and report show it: "hh:mm"
// when its seconds are 0 (the column's caption asks for hh:mm), else whole, so that no table
// shows another stop time than the one the run uses.
QString StopTimeText(const QString& hhmmss);
// "hh:mm:ss" in seconds; nothing for a text that is no such time.
std::optional<int> TimeTextSeconds(const QString& hhmmss);
// Decimal text with a leading "0" below 10.
QString PrependZero(int64_t n);
