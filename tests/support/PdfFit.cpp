#include "tests/support/PdfFit.h"

#include "tests/support/Screenshot.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace orvex::test {

namespace {

constexpr double kTwipsPerPoint = 20.0;
// How far a word box may stand past a boundary before it counts: poppler's boxes are the glyphs'
// advance boxes, a little wider than the ink.
constexpr double kSlack = 0.6;

struct Word {
    int page = 0;
    QRectF box; // points from the page's top left corner
    QString text;
};

struct Cell {
    int page = 0;
    QRectF inner; // points
    QString text;
};

struct Layout {
    QRectF textArea; // points
    std::vector<Cell> cells;
    bool valid = false;
};

QString run(const QString& tool, const QStringList& arguments, QString* error) {
    QProcess p;
    p.start(tool, arguments);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QStringLiteral("%1 failed: %2").arg(tool, QString::fromUtf8(p.readAllStandardError()));
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

QRectF twipsRect(const QStringList& parts, int first) {
    const double l = parts.value(first).toDouble() / kTwipsPerPoint;
    const double t = parts.value(first + 1).toDouble() / kTwipsPerPoint;
    const double r = parts.value(first + 2).toDouble() / kTwipsPerPoint;
    const double b = parts.value(first + 3).toDouble() / kTwipsPerPoint;
    return QRectF(QPointF(l, t), QPointF(r, b));
}

Layout readLayout(const QString& path) {
    Layout layout;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return layout;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).chopped(1);
        if (line.startsWith(QLatin1String("text-area "))) {
            layout.textArea = twipsRect(line.split(QLatin1Char(' ')), 1);
            layout.valid = true;
        } else if (line.startsWith(QLatin1String("cell "))) {
            const QStringList parts = line.split(QLatin1Char(' '));
            Cell c;
            c.page = parts.value(1).toInt();
            c.inner = twipsRect(parts, 2);
            c.text = parts.mid(6).join(QLatin1Char(' ')).replace(QLatin1String("\\n"), QLatin1String("\n"));
            layout.cells.push_back(c);
        }
    }
    return layout;
}

// The words of every page; pages counts the pages, with words or without.
std::vector<Word> readWords(const QString& xhtml, int* pages) {
    std::vector<Word> words;
    QXmlStreamReader xml(xhtml);
    int& page = *pages;
    page = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("page")) {
            ++page;
        } else if (xml.name() == QLatin1String("word")) {
            const auto a = xml.attributes();
            Word w;
            w.page = page;
            w.box = QRectF(QPointF(a.value(QLatin1String("xMin")).toDouble(), a.value(QLatin1String("yMin")).toDouble()),
                           QPointF(a.value(QLatin1String("xMax")).toDouble(), a.value(QLatin1String("yMax")).toDouble()));
            w.text = xml.readElementText();
            words.push_back(w);
        }
    }
    return words;
}

QString squeezed(QString s) {
    s.remove(QRegularExpression(QStringLiteral("\\s+")));
    return s;
}

QString shortText(const QString& s) {
    QString t = s;
    t.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return QStringLiteral("\"%1\"").arg(t);
}

void checkCells(const Layout& layout, const std::vector<Word>& words, QStringList& problems) {
    for (const Cell& cell : layout.cells) {
        if (cell.text.trimmed().isEmpty())
            continue;
        std::vector<const Word*> mine;
        for (const Word& w : words) {
            if (w.page != cell.page)
                continue;
            const double cy = w.box.center().y();
            if (w.box.left() >= cell.inner.left() - kSlack && w.box.left() < cell.inner.right() &&
                cy >= cell.inner.top() - kSlack && cy <= cell.inner.bottom() + kSlack)
                mine.push_back(&w);
        }
        const QString where = QStringLiteral("page %1 cell %2 at (%3, %4) pt")
                                  .arg(cell.page)
                                  .arg(shortText(cell.text))
                                  .arg(cell.inner.left(), 0, 'f', 1)
                                  .arg(cell.inner.top(), 0, 'f', 1);
        // Lines: word boxes whose tops differ by more than half a line.
        std::vector<double> tops;
        for (const Word* w : mine) {
            const bool known = std::any_of(tops.begin(), tops.end(), [&](double t) {
                return std::abs(t - w->box.top()) < w->box.height() / 2;
            });
            if (!known)
                tops.push_back(w->box.top());
        }
        // A cell may wrap at its blanks inside itself (its row grows for it); a word broken over
        // two lines, or a cell's text on more lines than its words, is a wrong wrap.
        // A word too long for its cell may also break before a unit in brackets or parentheses
        // ("reached" over "[hh:mm]"), as the writer wraps it.
        QStringList tokens;
        for (const QString& word :
             cell.text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
            tokens << word;
            tokens << word.split(QRegularExpression(QStringLiteral("(?=[\\[(])")), Qt::SkipEmptyParts);
        }
        const int lines = static_cast<int>(tops.size());
        if (lines > 1) {
            for (const Word* w : mine)
                if (!tokens.contains(w->text)) {
                    problems << QStringLiteral("wraps: %1 breaks \"%2\" over %3 lines").arg(where, w->text).arg(lines);
                    break;
                }
        }
        for (const Word* w : mine)
            if (w->box.right() > cell.inner.right() + kSlack) {
                problems << QStringLiteral("runs past its cell: %1, the word \"%2\" ends %3 pt past the edge")
                                .arg(where, w->text)
                                .arg(w->box.right() - cell.inner.right(), 0, 'f', 1);
                break;
            }
        // In reading order, the words must make up the cell's text.
        std::vector<const Word*> ordered = mine;
        std::sort(ordered.begin(), ordered.end(), [](const Word* a, const Word* b) {
            if (std::abs(a->box.top() - b->box.top()) >= a->box.height() / 2)
                return a->box.top() < b->box.top();
            return a->box.left() < b->box.left();
        });
        QString shown;
        for (const Word* w : ordered)
            shown += w->text;
        if (squeezed(shown) != squeezed(cell.text))
            problems << QStringLiteral("not whole: %1 shows \"%2\"").arg(where, shown);
    }
}

