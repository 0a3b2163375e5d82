#include "host/HostErrorService.h"

#include <memory>
#include <optional>

namespace orvex {

// The service's state lives behind a function with external linkage: every module that carries
// this library then binds to one copy, the one of the program when it exports its symbols.
namespace detail {
struct ErrorState {
    HostErrorService::Reporter reporter;
    HostErrorService::Reporter display;
    std::optional<HostError> last;
    int count = 0;
};

ErrorState& hostErrorState() {
    static ErrorState s;
    return s;
}
} // namespace detail

namespace {
detail::ErrorState& errorState() {
    return detail::hostErrorState();
}

void report(const HostError& error) {
    auto& s = errorState();
    s.last.emplace(error);
    ++s.count;
    if (s.reporter) s.reporter(error);
}

void display(const HostError& error) {
    report(error);
    if (auto& d = errorState().display) d(error);
}
} // namespace

void HostErrorService::RaiseError(const QString& moduleKey, uint32_t code, const QString& source, long flags,
                                  const QStringList& parameters, std::source_location where) {
    HostError error(code, moduleKey, source, flags, parameters, where);
    report(error);
    throw error;
}

void HostErrorService::ReportError(std::exception_ptr error, const QString& source) {
    if (!error) return;
    try {
        std::rethrow_exception(error);
    } catch (const HostError& e) {
        display(HostError(e.code(), e.moduleKey(), source, e.flags(), e.parameters(), e.where()));
    } catch (const RuntimeError& e) {
        // Runtime errors keep their number; the host shows them under the source given.
        HostError he(static_cast<uint32_t>(e.number()), QString(), source, 0, {e.description()}, e.where());
        display(he);
    } catch (const std::exception& e) {
        display(HostError(0x80004005u, QString(), source, 0, {QString::fromUtf8(e.what())}));
    } catch (...) {
        display(HostError(0x80004005u, QString(), source, 0));
    }
}

void HostErrorService::setReporter(Reporter reporter) {
    errorState().reporter = std::move(reporter);
}

void HostErrorService::setDisplay(Reporter display) {
    errorState().display = std::move(display);
}

const HostError* HostErrorService::lastError() {
    auto& s = errorState();
    return s.last ? &*s.last : nullptr;
}

int HostErrorService::errorCount() {
    return errorState().count;
}

void HostErrorService::clear() {
    errorState().last.reset();
    errorState().count = 0;
}

} // namespace orvex
