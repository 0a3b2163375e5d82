#pragma once

#include "platform/automation/RuntimeError.h"

#include <QString>
#include <exception>

namespace orvex::app {

// The text the program shows for an error it caught: a runtime or host error's description
// (which names its code), else what the exception says.
inline QString describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const RuntimeError& e) {
        return e.description();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace orvex::app
