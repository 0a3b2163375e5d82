#pragma once

#include "plugin/editors/XTimeBoxBase.h"

// The hh:mm time box of the editor pages (stop times, lockout times): hours and minutes shown,
// the seconds box hidden but part of the value. A page lays it over the grid cell it edits,
// fills it with SetValue, reads Value(0) on every ValueChanged and locks it with the page.
// Hours above 99 show as 0.
class XTimeBoxTimeReached : public XTimeBoxBase {
    Q_OBJECT
public:
    explicit XTimeBoxTimeReached(QWidget* parent = nullptr);

    using XTimeBoxBase::Locked;
    using XTimeBoxBase::SetValue;
};
