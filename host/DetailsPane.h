#pragma once

#include <QWidget>
#include <cstdint>

class QFrame;
class QResizeEvent;
class QToolButton;

namespace orvex {

// The host control library's expandable details pane: a side pane with a header strip along its
// right edge, whose button expands and collapses it. Expanded, the area left of the strip is the
// content area, where the container places what the pane shows (its own controls, brought in
// front of the pane); collapsed, a shown pane narrows itself to the strip, so its container
// gives the room back to what stands beside it, and it takes the width it had open again when
// it expands. A container that lays out by the pane's width reads it after the pane is shown.
//
// Containers reach it through properties (sizes in twips, as they lay out in twips) and learn of
// each change of state through the generic event of a control added at run time, named
// "ExpandCollapse".
class DetailsPane : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Setting READ Setting WRITE setSetting)
    Q_PROPERTY(bool Expanded READ Expanded WRITE setExpanded)
    Q_PROPERTY(int ContentWidth READ ContentWidth)
    Q_PROPERTY(int ContentHeight READ ContentHeight)
public:
    static constexpr const char* kProgId = "OrvexTGCL2.XTgDetailsPane";
    static constexpr const char* kExpandCollapse = "ExpandCollapse";
    // Width of the header strip, in twips.
    static constexpr int kHeaderWidth = 225;

    explicit DetailsPane(QWidget* parent = nullptr);
    ~DetailsPane() override;

    // The first setting of the control, kept for the container; the pane itself does not act on it.
    int32_t Setting() const { return m_setting; }
    void setSetting(int32_t setting) { m_setting = setting; }

    bool Expanded() const { return m_expanded; }
    // A change of state, by the container or by the header button, raises "ExpandCollapse".
    void setExpanded(bool expanded);

    // The content area (left of the header strip, the pane's full height) of the open pane, in
    // twips, whether or not it shows at the moment.
    int ContentWidth() const;
    int ContentHeight() const;

    QToolButton* headerButton() const { return m_button; }

    // Shown while collapsed, the pane narrows to its strip.
    void setVisible(bool visible) override;

    // Registers the control's ProgID with the class factory, once.
    static void registerClass();

signals:
    // The generic event of a control added at run time, by name.
    void ControlEvent(const QString& name);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange();
    // A shown collapsed pane keeps only its strip; the width it had is kept for opening.
    void narrowWhenCollapsed();
    int headerPixels() const;
    int openWidthPixels() const;

    QFrame* m_content;
    QFrame* m_header;
    QToolButton* m_button;
    int32_t m_setting = 0;
    bool m_expanded = false;
    int m_openWidth = 0; // pixels; 0 until the pane was narrowed once
};

} // namespace orvex
