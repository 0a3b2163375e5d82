// Plug-in library: the host creates its entry object and pages by ProgID through this entry.
#include "platform/automation/ClassFactory.h"

ORVEX_EXPORT_CLASS_FACTORY
