/*
 * Helpers for dialogs, a registry setting, COM ports and port lists. The first two trace their
 * errors through guarded(), CommPortExists turns an error into 0 without a trace, and the list
 * functions let errors through to their caller.
 */
#include "common/MConstants.h"

#include "common/Guard.h"
#include "platform/automation/Runtime.h"
#include "platform/registry/ComPortMap.h"
#include "platform/registry/RegistryKey.h"

#include <QWidget>

namespace MConstants {

void MakeTopMostForm(QWidget* form) {
    orvex::guarded("OrvexQuelo4vti.MConstants.MakeTopMostForm", [&] {
        if (!form)
            orvex::raise(orvex::err::ObjectRequired);
        form->setAttribute(Qt::WA_ShowWithoutActivating, true);
        // Qt hides a visible widget when its window flags change, so a form already on screen has
        // to be shown again after this.
        form->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    });
}

bool TestGuideSetting() {
    return orvex::guarded(
        "OrvexQuelo4vti.MConstants.TestGuideSetting",
        [] {
            orvex::RegistryKey key;
            if (!key.OpenKey(orvex::RegistryRoot::HKEY_LOCAL_MACHINE,
                             QStringLiteral("Software\\Brenk\\Orvex\\Executive\\System")))
                return false;
            // Only a 32-bit number counts; a text of the same digits does not.
            const QString name = QStringLiteral("Test guide settings");
            if (!key.IsNumberValue(name))
                return false;
            const int32_t value = key.GetValue(name).toLong();
            // So 4 and 9 give true, 5 and 8 false.
            return value == 4 || value > 8;
        },
        false);
}

int CommPortExists(int port) {
    try {
        return orvex::ComPortMap::exists(port) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

namespace {
// Position of the first entry of `list` (the last entry, after the closing comma, is never
// looked at) that equals `wanted` as a number; -1 when none does.
int findInList(const QString& list, const QString& wanted) {
    const QStringList entries = orvex::rt::split(list, QStringLiteral(","));
    const double target = orvex::rt::leadingNumber(wanted);
    // In "3,5,7," the port 7 is found at 2; without the closing comma it would be the last entry
    // and not be found.
    for (int i = 0; i + 1 < entries.size(); ++i)
        if (orvex::rt::leadingNumber(entries[i]) == target)
            return i;
    return -1;
}
} // namespace

int ChannelOffsetOfPort(const QString& list, const QString& ports) {
    const QStringList second = orvex::rt::split(ports, QStringLiteral(","));
    const QStringList first = orvex::rt::split(list, QStringLiteral(","));
    // A first list without a comma ends here with 0, before an empty second list can raise.
    if (first.size() < 2)
        return 0;
    if (second.isEmpty())
        orvex::raise(orvex::err::SubscriptOutOfRange);
    const int pos = findInList(list, second.first());
    // With "3,5,7," and "5," the position is 1 and the result 4. A result of 0 means the first
    // port as well as an absent one.
    return pos < 0 ? 0 : 4 * pos;
}

int PortIndexInList(const QString& list, const QString& port) {
    const int pos = findInList(list, port);
    return pos < 0 ? 0 : pos;
}

} // namespace MConstants
