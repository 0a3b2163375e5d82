/*
 * Sets up the shared result grid with five columns, whose keys pre, val, hi and lo match the cells
 * the base class fills for each row.
 */
#include "plugin/views/XResultFlow.h"

namespace OrvexQuelo4 {

namespace {
std::vector<XResultGrid::Column> flowColumns() {
    // No key: this column shows the row's own text.
    return {{"", "20218::Measurement", 2295, Qt::AlignLeft},
            {"pre", "20219::Preset value", 1440, Qt::AlignRight},
            {"val", "231::Value", 1440, Qt::AlignRight},
            {"hi", "232::High limit", 1440, Qt::AlignRight},
            {"lo", "233::Low limit", 1440, Qt::AlignRight}};
}
} // namespace

XResultFlow::XResultFlow(QWidget* parent) : XResultFlow(parent, "XResultFlow") {}

XResultFlow::XResultFlow(QWidget* parent, const char* className)
    : XResultGrid(parent, className, flowColumns()) {}

} // namespace OrvexQuelo4
