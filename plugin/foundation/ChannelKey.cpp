/*
 * Builds channel keys and tests them against the same order of code, number and name.
 */
#include "plugin/foundation/ChannelKey.h"

namespace OrvexQuelo4 {

QString channelKey(const QString& code, int32_t testChannel, const QString& channelName) {
    return code + QString::number(testChannel) + channelName;
}

bool isKeyOfChannel(const QString& key, const QString& codeAndNumber, const QString& channelName) {
    // An empty prefix is refused here, since every key would start with it.
    if (codeAndNumber.isEmpty() || !key.startsWith(codeAndNumber, Qt::CaseSensitive)) return false;
    const QStringView rest = QStringView(key).mid(codeAndNumber.size());
    return rest.isEmpty() || rest == channelName;
}

} // namespace OrvexQuelo4
