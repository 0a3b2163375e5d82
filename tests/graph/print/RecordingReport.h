/*
 * Stands in for the report writer and its canvas, so that a test can run a printout and then look
 * at what was drawn. Drawing calls append to public lists or raise counters, while the page and
 * text measures come from fixed numbers, which keeps layouts repeatable. Style, angle and
 * alignment are state: their setters must run before the drawing call that is meant to carry them.
 * Tests may also preset fields such as bottom or draws to steer the layout.
 */
#pragma once

#include "../data/Fakes.h"
#include "host/HostTranslator.h"
#include "host/IReport.h"
#include "host/IReportCanvas.h"
#include "host/IReportFont.h"

#include <QList>
#include <QString>
#include <cmath>
#include <memory>

// A report writer that records what the printouts draw: lines with their style, text boxes,
// rectangles and page breaks. Text is measured at 60 a character and 200 high.
class RecordingFont : public orvex::IReportFont {
public:
    QString Name() const override { return name; }
    void SetName(const QString& n) override { name = n; }
    float Size() const override { return size; }
    void SetSize(float s) override { size = s; }
    bool Bold() const override { return bold; }
    void SetBold(bool b) override { bold = b; }
    bool Italic() const override { return italic; }
    void SetItalic(bool i) override { italic = i; }
    QString name;
    float size = 10;
    bool bold = false;
    bool italic = false;
};

// What it does not record is the fake's.
class RecordingReport : public FakeReport, public orvex::IReportCanvas {
public:
    struct Drawn {
        long x1, y1, x2, y2, style;
        // Lets QList::contains find a line in hasLine; all four coordinates and the style must
        // match, and swapped ends count as a different line.
        bool operator==(const Drawn& o) const {
            return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2 && style == o.style;
        }
    };
    struct Text {
        QString text;
        long x, y, width, height;
        bool clip, frame, centre;
        long angle;
        int align; // 0 left, 1 centred, 2 right
    };

    QList<Drawn> lines;
    // Text boxes in drawing order. NewPage does not clear this list or mark a break in it, so
    // boxes from different pages stand side by side.
    QList<Text> texts;
    int rectangles = 0;
    int newPages = 0;
    long y = 2000;
    // Lower this to make a printout run out of page sooner.
    long bottom = 15704;
    long lineStyle = 0;
    long angle = 0;
    // False: a writing that only lays the pages out.
    bool draws = true;
    // Font() hands out this same object each time, so a size set through the interface changes the
    // next TextHeight.
    std::shared_ptr<RecordingFont> font = std::make_shared<RecordingFont>();

    bool hasText(const QString& t) const {
        for (const Text& x : texts)
            if (x.text == t) return true;
        return false;
    }
    bool hasLine(const Drawn& l) const { return lines.contains(l); }
    // The flag is only reported. Line, Rectangle and TextBox record whatever reaches them, so a
    // test can tell whether the caller respected it.
    bool Draws() const override { return draws; }

    QString Translate(const QString& moduleKey, const QString& text,
                      const QStringList& parameters = {}) override {
        return orvex::HostTranslator::Translate(moduleKey, text, parameters);
    }
    // Area 7 is narrower on both sides: 10212 - 1694 = 8518, against 10772 - 1134 = 9638 for other
    // areas.
    long PageWidth(int area) const override { return PageRight(area) - PageLeft(area); }
    long PageLeft(int area) const override { return area == 7 ? 1694 : 1134; }
    long PageRight(int area) const override { return area == 7 ? 10212 : 10772; }
    long PageTop(int) const override { return 1134; }
    long PageBottom(int) const override { return bottom; }
    long CurrentY() const override { return y; }
    void SetCurrentY(long v) override { y = v; }
    void NewPage() override {
        ++newPages;
        // The same value as PageTop, so a new page starts at its top edge; keep the two equal.
        y = 1134;
    }
    std::shared_ptr<orvex::IReportFont> Font() const override { return font; }
    int TextAlign() const override { return align; }
    void SetTextAlign(int a) override { align = a; }
    // A line of text as tall as a sans-serif font of the current size sets it (1.15 em).
    long TextHeight(const QString&) const override { return std::lround(font->size * 23); }
    // Depends on the character count alone, not on font size or bold: five characters are 300
    // wide.
    long TextWidth(const QString& text) const override { return 60 * text.size(); }

    void SetFillColor(long) override {}
    void SetFillStyle(int) override {}
    void SetLineStyle(long style) override { lineStyle = style; }
    void SetLineColor(long) override {}
    long TextAngle() const override { return angle; }
    void SetTextAngle(long tenths) override { angle = tenths; }
    // The style is copied at this moment, so a later SetLineStyle leaves recorded lines as they
    // were.
    void Line(long x1, long y1, long x2, long y2) override { lines << Drawn{x1, y1, x2, y2, lineStyle}; }
    void Rectangle(long, long, long, long, long, long) override { ++rectangles; }
    void TextBox(const QString& text, long x, long yy, long width, long height, bool clip, bool frame,
                 bool centre) override {
        // Takes the angle and alignment in force now. CurrentY is not moved, so advancing down the
        // page is left to the caller.
        texts << Text{text, x, yy, width, height, clip, frame, centre, angle, align};
    }

private:
    int align = 0;
};
