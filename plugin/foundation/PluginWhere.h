#pragma once

// The trace name of a procedure of the plug-in: "OrvexQuelo4.<Object>.<Procedure>", as the guard
// (common/Guard.h) writes it into the trace line.
#define PLUGIN_WHERE(object, procedure) "OrvexQuelo4." object "." procedure
