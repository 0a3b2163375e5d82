#pragma once

#include <QObject>
#include <functional>

class QEvent;
class QWidget;

namespace orvex {

// Keeps a widget docked along its parent: `dock` places it again whenever the parent is resized,
// and when the widget moves to another parent, which it then watches instead. A child of the
// docked widget; it places nothing by itself when made.
class BottomDock : public QObject {
public:
    BottomDock(QWidget* docked, std::function<void()> dock);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_docked;
    std::function<void()> m_dock;
};

} // namespace orvex
