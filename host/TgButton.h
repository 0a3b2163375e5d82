#pragma once

#include <QToolButton>

namespace orvex {

// A button of the test guide toolbar, known by its id (the standard buttons' ids are the host's,
// the plug-in adds its own).
class TgButton : public QToolButton {
    Q_OBJECT
public:
    TgButton(int id, const QString& caption, QWidget* parent = nullptr);

    int ID() const { return m_id; }
    QString Caption() const { return text(); }

private:
    int m_id;
};

} // namespace orvex
