#include "tests/support/TextFit.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractSpinBox>
#include <QAbstractSlider>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTableView>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeView>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <qcustomplot.h>
#include <gtest/gtest.h>
#include <vector>

namespace orvex::test {

namespace {

// A text as the user sees it: the control that owns it, the widget that paints it (a view's
// viewport for its cells) and its rectangle in that widget's coordinates.
struct TextItem {
    QWidget* control = nullptr;
    QWidget* painter = nullptr;
    QString text;
    QString where;      // "section 3", "row 2 column 1", or empty
    QRect rect;         // where the text is drawn, in painter coordinates
    QSize need;         // the text's size with the control's margins
    QSize room;         // the space the control gives it
    bool scrollable = false; // a cell or section that a visible scroll bar can bring into view
    bool excused = false;    // a list or grid cell whose tooltip carries its whole text
};

// A text that the code shortened itself (QFontMetrics::elidedText and the views put an ellipsis
// where they cut): its size fits its room, yet the user does not see it whole.
bool elidedByCode(const QString& text) {
    return text.contains(QChar(0x2026));
}

QString describe(const QWidget* w, const QWidget* window) {
    QString s = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        s += QLatin1Char('#') + w->objectName();
    QStringList chain;
    for (const QWidget* p = w->parentWidget(); p && p != window->parentWidget(); p = p->parentWidget()) {
        if (!p->objectName().isEmpty() && !p->objectName().startsWith(QLatin1String("qt_")))
            chain << p->objectName();
        else if (QString::fromLatin1(p->metaObject()->className()).startsWith(QLatin1Char('X')) ||
                 QString::fromLatin1(p->metaObject()->className()).startsWith(QLatin1Char('F')))
            chain << QString::fromLatin1(p->metaObject()->className());
        if (p == window)
            break;
    }
    if (!chain.isEmpty())
        s += QStringLiteral(" in ") + chain.join(QStringLiteral(" < "));
    return s;
}

// The part of w that can show on the window: its rectangle clipped by every ancestor, in window
// coordinates.
QRect visibleRect(const QWidget* w, const QWidget* window) {
    if (w == window)
        return window->rect();
    QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        r &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
        if (p == window)
            break;
    }
    return r;
}

bool isDescendant(const QWidget* w, const QWidget* ancestor) {
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (p == ancestor)
            return true;
    return false;
}

// Paint order: a widget paints over every widget before it in this list that is not its ancestor.
void collect(QWidget* w, QWidget* window, std::vector<QWidget*>& order) {
    order.push_back(w);
    for (QObject* child : w->children()) {
        auto* cw = qobject_cast<QWidget*>(child);
        if (!cw || cw->isWindow() || !cw->isVisibleTo(window))
            continue;
        collect(cw, window, order);
    }
}

bool hasVisibleChildWidget(const QWidget* w) {
    for (QObject* child : w->children())
        if (auto* cw = qobject_cast<QWidget*>(child); cw && !cw->isWindow() && cw->isVisibleTo(w))
            return true;
    return false;
}

QSize plainTextSize(const QFontMetrics& fm, const QString& text, int flags = 0) {
    return fm.size(flags, text);
}

QSize labelTextSize(const QLabel* label, const QRect& room) {
    const QString text = label->text();
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    if (rich) {
        QTextDocument doc;
        doc.setDefaultFont(label->font());
        doc.setDocumentMargin(0);
        doc.setHtml(text);
        if (label->wordWrap())
            doc.setTextWidth(room.width());
        const int width = static_cast<int>(std::ceil(doc.idealWidth()));
        return QSize(width, static_cast<int>(std::ceil(doc.size().height())));
    }
    const QFontMetrics fm(label->font());
    const int flags = label->buddy() ? Qt::TextShowMnemonic : 0;
    if (label->wordWrap())
        return fm.boundingRect(QRect(0, 0, std::max(1, room.width()), 100000), flags | Qt::TextWordWrap | Qt::AlignLeft, text)
            .size();
    return plainTextSize(fm, text, flags);
}

void addLabel(QLabel* label, std::vector<TextItem>& items) {
    if (label->text().isEmpty() || !label->pixmap().isNull())
        return;
    QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
    int indent = label->indent();
    if (indent < 0 && label->frameWidth() > 0)
        indent = QFontMetrics(label->font()).horizontalAdvance(QLatin1Char('x')) / 2;
    const Qt::Alignment align = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
    if (indent > 0) {
        if (align & Qt::AlignLeft) room.setLeft(room.left() + indent);
        if (align & Qt::AlignRight) room.setRight(room.right() - indent);
        if (align & Qt::AlignTop) room.setTop(room.top() + indent);
        if (align & Qt::AlignBottom) room.setBottom(room.bottom() - indent);
    }
    QSize need = labelTextSize(label, room);
    QRect drawn = QStyle::alignedRect(label->layoutDirection(), align, need, room);
    // A one-line text in a label lower or narrower than the font's line: what counts is whether
    // the letters themselves (digits have no descenders, a colon is narrower than its advance)
    // stay inside the label.
    if ((need.height() > room.height() || need.width() > room.width()) && !label->wordWrap() &&
        !label->text().contains(QLatin1Char('\n')) && !Qt::mightBeRichText(label->text())) {
        const QFontMetrics fm(label->font());
        const QRect ink = fm.tightBoundingRect(label->text()).translated(drawn.left(), drawn.top() + fm.ascent());
        if (room.contains(ink)) {
            need = need.boundedTo(room.size());
            drawn &= room;
        }
    }
    items.push_back({label, label, label->text(), {}, drawn, need, room.size()});
}

void addButton(QAbstractButton* button, std::vector<TextItem>& items) {
    const QString text = button->text();
    if (text.isEmpty())
        return;
    const QFontMetrics fm(button->font());
    QSize need = fm.size(Qt::TextShowMnemonic, text);
    const bool icon = !button->icon().isNull();
    QStyleOptionButton opt;
    opt.initFrom(button);
    opt.text = text;
    opt.icon = button->icon();
    opt.iconSize = button->iconSize();
    QRect room;
    if (auto* tool = qobject_cast<QToolButton*>(button)) {
        if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly && icon)
            return;
        const int fw = tool->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, tool);
        room = tool->rect().adjusted(fw, fw, -fw, -fw);
        if (icon && tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon)
            need.rwidth() += tool->iconSize().width() + 4;
        if (icon && tool->toolButtonStyle() == Qt::ToolButtonTextUnderIcon)
            need.rheight() += tool->iconSize().height() + 2;
        if (tool->menu() || tool->popupMode() == QToolButton::MenuButtonPopup)
            room.setRight(room.right() - tool->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, tool));
    } else if (qobject_cast<QCheckBox*>(button)) {
        room = button->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, button);
        if (icon) need.rwidth() += opt.iconSize.width() + 4;
    } else if (qobject_cast<QRadioButton*>(button)) {
        room = button->style()->subElementRect(QStyle::SE_RadioButtonContents, &opt, button);
        if (icon) need.rwidth() += opt.iconSize.width() + 4;
    } else {
        if (auto* push = qobject_cast<QPushButton*>(button); push && push->isFlat())
            opt.features |= QStyleOptionButton::Flat;
        room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, button);
        // A pixel of air on each side, so that the text does not touch the frame.
        need.rwidth() += 2;
        if (icon) need.rwidth() += opt.iconSize.width() + 4;
    }
    // Check boxes and radio buttons set their text from the left; buttons centre it.
    const bool fromLeft = qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button);
    const QRect drawn = QStyle::alignedRect(button->layoutDirection(),
                                            fromLeft ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter, need, room);
    items.push_back({button, button, text, {}, drawn, need, room.size()});
}

