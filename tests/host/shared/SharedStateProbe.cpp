// A module that carries the host library, as the deliverables do: it answers with what the host
// services it sees hold.
#include "host/HostErrorService.h"
#include "host/HostTranslator.h"
#include "platform/messagebox/Beep.h"
#include "platform/messagebox/MessageBox.h"

extern "C" __attribute__((visibility("default"))) void probeTranslate(const QString* text, QString* out) {
    *out = orvex::HostTranslator::Translate(QStringLiteral("Quelo4"), *text);
}

extern "C" __attribute__((visibility("default"))) int probeErrorCount() {
    return orvex::HostErrorService::errorCount();
}

extern "C" __attribute__((visibility("default"))) int probeMessageBox(const QString* text) {
    orvex::Beep(3000, 400);
    return orvex::msgbox::show(*text, orvex::msgbox::YesNo + orvex::msgbox::Question,
                               QStringLiteral("Probe"));
}
