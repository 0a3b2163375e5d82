/*
 * Splits marked-up cell text into runs of one style each. A single pass collects literal
 * characters and turns them into a run where a group opens or closes. A stack holds the style of
 * each open group, which starts as a copy of the one around it. plain() joins the same runs, so
 * both agree on what is markup.
 */
#include "host/ReportRichText.h"

#include <vector>

namespace orvex {

std::vector<ReportRichText::Run> ReportRichText::parse(const QString& text) {
    struct Style {
        bool bold = false, italic = false, underline = false;
    };
    std::vector<Style> stack{Style{}};
    std::vector<Run> runs;
    QString current;
    // Has to run before the stack changes, since the collected text belongs to the style on top.
    // Neighbours of equal style are joined: "{ab}c" gives one run "abc".
    auto flush = [&] {
        if (current.isEmpty())
            return;
        const Style& s = stack.back();
        if (!runs.empty() && runs.back().bold == s.bold && runs.back().italic == s.italic &&
            runs.back().underline == s.underline)
            runs.back().text += current;
        else
            runs.push_back(Run{current, s.bold, s.italic, s.underline});
        current.clear();
    };

    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\') && i + 1 < n &&
            (text.at(i + 1) == QLatin1Char('{') || text.at(i + 1) == QLatin1Char('}') ||
             text.at(i + 1) == QLatin1Char('\\'))) {
            current += text.at(++i);
        } else if (c == QLatin1Char('{')) {
            flush();
            Style s = stack.back();
            qsizetype j = i + 1;
            bool sawWord = false;
            while (j < n && text.at(j) == QLatin1Char('\\') && j + 1 < n && text.at(j + 1).isLetter()) {
                qsizetype k = j + 1;
                while (k < n && text.at(k).isLetter())
                    ++k;
                const QString word = text.mid(j + 1, k - j - 1);
                // A number after a control word is skipped with it and has no effect.
                while (k < n && (text.at(k).isDigit() || text.at(k) == QLatin1Char('-')))
                    ++k;
                if (word == QLatin1String("b"))
                    s.bold = true;
                else if (word == QLatin1String("i"))
                    s.italic = true;
                else if (word == QLatin1String("u") || word == QLatin1String("ul"))
                    s.underline = true;
                j = k;
                sawWord = true;
            }
            // Without a control word the blank is text: "{ x}" keeps it.
            if (sawWord && j < n && text.at(j) == QLatin1Char(' '))
                ++j;
            stack.push_back(s);
            // The loop's own step then lands on j, the first character after the group's head.
            i = j - 1;
        } else if (c == QLatin1Char('}')) {
            flush();
            // The plain style at the bottom stays, so there is always a style to read.
            if (stack.size() > 1)
                stack.pop_back();
        } else {
            current += c;
        }
    }
    flush();
    return runs;
}

QString ReportRichText::plain(const QString& text) {
    QString out;
    for (const Run& r : parse(text))
        out += r.text;
    return out;
}

} // namespace orvex