void addCombo(QComboBox* combo, std::vector<TextItem>& items) {
    const QString text = combo->currentText();
    if (text.isEmpty())
        return;
    QStyleOptionComboBox opt;
    opt.initFrom(combo);
    opt.editable = combo->isEditable();
    opt.frame = combo->hasFrame();
    opt.currentText = text;
    opt.subControls = QStyle::SC_All;
    const QRect edit = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
    const QFontMetrics fm(combo->font());
    QSize need(fm.horizontalAdvance(text) + (combo->isEditable() ? 4 : 2), fm.height());
    if (!combo->itemIcon(combo->currentIndex()).isNull())
        need.rwidth() += combo->iconSize().width() + 4;
    const QRect drawn = QStyle::alignedRect(combo->layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter, need, edit);
    items.push_back({combo, combo, text, {}, drawn, need, edit.size()});
}

void addTabs(QTabBar* bar, std::vector<TextItem>& items) {
    for (int i = 0; i < bar->count(); ++i) {
        if (!bar->isTabVisible(i) || bar->tabText(i).isEmpty())
            continue;
        if (bar->tabToolTip(i) == bar->tabText(i) && bar->elideMode() != Qt::ElideNone)
            continue;
        QStyleOptionTab opt;
        opt.initFrom(bar);
        opt.rect = bar->tabRect(i);
        opt.text = bar->tabText(i);
        opt.shape = bar->shape();
        opt.icon = bar->tabIcon(i);
        opt.iconSize = bar->iconSize();
        opt.documentMode = bar->documentMode();
        const QRect textRect = bar->style()->subElementRect(QStyle::SE_TabBarTabText, &opt, bar);
        const QSize need = QFontMetrics(bar->font()).size(Qt::TextShowMnemonic, opt.text);
        const QRect drawn = QStyle::alignedRect(bar->layoutDirection(), Qt::AlignCenter, need, textRect);
        items.push_back({bar, bar, opt.text, QStringLiteral("tab %1").arg(i), drawn & opt.rect, need, textRect.size()});
        // A tab that reaches past the bar is cut by it.
        if (!bar->rect().contains(opt.rect))
            items.push_back({bar, bar, opt.text, QStringLiteral("tab %1 past the bar").arg(i), opt.rect, opt.rect.size(),
                             (opt.rect & bar->rect()).size()});
    }
}

