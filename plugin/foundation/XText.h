#pragma once

#include <QWidget>
#include <cstdint>

class QLabel;

// A caption with a horizontal line under it. The test guide window shows its alerts in one
// (alert style, sized to the text, centred); the editor pages carry one whose line colour they
// set. Laid out in twips; colours are OLE colour values.
class XText : public QWidget {
    Q_OBJECT
public:
    explicit XText(QWidget* parent = nullptr);

    void HeaderCaption(const QString& sName);
    void LineColor(uint32_t lColor);
    // The alert style: blue text on light yellow, 10 pt, wrapped, left-aligned, the label sized
    // to its text.
    void InitializeLabel();
    void LineDisplay(bool show);
    // The control takes the label's size and 50 twips more each way; the label moves to 10
    // twips from the left. The resize this causes leaves the label and the line where they are.
    void ResizeCtl();

    QLabel* label() const { return m_label; }
    QWidget* line() const { return m_line; }
    uint32_t lineColor() const { return m_lineColor; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutForSize();
    void fitLabel();
    void deliverPendingResize();

    QLabel* m_label = nullptr;
    QWidget* m_line = nullptr;
    uint32_t m_lineColor = 0x80000000;
    bool m_autoSize = false;
    bool m_resizing = false;
};
