#pragma once

#include <QObject>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

namespace orvex {

// "Created by ProgID": each deliverable registers its creatable classes under their ProgIDs
// here, and exports one C function (see ORVEX_EXPORT_CLASS_FACTORY) through which the host
// asks it for an object by ProgID. Objects come back reference-counted; controls come back as
// widgets owned by the parent the caller gives.
class ClassFactory {
public:
    using ObjectCreator = std::function<std::shared_ptr<QObject>()>;
    using ControlCreator = std::function<QWidget*(QWidget* parent)>;

    static ClassFactory& instance();

    void registerClass(const QString& progId, ObjectCreator create);
    void registerControl(const QString& progId, ControlCreator create);
    // Puts another creator in place of a control's and hands back the one it replaces (empty
    // when there was none); an empty creator removes the registration. Tests stand a page in for
    // the real one this way and put the real one back afterwards.
    ControlCreator swapControl(const QString& progId, ControlCreator create);

    bool hasClass(const QString& progId) const;
    bool hasControl(const QString& progId) const;

    // Both raise err::ClassNotRegistered for an unknown ProgID.
    std::shared_ptr<QObject> create(const QString& progId) const;
    QWidget* createControl(const QString& progId, QWidget* parent) const;

    QStringList progIds() const;

private:
    std::map<QString, ObjectCreator> m_classes;
    std::map<QString, ControlCreator> m_controls;
};

// Registers a class at load time: static ClassRegistration reg("OrvexQuelo4.CConfigFlow", [] {...});
struct ClassRegistration {
    ClassRegistration(const QString& progId, ClassFactory::ObjectCreator create) {
        ClassFactory::instance().registerClass(progId, std::move(create));
    }
    ClassRegistration(const QString& progId, ClassFactory::ControlCreator create) {
        ClassFactory::instance().registerControl(progId, std::move(create));
    }
};

} // namespace orvex

// The one exported entry of a deliverable: the host resolves it with QLibrary.
// kind 0 asks for an object (result written to *object), kind 1 for a control (*control).
#define ORVEX_EXPORT_CLASS_FACTORY                                                                          \
    extern "C" __attribute__((visibility("default"))) bool orvexCreateObject(                               \
        const char* progId, int kind, QWidget* parent, std::shared_ptr<QObject>* object, QWidget** control) { \
        auto& f = ::orvex::ClassFactory::instance();                                                        \
        const QString id = QString::fromUtf8(progId);                                                       \
        if (kind == 0 && f.hasClass(id)) {                                                                  \
            *object = f.create(id);                                                                         \
            return true;                                                                                    \
        }                                                                                                   \
        if (kind == 1 && f.hasControl(id)) {                                                                \
            *control = f.createControl(id, parent);                                                         \
            return true;                                                                                    \
        }                                                                                                   \
        return false;                                                                                       \
    }
