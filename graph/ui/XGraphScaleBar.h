#pragma once

#include <QPixmap>
#include <QWidget>
#include <array>

class PropertyBag;
class ScaleButton;

// The five-button zoom and scroll bar of one plot axis (zoom in, scroll one way, automatic
// scaling, scroll the other way, zoom out). XGraphScaleX lays the buttons out from right to
// left, XGraphScaleY from top to bottom. A click raises ScaleAction with the button's number;
// a click that arrives while a ScaleAction handler still runs is dropped.
class XGraphScaleBar : public QWidget {
    Q_OBJECT
public:
    enum class Orientation { Horizontal, Vertical };

    bool AutoScale() const { return m_autoScale; }
    void setAutoScale(bool on);
    // Shows or hides one button (0 to 4) and lays the bar out again; raises SubscriptOutOfRange
    // for any other number, before changing anything.
    void EnableButton(int button, bool enable);
    bool ButtonShown(int button) const;

    void ReadProperties(const PropertyBag& bag);
    void WriteProperties(PropertyBag& bag) const;

    ScaleButton* button(int index) const { return m_buttons[size_t(index)]; }
    // The picture button k shows now (for tests and screenshots).
    QPixmap picture(int index) const;

signals:
    void ScaleAction(int action);
    void PropertyChanged(const QString& name);

protected:
    XGraphScaleBar(Orientation orientation, QWidget* parent);
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class ScaleButton;
    void buttonClicked(int index);
    void showPictures();
    void layoutButtons();
    QPixmap drawPicture(int index, bool automatic) const;

    Orientation m_orientation;
    std::array<ScaleButton*, 5> m_buttons{};
    bool m_autoScale = true;
    bool m_busy = false;
    bool m_laying = false;
};

// One picture button of a scale bar: a border while pressed, a click on release (and one more
// for the second click of a double click).
class ScaleButton : public QWidget {
    Q_OBJECT
public:
    ScaleButton(XGraphScaleBar& bar, int index);
    void setPicture(const QPixmap& picture);
    const QPixmap& picture() const { return m_picture; }
    bool pressed() const { return m_pressed; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    XGraphScaleBar& m_bar;
    int m_index;
    QPixmap m_picture;
    bool m_pressed = false;
};
