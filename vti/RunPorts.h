#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace OrvexQueloLink {
class CQuelo4Channel;
}

namespace vti {

// A run's port objects of the link server, by the run's port positions (index 0 the server's
// spare one), and the COM number of each open one as last asked.
//
// The objects are found by COM number, never by their slot in the server's array: the object
// open on the port's number is shared; otherwise a closed object the run has not taken is
// opened, the array growing by one when none is left. The run holds only its own objects, so
// collection never reads another run's ports.
//
// The COM number of an open object cannot change unless the run changes it: it is kept from the
// take that opened or shared it (the number the run asked for), or asked once, and asked again
// after any open, close or change of the run's objects (each ask is a call into the server that
// wakes both processes). Finding a channel's port (indexOf) asks nothing of a port the run holds
// whose number is kept: a look at the channels' clocks or a trigger found each port by asking
// every open one its number.
class RunPorts {
public:
    using PortPtr = std::shared_ptr<OrvexQueloLink::CQuelo4Channel>;

    const std::vector<PortPtr>& objects() const { return m_ports; }
    int32_t size() const { return static_cast<int32_t>(m_ports.size()); }
    PortPtr& operator[](int32_t j) { return m_ports[static_cast<size_t>(j)]; }
    const PortPtr& operator[](int32_t j) const { return m_ports[static_cast<size_t>(j)]; }
    // Positions 0..count, none taken yet.
    void assign(int32_t count);

    // The run position of the object open on a COM port; 0 when the run holds none. The numbers
    // kept are taken as they stand; an object whose link server has gone is found by the number
    // kept for it.
    int32_t indexOf(int32_t port) const;
    // The object of the server's array for a COM port: the one open on it, else a closed one
    // this run has not taken (the array grows when there is none).
    PortPtr objectFor(int32_t port, const PortPtr& notThis = nullptr) const;
    // Opens or shares the COM port for run position j; 0, or the status of a failed open.
    int32_t take(int32_t j, int32_t wanted, bool& isShared);
    // Closes the run's use of the port at position j; the position is emptied when no user is
    // left. The trace text comes before the use count.
    void release(int32_t j, const QString& traceText);
    // Whether the run holds a use of the port object (taken and not yet given back).
    bool holds(const PortPtr& port) const;
    // Gives back the run's use of the port object, once: false, and nothing is closed, when the
    // run holds none. The link server counts uses per client, and two runs of one process are
    // one client to it: a second close would take away the other run's use.
    bool giveBack(const PortPtr& port);

    // The COM number of a port the run holds open, asked once.
    int32_t openNumber(const PortPtr& port);
    void forgetNumber(const PortPtr& port) { m_numbers.erase(port); }
    void forgetNumbers() { m_numbers.clear(); }
    // Numbers of objects the run no longer holds are dropped with them.
    void forgetNumbersOfObjectsGone();

private:
    std::vector<PortPtr> m_ports;
    // Asked of the run's own open objects by indexOf, which is const to its callers.
    mutable std::map<PortPtr, int32_t> m_numbers;
    // The uses of each port object this run has taken and not given back.
    std::map<PortPtr, int32_t> m_uses;
};

} // namespace vti
