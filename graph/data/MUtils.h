#pragma once

#include "graph/data/GraphTypes.h"

#include <QString>
#include <QStringList>
#include <cstdint>

// Text and time-label helpers of the graph library.
namespace MUtils {

// "hh:mm:ss" of the absolute value; hours are not wrapped (100 hours give "100:00:00").
QString SecondsToTime(int64_t seconds);
// The caption of a time unit for menus and labels, translated; empty for an unknown unit.
QString TimeUnitCaption(int32_t unit);
// The same caption as a module text ("NNNNN::[unit]"), not translated; empty for an unknown unit.
QString TimeUnitCaptionText(int32_t unit);
// A leading "0" below 10.
QString PadTwoDigits(int64_t n);
// Seconds between two time labels on an axis spanning `span` seconds, on screen and on paper.
int32_t TimeLabelStep(double span);
// A text of the graph library's module ("NNNNN::English"), translated, with its parameters.
QString translated(const QString& text, const QStringList& parameters = {});

} // namespace MUtils
