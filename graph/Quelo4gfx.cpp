// Graph library: the host creates its controls by ProgID through this entry.
#include "platform/automation/ClassFactory.h"

ORVEX_EXPORT_CLASS_FACTORY
