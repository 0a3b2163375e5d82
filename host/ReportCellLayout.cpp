/*
 * Sets styled runs into lines of placed pieces and paints them. Both naturalWidth() and the
 * constructor first cut the runs into measured atoms: words, stretches of blanks and breaks. The
 * constructor then walks the atoms once, left to right, and stores the lines; height() and draw()
 * only read those lines and never break the text again. The measure is kept by pointer and asked
 * again when drawing, so it must outlive the layout.
 */
#include "host/ReportCellLayout.h"

#include "host/ReportTextMeasure.h"

#include <QPainter>
#include <cmath>

namespace orvex {

namespace {

enum class Kind { Word, Space, Break };

struct Atom {
    QString text;
    int style = 0;
    bool underline = false;
    Kind kind = Kind::Word;
    // A word part that follows another without a break between them (a change of style inside a
    // word, or a unit in brackets where no break is allowed).
    bool glued = false;
    double width = 0;
};

// Where a word too wide for its line may break besides its blanks: before a unit in brackets
// ("reached[hh:mm]") or parentheses.
bool breaksBefore(QChar c) {
    return c == QLatin1Char('[') || c == QLatin1Char('(');
}

// The end of a run always ends an atom, even inside a word: a bold "ab" followed by a plain "c d"
// gives "ab", "c" (glued), a blank and "d". Only the blank character separates words here; a tab
// stays part of its word.
std::vector<Atom> atomsOf(const std::vector<ReportRichText::Run>& runs, ReportTextMeasure& measure,
                          double points) {
    std::vector<Atom> atoms;
    for (const ReportRichText::Run& run : runs) {
        const int style = ReportTextMeasure::styleOf(run.bold, run.italic);
        const QString& t = run.text;
        qsizetype i = 0;
        while (i < t.size()) {
            Atom a;
            a.style = style;
            a.underline = run.underline;
            // Each atom takes at least one character, so the loop always moves on, and two line
            // breaks in a row stay two atoms.
            qsizetype j = i + 1;
            if (t.at(i) == QLatin1Char('\n') || t.at(i) == QChar::LineSeparator) {
                a.kind = Kind::Break;
            } else if (t.at(i) == QLatin1Char(' ')) {
                a.kind = Kind::Space;
                while (j < t.size() && t.at(j) == QLatin1Char(' '))
                    ++j;
            } else {
                while (j < t.size() && t.at(j) != QLatin1Char(' ') && t.at(j) != QLatin1Char('\n') &&
                       t.at(j) != QChar::LineSeparator)
                    ++j;
                // Read before this atom is appended, so back() is the one before it. Within a run
                // a word ends only at a blank or a break, so this is true only for the first word
                // of a run.
                a.glued = !atoms.empty() && atoms.back().kind == Kind::Word;
            }
            a.text = t.mid(i, j - i);
            if (a.kind != Kind::Break) a.width = measure.width(a.text, points, style);
            atoms.push_back(std::move(a));
            i = j;
        }
    }
    return atoms;
}

} // namespace

double ReportCellLayout::naturalWidth(const std::vector<ReportRichText::Run>& runs,
                                      ReportTextMeasure& measure, double points) {
    double widest = 0, line = 0, spaces = 0;
    for (const Atom& a : atomsOf(runs, measure, points)) {
        if (a.kind == Kind::Break) {
            line = spaces = 0;
        } else if (a.kind == Kind::Space) {
            // Held back until a word follows, so that blanks at the end of a line add nothing to
            // the width.
            spaces += a.width;
        } else {
            line += spaces + a.width;
            spaces = 0;
            widest = std::max(widest, line);
        }
    }
    return widest;
}

ReportCellLayout::ReportCellLayout(const std::vector<ReportRichText::Run>& runs, ReportTextMeasure& measure,
                                   double points, Wrap wrap, double width, bool breakLongWords)
    : m_measure(&measure), m_points(points) {
    std::vector<Atom> atoms = atomsOf(runs, measure, points);

    // A word wider than the line may break before its units: its parts are no longer glued.
    if (breakLongWords) {
        std::vector<Atom> split;
        split.reserve(atoms.size());
        for (size_t i = 0; i < atoms.size();) {
            size_t end = i + 1;
            // The width of the whole word over all its glued parts decides, not that of the single
            // part, so a word that changes style is judged as one.
            double wordWidth = atoms[i].width;
            if (atoms[i].kind == Kind::Word)
                while (end < atoms.size() && atoms[end].glued)
                    wordWidth += atoms[end++].width;
            for (size_t k = i; k < end; ++k) {
                const Atom& a = atoms[k];
                if (a.kind != Kind::Word || wordWidth <= width) {
                    split.push_back(a);
                    continue;
                }
                qsizetype from = 0;
                for (qsizetype c = 1; c <= a.text.size(); ++c) {
                    // Cuts before each bracket and at the end of the text: "reached[hh:mm]"
                    // becomes "reached" and "[hh:mm]". Counting from 1 keeps a bracket at the very
                    // start from leaving an empty part before it.
                    if (c < a.text.size() && !breaksBefore(a.text.at(c))) continue;
                    Atom part = a;
                    part.text = a.text.mid(from, c - from);
                    part.width = measure.width(part.text, points, a.style);
                    // The first part stays glued to the word part before it unless it begins with
                    // a bracket itself; the later parts all begin with one and are free to move to
                    // a new line.
                    part.glued = from == 0 ? a.glued && !breaksBefore(a.text.at(0)) : false;
                    split.push_back(std::move(part));
                    from = c;
                }
            }
            i = end;
        }
        atoms = std::move(split);
    }

    // Every line starts where the text starts after its leading blanks (at most half the line).
    size_t first = 0;
    double indent = 0;
    while (first < atoms.size() && atoms[first].kind == Kind::Space)
        indent += atoms[first++].width;
    // With a width of 100, an indent of 50 is kept and one of 60 is dropped. Without wrapping
    // there are no lines to narrow, so it is kept whatever its size.
    if (wrap != Wrap::None && indent > width / 2) indent = 0;

    // There is a line from the start, since place() writes to the last one; a text without words
    // keeps this single empty line.
    m_lines.emplace_back();
    double x = indent;
    bool empty = true;
    double pending = 0; // blanks between the last word and the next
    QString pendingText;
    // Blanks still waiting are dropped here, so a wrapped line starts at the indent and not after
    // the blanks it was broken at.
    const auto newLine = [&] {
        m_lines.emplace_back();
        x = indent;
        empty = true;
        pending = 0;
        pendingText.clear();
    };
    // Text that goes on in the same style where the last piece ends is added to that piece, so
    // words set one by one, or letter by letter, are drawn in one call. The tolerance absorbs the
    // rounding of summed widths.
    const auto place = [&](const QString& text, int style, bool underline, double w) {
        Line& line = m_lines.back();
        if (!line.pieces.empty()) {
            Piece& last = line.pieces.back();
            if (last.style == style && last.underline == underline &&
                std::abs(last.x + last.width - x) < 1e-6) {
                last.text += text;
                last.width += w;
                x += w;
                line.width = x;
                return;
            }
        }
        line.pieces.push_back(Piece{text, style, underline, x, w});
        x += w;
        line.width = x;
    };
    // The blanks take the style and underline of the word after them, so they can join its piece.
    const auto placePending = [&](int style, bool underline) {
        if (pending > 0 && !empty) place(pendingText, style, underline, pending);
        pending = 0;
        pendingText.clear();
    };

    for (size_t i = first; i < atoms.size();) {
        const Atom& a = atoms[i];
        if (a.kind == Kind::Break) {
            newLine();
            ++i;
            continue;
        }
        if (a.kind == Kind::Space) {
            if (!empty) {
                pending += a.width;
                pendingText += a.text;
            }
            ++i;
            continue;
        }
        size_t end = i + 1;
        double wordWidth = a.width;
        while (end < atoms.size() && atoms[end].glued)
            wordWidth += atoms[end++].width;
        // With a width of 100, x at 60 and a blank of 5, a word of 35 still fits and one of 40
        // starts a new line. An empty line is never left for another, as the word would have no
        // more room there.
        if (wrap != Wrap::None && !empty && x + pending + wordWidth > width) newLine();
        if (wrap == Wrap::WordsOrAnywhere && x + pending + wordWidth > width) {
            // Too wide even for a line of its own: broken where the line ends.
            placePending(a.style, a.underline);
            for (size_t k = i; k < end; ++k) {
                const Atom& part = atoms[k];
                for (const QChar c : part.text) {
                    const QString letter(c);
                    const double w = measure.width(letter, points, part.style);
                    // The first letter of a line is placed without this check, so a column
                    // narrower than one letter still gets one letter a line instead of empty lines
                    // without end.
                    if (!empty && x + w > width) newLine();
                    place(letter, part.style, part.underline, w);
                    empty = false;
                }
            }
        } else {
            placePending(a.style, a.underline);
            // A word that is too wide while breaking anywhere is not allowed also comes here and
            // runs past the width.
            for (size_t k = i; k < end; ++k)
                place(atoms[k].text, atoms[k].style, atoms[k].underline, atoms[k].width);
            empty = false;
        }
        i = end;
    }
    // A text that ends in a line break has no empty line after it.
    while (m_lines.size() > 1 && m_lines.back().pieces.empty())
        m_lines.pop_back();
}

double ReportCellLayout::height() const {
    // Only the first line counts with its full height: three lines of height 12 and spacing 14
    // take 12 + 2 * 14 = 40.
    return m_measure->height(m_points) + (lineCount() - 1) * m_measure->lineSpacing(m_points);
}

void ReportCellLayout::draw(QPainter& painter, Align align, double width) const {
    const double ascent = m_measure->ascent(m_points);
    const double spacing = m_measure->lineSpacing(m_points);
    painter.setPen(Qt::black);
    // No piece has this style, so the first one always sets the font; later ones set it only on a
    // change.
    int style = -1;
    bool underline = false;
    for (size_t l = 0; l < m_lines.size(); ++l) {
        const Line& line = m_lines[l];
        // For a width of 100 and a line of 60 the offset is 40 to the right and 20 centred. A line
        // wider than the cell gets a negative offset and sticks out to the left.
        const double offset = align == Align::Right    ? width - line.width
                              : align == Align::Centre ? (width - line.width) / 2
                                                       : 0;
        const double baseline = l * spacing + ascent;
        for (const Piece& piece : line.pieces) {
            if (piece.style != style || piece.underline != underline) {
                style = piece.style;
                underline = piece.underline;
                painter.setFont(m_measure->font(m_points, style, underline));
            }
            painter.drawText(QPointF(offset + piece.x, baseline), piece.text);
        }
    }
}

} // namespace orvex
