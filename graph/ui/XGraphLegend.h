#pragma once

#include <QWidget>
#include <cstdint>

class QCheckBox;
class QLabel;
class PropertyBag;

// A legend key: a check box, a coloured key square and a caption in one strip. Ticking it shows
// one trace of the plot; every change of the tick, by the user or by Value, raises Click once.
class XGraphLegend : public QWidget {
    Q_OBJECT
public:
    explicit XGraphLegend(QWidget* parent = nullptr);

    uint32_t BackColor() const { return m_backColor; }
    void setBackColor(uint32_t oleColor);
    uint32_t ForeColor() const { return m_foreColor; }
    void setForeColor(uint32_t oleColor);
    QString Caption() const;
    // The width the key needs for its box and its caption, in twips.
    int contentWidth() const;
    // Sets the text; the strip then ends where the text ends.
    void setCaption(const QString& caption);
    // 0 unticked, 1 ticked, 2 grey.
    int Value() const;
    void setValue(int value);
    void setVisibleKey(bool visible) { setVisible(visible); }

    void ReadProperties(const PropertyBag& bag);
    void WriteProperties(PropertyBag& bag) const;

    QCheckBox* checkBox() const { return m_check; }
    QLabel* captionLabel() const { return m_caption; }
    QWidget* keySquare() const { return m_key; }

signals:
    void Click();
    // A persisted property changed (the container keeps it in its property bag).
    void PropertyChanged(const QString& name);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void toggleFromCode();
    void applyColors();

    QCheckBox* m_check;
    QWidget* m_key;
    QLabel* m_caption;
    uint32_t m_backColor = 0x808080;
    uint32_t m_foreColor = 0x0000C0; // dark red as designed
};
