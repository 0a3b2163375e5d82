#pragma once

#include <QString>

namespace orvex {

// The answer of IOrvexMLCQuery::QueryMTI: three texts and a status. The analyzer libraries fill
// Name with the model name and Status with the identification status (1 confirmed, 0 not).
struct MLCQueryRecord {
    QString Name;
    QString Text2;
    QString Text3;
    long Status = 0;
};

} // namespace orvex