void addGroupBox(QGroupBox* box, std::vector<TextItem>& items) {
    if (box->title().isEmpty())
        return;
    const QFontMetrics fm(box->font());
    const QSize need = fm.size(Qt::TextShowMnemonic, box->title()) + QSize(box->isCheckable() ? 20 : 0, 0);
    const QRect room = box->rect().adjusted(4, 0, -4, 0);
    items.push_back({box, box, box->title(), QStringLiteral("title"),
                     QRect(room.topLeft(), need), need, QSize(room.width(), std::max(need.height(), room.height()))});
}

// Protected members of the views, reached the usual way.
struct ViewAccess : QAbstractItemView {
    using QAbstractItemView::initViewItemOption;
};

bool barShown(const QScrollBar* bar) { return bar && bar->isVisible() && bar->maximum() > bar->minimum(); }

void addHeader(QHeaderView* header, std::vector<TextItem>& items) {
    QAbstractItemModel* model = header->model();
    if (!model)
        return;
    const bool horizontal = header->orientation() == Qt::Horizontal;
    auto* view = qobject_cast<QAbstractItemView*>(header->parentWidget());
    const bool scrolls = view && barShown(horizontal ? view->horizontalScrollBar() : view->verticalScrollBar());
    QWidget* surface = header->viewport();
    const int extent = horizontal ? surface->width() : surface->height();
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (header->isSectionHidden(logical))
            continue;
        const int size = header->sectionSize(logical);
        const QString text = model->headerData(logical, header->orientation(), Qt::DisplayRole).toString();
        if (size <= 0 || text.isEmpty())
            continue;
        const int pos = header->sectionViewportPosition(logical);
        if (pos >= extent || pos + size <= 0)
            continue; // scrolled out of sight
        QStyleOptionHeaderV2 opt;
        opt.initFrom(header);
        opt.text = text;
        opt.section = logical;
        opt.orientation = header->orientation();
        const QVariant fontData = model->headerData(logical, header->orientation(), Qt::FontRole);
        if (fontData.canConvert<QFont>()) {
            opt.fontMetrics = QFontMetrics(qvariant_cast<QFont>(fontData));
        }
        const QVariant icon = model->headerData(logical, header->orientation(), Qt::DecorationRole);
        if (icon.canConvert<QIcon>())
            opt.icon = qvariant_cast<QIcon>(icon);
        if (header->isSortIndicatorShown() && header->sortIndicatorSection() == logical)
            opt.sortIndicator = QStyleOptionHeader::SortDown;
        QSize need = header->style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), header);
        const QRect section = horizontal ? QRect(pos, 0, size, surface->height()) : QRect(0, pos, surface->width(), size);
        const bool partly = pos < 0 || pos + size > extent;
        const QVariant alignData = model->headerData(logical, header->orientation(), Qt::TextAlignmentRole);
        const Qt::Alignment align = alignData.isValid() ? Qt::Alignment(alignData.toInt()) : header->defaultAlignment();
        if (align & Qt::TextWordWrap) {
            // A section that wraps its text at blanks needs the lines it takes at its width; a
            // word longer than the width still runs past it.
            const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, &opt, header);
            const QRect lines = opt.fontMetrics.boundingRect(QRect(0, 0, std::max(1, section.width() - 2 * margin), 100000),
                                                             Qt::TextWordWrap, text);
            need = QSize(lines.width() + 2 * margin, lines.height() + 2 * margin);
        }
        TextItem item{header, surface, text, QStringLiteral("section %1").arg(logical),
                      QStyle::alignedRect(header->layoutDirection(), align, need.boundedTo(section.size()), section), need,
                      section.size()};
        // A section cut at the far edge is the usual look of a view with more columns than room,
        // while a scroll bar can bring it in; one cut at the near edge lost its first letters.
        item.scrollable = partly && scrolls && item.rect.left() >= 0 && item.rect.top() >= 0;
        items.push_back(item);
    }
}

