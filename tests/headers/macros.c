/* The header macros at run time, from C. */
#include "macros_cases.h"
