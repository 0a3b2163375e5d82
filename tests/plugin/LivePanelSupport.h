#pragma once

// What the live panel tests share: the rows and channel lists handed to a panel, and its
// screenshot in build/screenshots/live/.
#include "plugin/foundation/MUtils.h"
#include "tests/support/Screenshot.h"

#include <QStringList>
#include <QWidget>

namespace livetest {

inline OrvexQuelo4::MUtils::TextCollectionPtr texts(const QStringList& items) {
    auto c = std::make_shared<OrvexQuelo4::MUtils::TextCollection>();
    for (const QString& item : items)
        c->Add(item);
    return c;
}

// The panel shown, then saved as it shows.
inline void saveShot(QWidget& widget, const QString& name) {
    widget.show();
    orvex::test::screenshot(widget, "live", name);
}

} // namespace livetest
