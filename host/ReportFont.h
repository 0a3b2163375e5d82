#pragma once

#include "host/IReportFont.h"

#include <QFont>

namespace orvex {

// The report writer's current font settings.
class ReportFont : public IReportFont {
public:
    QString Name() const override { return m_name; }
    void SetName(const QString& name) override { m_name = name; }
    float Size() const override { return m_size; }
    void SetSize(float points) override { m_size = points > 0 ? points : m_size; }
    bool Bold() const override { return m_bold; }
    void SetBold(bool bold) override { m_bold = bold; }
    bool Italic() const override { return m_italic; }
    void SetItalic(bool italic) override { m_italic = italic; }

    QFont font() const;
    // Ligatures ("fi" as one glyph) would make the text of the PDF unsearchable for the letters
    // they join; a letter spacing other than 0, too small to see, turns them off.
    static void keepLettersApart(QFont& font);

private:
    QString m_name = QStringLiteral("Arial");
    float m_size = 9.0f;
    bool m_bold = false;
    bool m_italic = false;
};

} // namespace orvex
