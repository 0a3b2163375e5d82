#pragma once

#include <QString>
#include <vector>

namespace orvex {

// The rich-text markup of report cells: "{\b text}", "{\i text}", "{\u text}" and combinations
// such as "{\i\b text}", nested or several in one text; one blank after the control words
// belongs to the markup. "\{", "\}" and "\\" are literal characters. Unknown control words are
// dropped; an unclosed group runs to the end of the text and a stray "}" is ignored.
class ReportRichText {
public:
    struct Run {
        QString text;
        bool bold = false;
        bool italic = false;
        bool underline = false;
    };

    static std::vector<Run> parse(const QString& text);
    // The text without markup.
    static QString plain(const QString& text);
};

} // namespace orvex
