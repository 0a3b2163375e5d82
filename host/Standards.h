#pragma once

#include "host/IStandards.h"
#include "host/IStandardsCheck.h"

#include <memory>
#include <vector>

namespace orvex {

class ITestElement;

// The host's collection of limit standards, with its judgement (IStandardsCheck) and its XML:
//   <Standards>
//     <Standard AlphaName="ISO" CompleteName="IEC 60601-2-24" Kind="1">
//       <Limit Key="MAVGFR" Unit="ml/h" Expression="X+(X*Y%)" High="25" Low="-25"/>
//     </Standard>
//   </Standards>
// High and Low are written only for a side in use, as "." number texts; Description and Remark
// only when not empty. The tag of the outer element is free (the limit data renames it to
// "ExpectedResult"); Load reads any tag.
class Standards : public IStandards, public IStandardsCheck {
public:
    int Count() const override { return static_cast<int>(m_items.size()); }
    std::vector<std::shared_ptr<IStandard>> Items() const override { return m_items; }
    std::shared_ptr<IStandard> Find(int kind, const QString& alphaName, const QString& completeName) const override;
    std::shared_ptr<IStandards> Clone() const override;
    // Replaces the collection by the standards of the element. A limit or standard that cannot be
    // read is skipped and written to the log (when there is one); the rest still loads.
    void Load(const std::shared_ptr<IXmlElement>& element, const std::shared_ptr<IProgressLog>& log) override;
    std::shared_ptr<IXmlElement> Save(const std::shared_ptr<IXmlDocument>& owner) const override;
    void Add(const std::shared_ptr<IStandard>& standard) override;
    void Clear() override { m_items.clear(); }
    void SetOwner(const std::shared_ptr<ITestElement>& owner) override { m_owner = owner; }

    std::shared_ptr<IStandards> FindFailed(const std::shared_ptr<IMeasurement>& measurement,
                                           const std::shared_ptr<IStandards>& selected) const override;

    std::shared_ptr<ITestElement> owner() const { return m_owner.lock(); }

    // The host's own judgement of a measurement that does not judge itself: 2 when a limit of the
    // standard whose key begins the measurement's limit key fails, 0 otherwise.
    static long judge(const IMeasurement& measurement, const IStandard& standard);

private:
    std::vector<std::shared_ptr<IStandard>> m_items;
    std::weak_ptr<ITestElement> m_owner;
};

} // namespace orvex
