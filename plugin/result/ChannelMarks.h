#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class CChannelStore;
class CMeasurement;

namespace OrvexQuelo4 {

// The marks behind the caption of a channel's header row: the alarm the channel ended on (" (a)"
// an air lock, " (b)" a bubble, the Occlusion test's own mark) and its loss. The header's key
// keeps the channel's bare name; the marks are the caption's alone. A mark is found in any letter
// case but taken off only as written.
class ChannelMarks {
public:
    // The header row of the store: the first row whose key is a channel's.
    static std::shared_ptr<CMeasurement> header(const CChannelStore& store);
    static bool has(const CMeasurement& header, const QString& mark);
    // Puts the mark behind the caption unless it carries it already; whether it did.
    static bool add(CMeasurement& header, const QString& mark);
    // Takes the marks off a caption that carries any of them; whether it carried any.
    static bool remove(CMeasurement& header, const QStringList& marks);
    // The caption to the test guide window, when there is one.
    static void push(const CMeasurement& header);
};

} // namespace OrvexQuelo4
