#pragma once

#include "host/IHostObject.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

namespace orvex {

class IReportFont;

// The host's report writer. Lengths and positions are twips (1440 an inch) on the page, y
// growing downwards. Area selectors: -1 the printable area between the page margins; 7 the
// table area, which is 560 narrower on either side (PageWidth(7) = PageWidth(-1) - 1120).
// The writer keeps a current position: tables are added there and move it down; graphs drawn
// through the drawing surface (IReportCanvas, the same object) set it below themselves.
class IReport : public virtual IHostObject {
public:
    virtual QString Translate(const QString& moduleKey, const QString& text, const QStringList& parameters = {}) = 0;

    // Adds a table at the current position (table language: see docs/DECISIONS.md). A table
    // that does not fit on the rest of the page starts a new page. The three numbers are 0.
    virtual void AddTable(const QString& format, const QString& header, const QString& body, long a = 0,
                          long b = 0, long c = 0) = 0;

    virtual long PageWidth(int area) const = 0;
    virtual long PageLeft(int area) const = 0;
    virtual long PageRight(int area) const = 0;
    virtual long PageTop(int area) const = 0;
    // The lowest y content may reach on the current page.
    virtual long PageBottom(int area) const = 0;
    long LeftMargin(int area) const { return PageLeft(area); }

    // Horizontal offset of the current section (0: the writer has no indented sections).
    virtual long CurrentX() const = 0;
    long OffsetX() const { return CurrentX(); }
    virtual long CurrentY() const = 0;
    virtual void SetCurrentY(long y) = 0;
    virtual void NewPage() = 0;

    // What the report holds: bit 2 limit columns, bit 8 curves.
    virtual long ContentFlags() const = 0;
    long Options() const { return ContentFlags(); }
    virtual long ReportMode() const = 0;

    // A thin line between the two corners (a frame when they differ in both directions).
    virtual void DrawFrame(long x1, long y1, long x2, long y2) = 0;

    // Table settings: kept and read back; every table is drawn in the one style of the writer.
    virtual long TableStyle() const = 0;
    virtual void SetTableStyle(long style) = 0;
    virtual int16_t TableMode() const = 0;
    virtual void SetTableMode(int16_t mode) = 0;
    virtual long TableLevel() const = 0;
    virtual void SetTableLevel(long level) = 0;
    virtual int16_t TableFlags() const = 0;
    virtual void SetTableFlags(int16_t flags) = 0;

    // Font and alignment of the following text measurements and text boxes.
    virtual std::shared_ptr<IReportFont> Font() const = 0;
    // 0 left, 1 centred, 2 right.
    virtual int TextAlign() const = 0;
    virtual void SetTextAlign(int alignment) = 0;
    virtual long TextHeight(const QString& text) const = 0;
    virtual long TextWidth(const QString& text) const = 0;
};

} // namespace orvex
