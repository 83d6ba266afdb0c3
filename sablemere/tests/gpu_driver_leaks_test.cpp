// Mesa's own leaks at exit, suppressed once for the whole test program: several test files use
// the off-screen GPU, and the suppression may be defined only once.

#include "platform/gpu/tests/driver_leaks.hpp"

LUMO_SUPPRESS_DRIVER_LEAKS()