void addCells(QAbstractItemView* view, const QModelIndex& parent, std::vector<TextItem>& items, int depth = 0,
              bool tooltipsExcuse = true) {
    QAbstractItemModel* model = view->model();
    if (!model || depth > 8)
        return;
    QWidget* surface = view->viewport();
    const QRect shown = surface->rect();
    const bool hScroll = barShown(view->horizontalScrollBar());
    const bool vScroll = barShown(view->verticalScrollBar());
    auto* tree = qobject_cast<QTreeView*>(view);
    auto* table = qobject_cast<QTableView*>(view);
    for (int row = 0; row < model->rowCount(parent); ++row) {
        if (table && table->isRowHidden(row))
            continue;
        if (tree && tree->isRowHidden(row, parent))
            continue;
        for (int col = 0; col < model->columnCount(parent); ++col) {
            if (table && table->isColumnHidden(col))
                continue;
            if (tree && tree->isColumnHidden(col))
                continue;
            const QModelIndex index = model->index(row, col, parent);
            const QString text = index.data(Qt::DisplayRole).toString();
            const QRect cell = view->visualRect(index);
            if (text.isEmpty() || !cell.isValid() || !cell.intersects(shown))
                continue;
            const bool tooltip = !index.data(Qt::ToolTipRole).toString().isEmpty();
            if (tooltipsExcuse && index.data(Qt::ToolTipRole).toString() == text)
                continue; // elided with the whole text as its tooltip
            // A view whose delegate shows an elided text whole in a tooltip.
            const bool tooltips = tooltipsExcuse && view->property("wholeTextTooltips").toBool() &&
                                  view->textElideMode() != Qt::ElideNone;
            QStyleOptionViewItem opt;
            (view->*(&ViewAccess::initViewItemOption))(&opt);
            opt.rect = cell;
            QAbstractItemDelegate* delegate = view->itemDelegateForIndex(index);
            if (!delegate)
                continue;
            QSize need = delegate->sizeHint(opt, index);
            if (tooltips && need.height() <= cell.height())
                need.setWidth(std::min(need.width(), cell.width()));
            const QVariant alignData = index.data(Qt::TextAlignmentRole);
            const Qt::Alignment align =
                alignData.isValid() ? Qt::Alignment(alignData.toInt()) : (Qt::AlignLeft | Qt::AlignVCenter);
            TextItem item{view, surface, text, QStringLiteral("row %1 column %2").arg(row + 1).arg(col + 1),
                          QStyle::alignedRect(view->layoutDirection(), align, need.boundedTo(cell.size()), cell), need,
                          cell.size()};
            item.excused = tooltip;
            const bool cutRight = item.rect.right() > shown.right(), cutBottom = item.rect.bottom() > shown.bottom();
            item.scrollable = (cutRight || cutBottom) && item.rect.left() >= 0 && item.rect.top() >= 0 &&
                              (!cutRight || hScroll) && (!cutBottom || vScroll);
            items.push_back(item);
        }
        if (tree && tree->isExpanded(model->index(row, 0, parent)))
            addCells(view, model->index(row, 0, parent), items, depth + 1, tooltipsExcuse);
    }
}

