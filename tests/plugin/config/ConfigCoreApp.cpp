// The application object of the storage tests when they run on their own.
#include "tests/support/CoreAppEnvironment.h"
