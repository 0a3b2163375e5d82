/*
 * Keeps two separate tables of creator functions keyed by ProgID, one for objects and one for
 * controls, and makes an instance by finding the creator and calling it.
 */
#include "platform/automation/ClassFactory.h"

#include "platform/automation/RuntimeError.h"

namespace orvex {

ClassFactory& ClassFactory::instance() {
    // Built on the first call, so registrations made during static initialisation find the tables
    // ready in whatever order they run.
    static ClassFactory factory;
    return factory;
}

void ClassFactory::registerClass(const QString& progId, ObjectCreator create) {
    // A second registration under the same ProgID silently replaces the first.
    m_classes[progId] = std::move(create);
}

void ClassFactory::registerControl(const QString& progId, ControlCreator create) {
    m_controls[progId] = std::move(create);
}

ClassFactory::ControlCreator ClassFactory::swapControl(const QString& progId, ControlCreator create) {
    ControlCreator previous;
    if (auto it = m_controls.find(progId); it != m_controls.end()) {
        // Must come before the erase, which destroys the stored creator.
        previous = std::move(it->second);
        m_controls.erase(it);
    }
    if (create)
        m_controls[progId] = std::move(create);
    return previous;
}

bool ClassFactory::hasClass(const QString& progId) const { return m_classes.count(progId) != 0; }
bool ClassFactory::hasControl(const QString& progId) const { return m_controls.count(progId) != 0; }

std::shared_ptr<QObject> ClassFactory::create(const QString& progId) const {
    auto it = m_classes.find(progId);
    if (it == m_classes.end())
        raise(err::ClassNotRegistered);
    return it->second();
}

QWidget* ClassFactory::createControl(const QString& progId, QWidget* parent) const {
    auto it = m_controls.find(progId);
    if (it == m_controls.end())
        raise(err::ClassNotRegistered);
    return it->second(parent);
}

QStringList ClassFactory::progIds() const {
    QStringList ids;
    for (const auto& [id, _] : m_classes)
        ids << id;
    for (const auto& [id, _] : m_controls)
        ids << id;
    // Joins two sorted runs: B, D and A, C become A, B, C, D; a ProgID in both tables appears
    // twice.
    ids.sort();
    return ids;
}

} // namespace orvex
