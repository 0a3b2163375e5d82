#pragma once

#include <QString>
#include <cstdint>

namespace OrvexQuelo4 {

// Keys of a channel's store and rows: a code ("CHNAME", "MAVGFR", ...), the test channel number
// and, during and after a run, the channel's name ("CHNAME3", "MAVGFR3Pump A").
QString channelKey(const QString& code, int32_t testChannel, const QString& channelName = QString());

// Whether `key` belongs to the channel that `codeAndNumber` ("CHNAME3") names: the key is exactly
// that, or exactly that followed by the channel's own name. Letter case counts. This is the one
// look-up of a store or row by channel: a key merely containing the text would let "CHNAME1"
// find "CHNAME10B", and "no digit follows" is no test either, since a name may begin with a
// digit ("CHNAME1" + "0B").
bool isKeyOfChannel(const QString& key, const QString& codeAndNumber, const QString& channelName);

} // namespace OrvexQuelo4
