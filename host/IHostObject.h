#pragma once

#include <QMetaType>
#include <QVariant>
#include <QVariantList>
#include <memory>

namespace orvex {

// The root of every host interface, the way every automation interface has one root: an object
// held as std::shared_ptr<IHostObject> can be asked for any other interface it implements with
// std::dynamic_pointer_cast ("asked for its drawing interface", "taken as ILimit"). Interfaces
// inherit it virtually, so a class implementing several of them has one root.
class IHostObject {
public:
    virtual ~IHostObject() = default;
};

using HostObjectPtr = std::shared_ptr<IHostObject>;

// Event data and other argument arrays are QVariantLists: texts and numbers as themselves,
// objects as a HostObjectPtr.
inline QVariant hostArg(const HostObjectPtr& object) { return QVariant::fromValue(object); }

template <class T> std::shared_ptr<T> hostArgObject(const QVariant& value) {
    if (!value.canConvert<HostObjectPtr>())
        return nullptr;
    return std::dynamic_pointer_cast<T>(value.value<HostObjectPtr>());
}

} // namespace orvex

Q_DECLARE_METATYPE(orvex::HostObjectPtr)