// Whether w paints over what lies under it, and where: an empty container paints nothing of its
// own; its children are counted one by one.
QRect paintedRect(QWidget* w) {
    if (w->autoFillBackground() || w->testAttribute(Qt::WA_OpaquePaintEvent) ||
        w->testAttribute(Qt::WA_StyledBackground))
        return w->rect();
    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (!label->pixmap().isNull())
            return w->rect();
        if (label->text().isEmpty())
            return {};
        std::vector<TextItem> one;
        addLabel(label, one);
        return one.empty() ? QRect() : one.front().rect & w->rect();
    }
    const QByteArray cls = w->metaObject()->className();
    if (cls == "QWidget" || cls == "QStackedWidget" || cls == "QGroupBox" || cls == "QSplitter" ||
        cls == "QDialog" || cls == "QMainWindow" || cls == "QScrollArea")
        return {};
    if (cls == "QFrame")
        return {}; // a bare frame draws at most its border
    if (hasVisibleChildWidget(w) && !qobject_cast<QAbstractItemView*>(w) && !qobject_cast<QAbstractButton*>(w) &&
        !qobject_cast<QComboBox*>(w))
        return {};
    return w->rect();
}

// Whether w (or a label on it) shows the text itself: a caption laid over the header sections it
// stands for, as the channel dialogs' "Channels" band, hides no text.
bool showsText(QWidget* w, const QString& text) {
    if (text.isEmpty())
        return false;
    if (auto* label = qobject_cast<QLabel*>(w); label && label->text().contains(text))
        return true;
    const QList<QLabel*> labels = w->findChildren<QLabel*>();
    return std::any_of(labels.begin(), labels.end(),
                       [&](const QLabel* l) { return l->isVisibleTo(w) && l->text().contains(text); });
}

// Whether w is the editor of an edit in progress: an input widget laid over a view's cell by the
// view's owner (the editor pages' number box and time box), which shows the cell's value itself.
bool isEditorOnCurrentCell(QWidget* w, const TextItem& item) {
    auto* view = qobject_cast<QAbstractItemView*>(item.control);
    if (!view || item.painter != view->viewport())
        return false;
    // The editor may be made of parts (a time box's fields and arrows): any of its ancestors that
    // is not an ancestor of the view counts.
    for (QWidget* a = w; a && !isDescendant(view, a); a = a->parentWidget()) {
        if (qobject_cast<QLineEdit*>(a) || qobject_cast<QAbstractSpinBox*>(a) ||
            !a->findChildren<QLineEdit*>().isEmpty() || !a->findChildren<QAbstractSpinBox*>().isEmpty())
            return true;
    }
    return false;
}

// Whether the coverer lies over the whole of the part of the window the text belongs to, as a
// page laid over another page (the four-pane view over the test guide window, the comment over
// the graph): that part is hidden as a whole, no text of it is cut. The parts compared are the
// branches of the two widgets below their nearest common ancestor.
bool stackedOver(QWidget* coverer, QWidget* textWidget, QWidget* window) {
    QWidget* common = coverer->parentWidget();
    while (common && common != textWidget && !isDescendant(textWidget, common))
        common = common->parentWidget();
    if (!common || common == textWidget)
        return false;
    auto branch = [common](QWidget* w) {
        while (w->parentWidget() && w->parentWidget() != common)
            w = w->parentWidget();
        return w;
    };
    QWidget* over = branch(coverer);
    QWidget* under = branch(textWidget);
    const QRect overRect(over->mapTo(window, QPoint(0, 0)), over->size());
    const QRect underRect(under->mapTo(window, QPoint(0, 0)), under->size());
    return overRect.adjusted(-2, -2, 2, 2).contains(underRect);
}