// poppler's word box reaches from the face's ascent to its descent: 1.117 of the size for the
// report's face (Arial's metrics), so a 6 pt word stands 6.7 pt high.
constexpr double kBoxPerPoint = 1.117;
constexpr double kLeastPoints = 6.0;

// A text smaller than 6 pt needs a lens. Rotated words (a graph's value axis title) stand taller
// than their size and pass.
void checkTypeSize(const std::vector<Word>& words, QStringList& problems) {
    std::map<int, std::pair<const Word*, int>> smallest; // page: the smallest word and how many
    for (const Word& w : words) {
        if (w.box.height() >= kLeastPoints * kBoxPerPoint - 0.05) continue;
        auto& [word, count] = smallest[w.page];
        if (!word || w.box.height() < word->box.height()) word = &w;
        ++count;
    }
    for (const auto& [page, found] : smallest)
        problems << QStringLiteral("too small: page %1 has %2 words under %3 pt, \"%4\" at about %5 pt")
                        .arg(page)
                        .arg(found.second)
                        .arg(kLeastPoints, 0, 'f', 0)
                        .arg(found.first->text)
                        .arg(found.first->box.height() / kBoxPerPoint, 0, 'f', 1);
}

// A page without a word is a blank sheet in the printed report (a break before spacing, or
// before something that was then not drawn).
void checkBlankPages(int pages, const std::vector<Word>& words, QStringList& problems) {
    for (int page = 1; page <= pages; ++page)
        if (std::none_of(words.begin(), words.end(), [&](const Word& w) { return w.page == page; }))
            problems << QStringLiteral("blank page: page %1 of %2 has no text").arg(page).arg(pages);
}

void checkTextArea(const Layout& layout, const std::vector<Word>& words, QStringList& problems) {
    const QRectF area = layout.textArea.adjusted(-kSlack, -kSlack, kSlack, kSlack);
    for (const Word& w : words)
        if (!area.contains(w.box))
            problems << QStringLiteral("outside the text area: page %1 word \"%2\" at (%3, %4)-(%5, %6) pt")
                            .arg(w.page)
                            .arg(w.text)
                            .arg(w.box.left(), 0, 'f', 1)
                            .arg(w.box.top(), 0, 'f', 1)
                            .arg(w.box.right(), 0, 'f', 1)
                            .arg(w.box.bottom(), 0, 'f', 1);
}

// A page must not end with a heading: the column captions of a table (their first caption ends
// in a colon, "Result:"), a title ending in a colon ("Configuration:"), an analyzer's row
// ("Quelo4 Plus #2") or a channel's caption ("Channel #2 SN #00021"), alone in their row, with
// nothing under them on the page (no row, no graph: no ink below them above the page number).
void checkHeadingAtFoot(int page, const QImage& grey, double scale, int dark, const Layout& layout,
                        QStringList& problems) {
    static const QRegularExpression pageNumber(QStringLiteral("page \\d+ of \\d+$"));
    static const QRegularExpression heading(
        QStringLiteral("^(Quelo4 Plus #\\d+|Channel #\\d+( SN #\\S+)?( \\(\\w+\\))*|.*:)$"));
    double bottomOfArea = layout.textArea.bottom();
    double lastTop = -1;
    for (const Cell& c : layout.cells) {
        if (c.page != page || c.text.trimmed().isEmpty()) continue;
        if (pageNumber.match(c.text).hasMatch()) {
            bottomOfArea = std::min(bottomOfArea, c.inner.top());
            continue;
        }
        lastTop = std::max(lastTop, c.inner.top());
    }
    if (lastTop < 0) return;
    QStringList texts;
    double rowBottom = 0;
    for (const Cell& c : layout.cells) {
        if (c.page != page || c.text.trimmed().isEmpty() || pageNumber.match(c.text).hasMatch()) continue;
        if (std::abs(c.inner.top() - lastTop) > 0.5) continue;
        texts << c.text.trimmed();
        rowBottom = std::max(rowBottom, c.inner.bottom());
    }
    const bool captions = texts.size() > 1 && texts.first().endsWith(QLatin1Char(':'));
    if (!captions && (texts.size() != 1 || !heading.match(texts.first()).hasMatch())) return;
    // Ink below the row (a rule under it aside) and above the page number: something it heads.
    const int from = static_cast<int>(std::ceil((rowBottom + 4) * scale));
    const int to = static_cast<int>(std::floor((bottomOfArea - 2) * scale));
    const int left = static_cast<int>(layout.textArea.left() * scale);
    const int right = static_cast<int>(layout.textArea.right() * scale);
    for (int y = std::max(0, from); y < std::min(to, grey.height()); ++y) {
        const uchar* line = grey.constScanLine(y);
        for (int x = std::max(0, left); x < std::min(right, grey.width()); ++x)
            if (line[x] <= dark) return;
    }
    problems << QStringLiteral("ends with a heading: page %1 ends with \"%2\"")
                    .arg(page)
                    .arg(texts.join(QLatin1Char(' ')));
}

