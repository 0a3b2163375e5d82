/*
 * Configures the shared time box for minutes and seconds, with the hidden hours still counting in
 * the value.
 */
#include "plugin/editors/XTimeminBox.h"

namespace {
// The system's title-bar text colour; the container covers it.
constexpr uint32_t kCaptionText = 0x80000009;
} // namespace

// Hours are not capped: 100 hidden hours stay 100, where a capped box would show 0.
XTimeminBox::XTimeminBox(QWidget* parent)
    : XTimeBoxBase(Design{.object = "XTimeminBox",
                          .size = QSize(1080, 300),
                          .backColor = kCaptionText,
                          .hoursShown = false,
                          .secondsShown = true,
                          .firstDelimiterShown = false,
                          .secondDelimiterShown = true,
                          .hoursCapped = false,
                          .spinWithoutBox = true},
                   parent) {}