// The axis texts of a plot (tick labels and axis titles) are painted by the plot itself; a widget
// laid over the plot that hides any of them hides a text. Probed pixel by pixel over the overlap.
QString coveredAxisText(QCustomPlot* plot, const QRect& overlapOnPlot) {
    for (QCPAxis* axis : plot->axisRect()->axes()) {
        if (!axis->visible())
            continue;
        for (int y = overlapOnPlot.top(); y <= overlapOnPlot.bottom(); ++y)
            for (int x = overlapOnPlot.left(); x <= overlapOnPlot.right(); ++x) {
                const QCPAxis::SelectablePart part = axis->getPartAt(QPointF(x + 0.5, y + 0.5));
                if (part == QCPAxis::spTickLabels || part == QCPAxis::spAxisLabel) {
                    const bool x_axis = axis->orientation() == Qt::Horizontal;
                    return QStringLiteral("%1 %2").arg(x_axis ? QStringLiteral("x axis") : QStringLiteral("y axis"),
                                                       part == QCPAxis::spTickLabels ? QStringLiteral("tick labels")
                                                                                     : QStringLiteral("title \"%1\"").arg(axis->label()));
                }
            }
    }
    return {};
}

// The least contrast a text must have with what lies under it: a text below it cannot be told
// from its background (white on the light grey of a button face is 1.1:1). A dimmed text (the
// grey of a cell not in use) stays above it.
constexpr double kLeastContrast = 1.5;

// Relative luminance of a colour as the contrast ratio of the web's accessibility guidelines
// reckons it.
double luminance(const QColor& c) {
    auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrastOf(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct TextColours {
    QColor text;
    QColor background;
    double contrast = 21;
};

// The colours a text shows in, read from what the style painted: the background is the colour
// most of the text's rectangle has, the text the colour there that stands out from it most (the
// core of a letter's stroke, where smoothing does not blend it with the background).
TextColours coloursIn(const QImage& shot, const QRect& rect) {
    TextColours colours;
    const QRect r = rect & shot.rect();
    if (r.isEmpty())
        return colours;
    QHash<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[shot.pixel(x, y) | 0xFF000000u];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    colours.background = QColor::fromRgb(background);
    colours.text = colours.background;
    colours.contrast = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double c = contrastOf(QColor::fromRgb(it.key()), colours.background);
        if (c > colours.contrast) {
            colours.contrast = c;
            colours.text = QColor::fromRgb(it.key());
        }
    }
    return colours;
}

// A control the user works or reads: its whole rectangle must show, whatever its text does (a
// list whose arrow lies past the window's edge, a grid whose right half its parent cuts off).
bool isControl(const QWidget* w) {
    // A plain label is its text alone, which the text checks hold; one with a frame, a
    // background or a picture shows more.
    if (auto* label = qobject_cast<const QLabel*>(w))
        return !label->pixmap().isNull() ||
               (!label->text().isEmpty() && (label->frameWidth() > 0 || label->autoFillBackground()));
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QTabBar*>(w) ||
           qobject_cast<const QGroupBox*>(w) || qobject_cast<const QAbstractScrollArea*>(w) ||
           qobject_cast<const QCustomPlot*>(w);
}

// A control made of parts (a list's field, a view's header, bars and cells, a plot's parts) that
// answers for them: what its own area cuts off its parts scroll into view or belong to it.
bool answersForItsParts(const QWidget* w) {
    return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QAbstractScrollArea*>(w) ||
           qobject_cast<const QTabBar*>(w) || qobject_cast<const QCustomPlot*>(w);
}

// The controls that reach past the window's edge or past a parent that clips them, one line each,
// naming what cuts them.
QStringList cutControls(const std::vector<QWidget*>& order, QWidget* window) {
    QStringList cut;
    for (QWidget* w : order) {
        if (w == window || !isControl(w))
            continue;
        bool part = false;
        for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
            part = part || answersForItsParts(p);
        if (part)
            continue;
        const QRect whole(w->mapTo(window, QPoint(0, 0)), w->size());
        if (whole.isEmpty() || visibleRect(w, window) == whole)
            continue;
        // The nearest ancestor that cuts it: the window's edge, or a parent inside the window.
        const QWidget* cutter = window;
        for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
            if (!QRect(p->mapTo(window, QPoint(0, 0)), p->size()).contains(whole)) {
                cutter = p;
                break;
            }
        const QRect shown = visibleRect(w, window);
        cut << QStringLiteral("cut: %1 reaches past %2 (at %3,%4 %5x%6, %7x%8 of it shown)")
                   .arg(describe(w, window),
                        cutter == window ? QStringLiteral("the window's edge (%1x%2)")
                                               .arg(window->width())
                                               .arg(window->height())
                                         : QStringLiteral("its parent ") + describe(cutter, window))
                   .arg(whole.x())
                   .arg(whole.y())
                   .arg(whole.width())
                   .arg(whole.height())
                   .arg(shown.width())
                   .arg(shown.height());
    }
    return cut;
}

} // namespace

