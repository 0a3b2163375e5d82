#pragma once

#include <QPixmap>

namespace orvex {

// The host's pictures by number; 101 is the icon of the host's windows. A number without a
// picture gives a null pixmap.
class HostPictures {
public:
    static QPixmap Picture(int id);
};

} // namespace orvex
