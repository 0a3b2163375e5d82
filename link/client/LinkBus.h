#pragma once

#include <QByteArray>
#include <QString>

// Names the link server and its clients meet under on the session bus.
namespace OrvexQueloLink::LinkBus {

inline constexpr const char* kDefaultServiceName = "com.brenk.OrvexQueloLink";

// The bus name: ORVEX_LINK_BUS_NAME overrides the default so that tests can run servers side by side.
inline QString serviceName() {
    const QByteArray name = qgetenv("ORVEX_LINK_BUS_NAME");
    return name.isEmpty() ? QString::fromLatin1(kDefaultServiceName) : QString::fromUtf8(name);
}

inline constexpr const char* kGGlobalsInterface = "com.brenk.OrvexQueloLink.GGlobals";
inline constexpr const char* kFactoryInterface = "com.brenk.OrvexQueloLink.Factory";
inline constexpr const char* kChannelInterface = "com.brenk.OrvexQueloLink.CQuelo4Channel";
inline constexpr const char* kChannelInfoInterface = "com.brenk.OrvexQueloLink.CChannelInfo";

inline constexpr const char* kGGlobalsPath = "/GGlobals";
inline constexpr const char* kFactoryPath = "/Factory";
// Port objects live under /CQuelo4Channel/<n>, records under /CChannelInfo/<n>.
inline constexpr const char* kChannelPathPrefix = "/CQuelo4Channel/";
inline constexpr const char* kChannelInfoPathPrefix = "/CChannelInfo/";
// "No object" crosses the bus as the root path.
inline constexpr const char* kNoObjectPath = "/";

} // namespace OrvexQueloLink::LinkBus
