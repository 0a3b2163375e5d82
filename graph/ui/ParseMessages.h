#pragma once

#include "graph/data/GraphTypes.h"

#include <QString>

// The message of a rejected span or range text, untranslated (resource number, "::" and the
// English text); empty for success and for statuses without a message.
QString parseStatusMessage(int status);
