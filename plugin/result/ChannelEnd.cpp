#include "plugin/result/ChannelEnd.h"

#include "common/TimeTexts.h"
#include "plugin/foundation/CChannelStore.h"

namespace OrvexQuelo4 {

namespace {

ChannelEnd::How howOf(int32_t rule) {
    switch (rule) {
    case StopSecond::Volume:
        return ChannelEnd::How::Volume;
    case StopSecond::Time:
        return ChannelEnd::How::Time;
    case StopSecond::Bubble:
        return ChannelEnd::How::Bubble;
    case StopSecond::AirLock:
        return ChannelEnd::How::AirLock;
    case StopSecond::OverPressure:
        return ChannelEnd::How::OverPressure;
    default:
        return ChannelEnd::How::Running;
    }
}

const char* alarmWords(int32_t rule) {
    switch (rule) {
    case StopSecond::Bubble:
        return "an air bubble";
    case StopSecond::AirLock:
        return "an air lock";
    case StopSecond::OverPressure:
        return "an over pressure";
    default:
        return nullptr;
    }
}

} // namespace

ChannelEnd ChannelEnd::of(const CChannelStore& store, std::optional<int32_t> stopped) {
    ChannelEnd end;
    end.how = howOf(store.StopMetRule());
    if (end.how != How::Running) {
        end.second = store.StopMetSecond();
        end.readSecond = store.StopReadSecond();
        end.inLostSeconds = StopSecond::metInLostSeconds(store);
    } else if (stopped) {
        end.how = How::Stopped;
        end.second = *stopped;
        end.readSecond = *stopped;
    }
    end.alarmAfter = static_cast<StopSecond::Rule>(store.AlarmAfterEndRule());
    end.alarmAfterSecond = store.AlarmAfterEndSecond();
    return end;
}

bool ChannelEnd::placeAlarm(CChannelStore& store, StopSecond::Rule rule, int32_t second, int32_t readSecond,
                            double volume) {
    const ChannelEnd end = of(store);
    // Read again (a pass that holds the same alarm): the end it placed stands.
    if (end.byAlarm()) return true;
    if (end.byStopRule()) {
        // Placed before it, in an earlier second or in the alarm's own: the alarm came after.
        if (end.second >= 0 && second >= end.second) {
            if (store.AlarmAfterEndRule() == StopSecond::None) store.setAlarmAfterEnd(rule, second);
            return false;
        }
        // An alarm before the rule's second ended the channel there: nothing of it after counts.
        store.setStopMet(rule, second, readSecond);
        return true;
    }
    // The alarm's own record may meet the rules, though it is never decoded: seconds the link
    // lost before it hid the records that met them, or it met them in its own second. The rule
    // ended the channel by the alarm's second, and the alarm came with it: no end before it.
    const bool volumeMet = store.Volume() != 0 && !store.VolumeReached() && volume >= 0 &&
                           static_cast<float>(volume) >= store.Volume();
    const bool timeMet = !volumeMet && store.TimeRemainCheck() && !store.TimeReached() &&
                         store.TimeRemaining() > 0 && second >= store.TimeRemaining();
    if (volumeMet || timeMet) {
        store.setStopMet(volumeMet ? StopSecond::Volume : StopSecond::Time, second,
                         StopSecond::readAt(second, readSecond));
        store.setAlarmAfterEnd(rule, second);
        return false;
    }
    store.setStopMet(rule, second, StopSecond::readAt(second, readSecond));
    return true;
}

QString ChannelEnd::alarmAfterNote(const CChannelStore& store) {
    const char* words = alarmWords(store.AlarmAfterEndRule());
    if (!words) return QString();
    const ChannelEnd end = of(store);
    if (!end.byStopRule()) return QString();
    const int32_t second = store.AlarmAfterEndSecond();
    const QString reached =
        end.how == How::Volume ? QStringLiteral("its volume") : QStringLiteral("its stop time");
    // Its record met the rule itself, after seconds the link lost or in its own second.
    const QString after = second == end.second
                              ? QStringLiteral("with %1 reached by that second").arg(reached)
                              : QStringLiteral("after the channel's end in second %1 (%2 reached)")
                                    .arg(end.second)
                                    .arg(reached);
    return QStringLiteral("channel %1 reported %2 in second %3 (%4), %5: it is not the channel's end")
        .arg(store.OrgChnNumber())
        .arg(QLatin1String(words))
        .arg(second)
        .arg(SecondsToTimeString(second))
        .arg(after);
}

} // namespace OrvexQuelo4