QStringList textFitProblems(QWidget* window) {
    QStringList problems;
    if (!window)
        return problems;
    std::vector<QWidget*> order;
    collect(window, window, order);
    QHash<QWidget*, int> rank;
    for (int i = 0; i < static_cast<int>(order.size()); ++i)
        rank.insert(order[static_cast<size_t>(i)], i);

    problems << cutControls(order, window);

    QImage shot; // what the window shows, taken when the first colours are wanted

    std::vector<TextItem> items;
    for (QWidget* w : order) {
        if (auto* label = qobject_cast<QLabel*>(w))
            addLabel(label, items);
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            addButton(button, items);
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            addCombo(combo, items);
        else if (auto* bar = qobject_cast<QTabBar*>(w))
            addTabs(bar, items);
        else if (auto* box = qobject_cast<QGroupBox*>(w))
            addGroupBox(box, items);
        else if (auto* header = qobject_cast<QHeaderView*>(w))
            addHeader(header, items);
        else if (auto* view = qobject_cast<QAbstractItemView*>(w))
            addCells(view, view->rootIndex(), items);
    }

    // What paints, in window coordinates, with its place in the paint order.
    struct Painted {
        QWidget* widget;
        QRect rect;
    };
    std::vector<Painted> painted;
    for (QWidget* w : order) {
        const QRect r = paintedRect(w);
        if (r.isEmpty())
            continue;
        const QRect onWindow = QRect(w->mapTo(window, r.topLeft()), r.size()) & visibleRect(w, window);
        if (!onWindow.isEmpty())
            painted.push_back({w, onWindow});
    }

    // Plots: their axis texts must not lie under a widget that paints above them.
    for (QWidget* w : order) {
        auto* plot = qobject_cast<QCustomPlot*>(w);
        if (!plot)
            continue;
        const int own = rank.value(plot, -1);
        const QRect plotOnWindow = visibleRect(plot, window);
        const QPoint origin = plot->mapTo(window, QPoint(0, 0));
        for (const Painted& p : painted) {
            if (p.widget == plot || rank.value(p.widget) <= own || isDescendant(plot, p.widget) ||
                stackedOver(p.widget, plot, window))
                continue;
            const QRect overlap = p.rect & plotOnWindow;
            if (overlap.isEmpty())
                continue;
            const QString what = coveredAxisText(plot, overlap.translated(-origin));
            if (!what.isEmpty())
                problems << QStringLiteral("covered: %1 %2 by %3").arg(describe(plot, window), what, describe(p.widget, window));
        }
    }

    for (const TextItem& item : items) {
        const QString name = describe(item.control, window) +
                             (item.where.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(item.where));
        const QString quoted = QStringLiteral("\"%1\"").arg(QString(item.text).replace(QLatin1Char('\n'), QLatin1String("\\n")));
        const QRect text(item.painter->mapTo(window, item.rect.topLeft()), item.rect.size());

        // What paints over the text: a caption that shows the text itself stands for it (the
        // channel dialogs' "Channels" band, the editor pages' combined stop-at-time caption); a
        // view over the whole window (the four-pane view in full-screen mode) hides what lies
        // under it as a whole, which is not a cut text.
        const QWidget* hiding = nullptr;
        bool standsFor = false;
        bool overlaid = false; // under a page laid over its part of the window, or under an editor
        const int own = rank.value(item.painter, -1);
        for (const Painted& p : painted) {
            if (p.widget == item.painter || rank.value(p.widget) <= own || isDescendant(item.painter, p.widget))
                continue;
            // The control's own parts (a combo box's line edit, a view's header) are its own
            // business; widgets laid on a view's cells are not, unless the user is editing in them.
            if (p.widget == item.control || isDescendant(p.widget, item.control)) {
                const bool onCells = item.painter != item.control && isDescendant(p.widget, item.painter);
                if (!onCells || p.widget->hasFocus())
                    continue;
            }
            const QRect overlap = p.rect & text;
            if (overlap.width() < 2 || overlap.height() < 2)
                continue;
            if (showsText(p.widget, item.text.trimmed())) {
                standsFor = true;
                break;
            }
            if (stackedOver(p.widget, item.painter, window) || isEditorOnCurrentCell(p.widget, item)) {
                overlaid = true;
                continue;
            }
            if (!hiding)
                hiding = p.widget;
        }
        if (standsFor)
            continue;
        // A status, a caption or a reason is read, not hovered: only a list or grid cell may
        // show part of its text and the rest in its tooltip.
        if (elidedByCode(item.text) && !item.excused) {
            problems << QStringLiteral("cut: %1 text %2 is elided by the code").arg(name, quoted);
            continue;
        }
        if (item.need.width() > item.room.width() || item.need.height() > item.room.height()) {
            problems << QStringLiteral("cut: %1 text %2 needs %3x%4 px, has %5x%6")
                            .arg(name, quoted)
                            .arg(item.need.width())
                            .arg(item.need.height())
                            .arg(item.room.width())
                            .arg(item.room.height());
            continue;
        }
        const QRect clip = visibleRect(item.painter, window);
        if (!clip.contains(text)) {
            if (!item.scrollable)
                problems << QStringLiteral("cut: %1 text %2 lies partly outside what its parents show (text at %3,%4 %5x%6, shown %7,%8 %9x%10)")
                                .arg(name, quoted)
                                .arg(text.x())
                                .arg(text.y())
                                .arg(text.width())
                                .arg(text.height())
                                .arg(clip.x())
                                .arg(clip.y())
                                .arg(clip.width())
                                .arg(clip.height());
            continue;
        }
        if (hiding) {
            problems << QStringLiteral("covered: %1 text %2 by %3").arg(name, quoted, describe(hiding, window));
            continue;
        }
        // A text shown whole must also stand out from what lies under it.
        if (overlaid || !item.control->isEnabled() || item.text.trimmed().isEmpty())
            continue;
        if (shot.isNull())
            shot = window->grab().toImage();
        const TextColours colours = coloursIn(shot, text & clip);
        if (colours.contrast < kLeastContrast)
            problems << QStringLiteral("faint: %1 text %2 in %3 on %4, contrast %5:1")
                            .arg(name, quoted, colours.text.name(), colours.background.name())
                            .arg(colours.contrast, 0, 'f', 2);
    }
    return problems;
}

QStringList cellsNotShownWhole(QAbstractItemView* view) {
    QStringList cut;
    std::vector<TextItem> items;
    addCells(view, view->rootIndex(), items, 0, false);
    for (const TextItem& item : items)
        if (elidedByCode(item.text) || item.need.width() > item.room.width() ||
            item.need.height() > item.room.height())
            cut << QStringLiteral("%1 (%2) \"%3\" needs %4x%5 px, has %6x%7")
                       .arg(QString::fromLatin1(view->metaObject()->className()), item.where, item.text)
                       .arg(item.need.width())
                       .arg(item.need.height())
                       .arg(item.room.width())
                       .arg(item.room.height());
    return cut;
}

void expectTextFits(QWidget* window, const QString& what) {
    for (const QString& problem : textFitProblems(window))
        ADD_FAILURE() << what.toStdString() << ": " << problem.toStdString();
}

} // namespace orvex::test
