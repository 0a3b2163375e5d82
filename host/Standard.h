/*
 * Holds one standard in memory: its names, a kind number and an ordered list of limits, filled by
 * Initialize and then AddLimit.
 */
#pragma once

#include "host/IStandard.h"

namespace orvex {

// The host's limit standard.
class Standard : public IStandard {
public:
    void Initialize(const QString& alphaName, const QString& completeName, int kind) override;
    QString AlphaName() const override { return m_alphaName; }
    QString CompleteName() const override { return m_completeName; }
    // The vector is a copy, but its limits are shared with this standard.
    std::vector<std::shared_ptr<ILimit>> Limits() const override { return m_limits; }
    void AddLimit(const std::shared_ptr<ILimit>& limit) override;
    void RemoveLimit(const std::shared_ptr<ILimit>& limit) override;
    // A copy with copies of the limits.
    std::shared_ptr<IStandard> Clone() const override;

    // Not an override here, so Standards::Save casts to Standard to reach it.
    int kind() const { return m_kind; }

private:
    QString m_alphaName;
    QString m_completeName;
    int m_kind = 1;
    std::vector<std::shared_ptr<ILimit>> m_limits;
};

} // namespace orvex
