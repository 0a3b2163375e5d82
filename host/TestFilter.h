/*
 * Holds one flag saying whether a filter appears in the report, true until changed.
 */
#pragma once

#include "host/ITestFilter.h"

namespace orvex {

class TestFilter : public ITestFilter {
public:
    bool IncludeInReport() const override { return m_include; }
    void SetIncludeInReport(bool include) override { m_include = include; }

private:
    bool m_include = true;
};

} // namespace orvex
