#pragma once

#include "plugin/editors/XTimeBoxBase.h"

// A time box of hours, minutes and seconds (hh:mm:ss) whose value only typing and stepping
// change; it starts at 00:00:00. Stepping past 99 hours goes on to 100 and more.
class XTimeBox : public XTimeBoxBase {
    Q_OBJECT
public:
    explicit XTimeBox(QWidget* parent = nullptr);
};