// Renders every page and looks for ink outside the text area (a pixel of at most this grey).
void checkInk(const QString& pdftoppm, const QString& pdf, const Layout& layout, QStringList& problems) {
    constexpr int kDpi = 36;
    constexpr int kDark = 200;
    QTemporaryDir dir;
    QString error;
    run(pdftoppm, {QStringLiteral("-r"), QString::number(kDpi), QStringLiteral("-gray"), pdf, dir.filePath(QStringLiteral("p"))},
        &error);
    if (!error.isEmpty()) {
        problems << error;
        return;
    }
    QStringList pages = QDir(dir.path()).entryList({QStringLiteral("p-*.pgm")}, QDir::Files, QDir::Name);
    const double scale = kDpi / 72.0;
    // One pixel of grace around the area: a rule on the area's edge is inside it.
    const QRect area = QRectF(layout.textArea.left() * scale, layout.textArea.top() * scale, layout.textArea.width() * scale,
                              layout.textArea.height() * scale)
                           .toAlignedRect()
                           .adjusted(-1, -1, 1, 1);
    for (int i = 0; i < pages.size(); ++i) {
        const QImage image(dir.filePath(pages[i]));
        if (image.isNull()) {
            problems << QStringLiteral("page %1 could not be rendered").arg(i + 1);
            continue;
        }
        const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
        checkHeadingAtFoot(i + 1, grey, scale, kDark, layout, problems);
        bool found = false;
        for (int y = 0; y < grey.height() && !found; ++y) {
            const uchar* line = grey.constScanLine(y);
            for (int x = 0; x < grey.width(); ++x) {
                if (area.contains(x, y) || line[x] > kDark)
                    continue;
                problems << QStringLiteral("ink outside the text area: page %1 at (%2, %3) pt")
                                .arg(i + 1)
                                .arg(x / scale, 0, 'f', 0)
                                .arg(y / scale, 0, 'f', 0);
                found = true;
                break;
            }
        }
    }
}

} // namespace

QStringList pdfFitProblems(const QString& pdf) {
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftotext.isEmpty() || pdftoppm.isEmpty())
        return {QStringLiteral("poppler's pdftotext and pdftoppm are needed to read the report")};
    const Layout layout = readLayout(pdf + QStringLiteral(".layout"));
    if (!layout.valid)
        return {QStringLiteral("the report writer kept no layout record beside %1 (is %2=1 set?)").arg(pdf, kReportLayoutSetting)};
    QString error;
    const QString xhtml = run(pdftotext, {QStringLiteral("-bbox-layout"), pdf, QStringLiteral("-")}, &error);
    if (!error.isEmpty())
        return {error};
    int pages = 0;
    const std::vector<Word> words = readWords(xhtml, &pages);
    QStringList problems;
    checkBlankPages(pages, words, problems);
    checkCells(layout, words, problems);
    checkTextArea(layout, words, problems);
    checkTypeSize(words, problems);
    checkInk(pdftoppm, pdf, layout, problems);
    return problems;
}

void expectPdfFits(const QString& pdf, const QString& what) {
    // The pages as pictures beside the screenshots, for review.
    if (const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm")); !pdftoppm.isEmpty()) {
        // Pages of an earlier, longer printout of the same report would pass for this one's.
        QDir reports(screenshotDir(QStringLiteral("reports")));
        const QRegularExpression page(QStringLiteral("^%1-\\d+\\.png$").arg(QRegularExpression::escape(what)));
        for (const QString& old : reports.entryList({what + QStringLiteral("-*.png")}, QDir::Files))
            if (page.match(old).hasMatch())
                reports.remove(old);
        QString error;
        run(pdftoppm, {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), pdf,
                       screenshotDir(QStringLiteral("reports")) + QLatin1Char('/') + what},
            &error);
    }
    for (const QString& problem : pdfFitProblems(pdf))
        ADD_FAILURE() << what.toStdString() << ": " << problem.toStdString();
}

} // namespace orvex::test
