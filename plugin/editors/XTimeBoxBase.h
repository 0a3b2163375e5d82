#pragma once

#include <QRect>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <map>
#include <string>

class EditorTextBox;
class PropertyBag;
class QLabel;
class QToolButton;

// What the three time boxes share: hours, minutes and seconds in three two-digit text boxes
// (`txtTime(0)` to `txtTime(2)`) on a container, the ":" labels between them and a spin control.
// The time lives only in the box texts. A step (spin control, Up and Down keys) recomputes the
// whole time from seconds, so minutes carry into and borrow from the hours; leaving a box
// normalises it to two digits; every change of a box's text, typed or written by code, raises
// ValueChanged at once. Laid out in twips as designed; the layout never changes.
class XTimeBoxBase : public QWidget {
    Q_OBJECT
public:
    // The three box texts joined by ":" exactly as they are (hidden boxes included), or with
    // etfFormat 1 the total of those texts in seconds as decimal text.
    QString Value(int32_t etfFormat) const;

    // The container's stored properties. Loading makes every step size 1 (the stored numbers are
    // not read: every design holds 1); saving writes "HoursStep", "MinutesStep" and
    // "SecondsStep" with the current sizes, which are 0 until the properties were loaded.
    void ReadProperties(const PropertyBag& bag);
    void WriteProperties(PropertyBag& bag) const;

    // The parts, by their design names.
    EditorTextBox* txtTime(int index) const;
    QLabel* lblDelimiter(int number) const; // 1 or 2
    QToolButton* upButton() const { return m_up; }
    QToolButton* downButton() const { return m_down; }

signals:
    void ValueChanged();
    // The keyboard focus enters or leaves the component as a whole (moving between its own
    // boxes is neither).
    void GotFocus();
    void LostFocus();

protected:
    struct Design {
        const char* object; // the class name in trace lines
        QSize size;         // twips
        uint32_t backColor; // OLE colour of the component, under the container
        bool hoursShown;
        bool secondsShown;
        bool firstDelimiterShown;
        bool secondDelimiterShown;
        bool hoursCapped;    // DisplayTime shows hours above 99 as 0
        bool spinWithoutBox; // a spin step while the hours (focus index 0) are hidden selects nothing
    };
    XTimeBoxBase(const Design& design, QWidget* parent);

    // Shows a time text ("hh:mm", "h:m:s", or a count of seconds) through DisplayTime.
    void SetValue(const QString& sTime);
    // Enables or disables typing and stepping.
    void Locked(bool fLock);

private:
    void DisplayTime(QString sTime);
    void ValidateTextBox(int index);
    void HandleClick(int direction);
    void spinClick(int direction);
    void boxKeyDown(int keyCode);
    void boxGotFocus(int index);
    void boxLostFocus(int index);
    const char* where(const char* procedure) const;

    Design m_design;
    QWidget* m_container = nullptr;
    std::array<EditorTextBox*, 3> m_boxes{};
    QLabel* m_delimiter1 = nullptr;
    QLabel* m_delimiter2 = nullptr;
    QWidget* m_upDown = nullptr;
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;

    int32_t m_focusIndex = 0;
    int32_t m_hoursStep = 0;
    int32_t m_minutesStep = 0;
    int32_t m_secondsStep = 0;
    bool m_hasFocus = false;
    mutable std::map<std::string, std::string> m_where;
};
