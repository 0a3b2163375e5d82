#pragma once

#include "host/HostError.h"
#include "host/HostErrorCodes.h"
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

// Why a file could not be written: the system's reason that the file services give after the
// path, else the error's description.
inline QString fileFailure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const HostError& e) {
        if ((e.code() == hosterr::XmlFileError || e.code() == hosterr::ReportFileError) &&
            e.parameters().size() >= 2 && !e.parameters().at(1).isEmpty())
            return e.parameters().at(1);
    } catch (...) {
    }
    return describe(error);
}

} // namespace orvex::app
