#include "vti/RunPorts.h"

#include "common/Guard.h"
#include "common/Trace.h"
#include "link/client/CQuelo4Channel.h"
#include "link/client/GGlobals.h"
#include "platform/automation/RuntimeError.h"
#include "vti/AccessCommon.h"
#include "vti/CVTIError.h"

#include <algorithm>

using OrvexQueloLink::GGlobals;

namespace vti {

void RunPorts::assign(int32_t count) {
    m_ports.assign(static_cast<size_t>(count) + 1, nullptr);
    m_uses.clear();
    forgetNumbers();
}

int32_t RunPorts::indexOf(int32_t port) const {
    for (size_t i = 1; i < m_ports.size(); ++i) {
        if (!m_ports[i]) continue;
        if (const auto kept = m_numbers.find(m_ports[i]); kept != m_numbers.end()) {
            if (kept->second == port) return static_cast<int32_t>(i);
            continue;
        }
        int32_t number = 0;
        try {
            number = m_ports[i]->Port();
            // A port the run holds open keeps its number until the run closes it.
            if (number != 0 && holds(m_ports[i])) m_numbers[m_ports[i]] = number;
        } catch (const orvex::RuntimeError&) {
            // Its link server has gone: the number the run kept for the open port still finds
            // it, so that the stop can wind its channels down.
            const auto kept = m_numbers.find(m_ports[i]);
            if (kept == m_numbers.end()) continue;
            number = kept->second;
        }
        if (number == port) return static_cast<int32_t>(i);
    }
    return 0;
}

RunPorts::PortPtr RunPorts::objectFor(int32_t port, const PortPtr& notThis) const {
    return orvex::guarded(
        VTI_WHERE("StartTest"),
        [&]() -> PortPtr {
            auto array = GGlobals::QueloArray();
            auto taken = [&](const PortPtr& p) {
                if (p == notThis) return true;
                return std::find(m_ports.begin() + 1, m_ports.end(), p) != m_ports.end();
            };
            // The object already open on this COM port is shared; the port must never be opened
            // twice, nor an object of another analyzer be taken for it.
            for (size_t i = 1; i < array.size() && port != 0; ++i)
                if (array[i] && array[i]->Port() == port) return array[i];
            for (size_t i = 1; i < array.size(); ++i)
                if (array[i] && !taken(array[i]) && array[i]->Port() == 0) return array[i];
            // Every object serves another port: the array grows by one.
            GGlobals::ArrayCount(GGlobals::ArrayCount() + 1);
            array = GGlobals::QueloArray();
            for (size_t i = array.size(); i-- > 1;)
                if (array[i] && !taken(array[i]) && array[i]->Port() == 0) return array[i];
            return nullptr;
        },
        PortPtr());
}

int32_t RunPorts::take(int32_t j, int32_t wanted, bool& isShared) {
    isShared = false;
    if (wanted <= 0) return ecsIllegalPort;
    // Other clients open and close objects of the array meanwhile: an object that turns out to
    // serve another port by the time it is opened is given up for the next candidate.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const PortPtr port = (*this)[j];
        if (!port) return ecsErrorUnknown;
        const int32_t current = port->Port();
        if (current == wanted) {
            port->IncRefCount();
            forgetNumbers();
            if (port->Port() == wanted) {
                // The only user after all (its last user left meanwhile): this run is its opener.
                ++m_uses[port];
                m_numbers[port] = wanted;
                isShared = port->RefCount() > 1;
                if (isShared) port->AssignEventComm();
                return 0;
            }
            port->ClosePort(); // the port closed before the use counted: give it back
            forgetNumbers();
        } else if (current == 0) {
            port->OpenPort(static_cast<int16_t>(wanted), access::kSettings);
            forgetNumbers();
            if (port->Port() == wanted) {
                // Another client opened it at the same moment: this use shares it.
                ++m_uses[port];
                m_numbers[port] = wanted;
                isShared = port->RefCount() > 1;
                if (isShared) port->AssignEventComm();
                return 0;
            }
            const int32_t status = port->Status();
            const PortPtr other = objectFor(wanted, port);
            // A failed open is final unless another object of the array now serves the port.
            if (port->Port() == 0 && (!other || other->Port() != wanted))
                return status != 0 ? status : ecsErrorUnknown;
            (*this)[j] = other;
            forgetNumbers();
            continue;
        }
        (*this)[j] = objectFor(wanted, port);
        forgetNumbers();
    }
    return ecsPortBusy;
}

void RunPorts::release(int32_t j, const QString& traceText) {
    const PortPtr port = (*this)[j];
    if (!port) return;
    mTrace::Trace(traceText + QString::number(port->RefCount()));
    giveBack(port);
    if (port->RefCount() <= 0) {
        port->StopTestFlag(true);
        (*this)[j].reset();
    }
}

bool RunPorts::holds(const PortPtr& port) const {
    const auto use = m_uses.find(port);
    return port && use != m_uses.end() && use->second > 0;
}

bool RunPorts::giveBack(const PortPtr& port) {
    if (!holds(port)) {
        // Already given back (the user's stop came first): the port's other users keep theirs.
        if (port) mTrace::Trace(QStringLiteral("Close Port skipped, the run holds no use"));
        return false;
    }
    if (--m_uses[port] <= 0) m_uses.erase(port);
    port->ClosePort();
    forgetNumbers();
    return true;
}

int32_t RunPorts::openNumber(const PortPtr& port) {
    if (const auto known = m_numbers.find(port); known != m_numbers.end()) return known->second;
    const int32_t number = port->Port();
    // A closed port is asked again: it may be opened by the time of the next pass.
    if (number != 0) m_numbers[port] = number;
    return number;
}

void RunPorts::forgetNumbersOfObjectsGone() {
    std::erase_if(m_numbers, [this](const auto& kept) {
        return std::find(m_ports.begin(), m_ports.end(), kept.first) == m_ports.end();
    });
}

} // namespace vti
