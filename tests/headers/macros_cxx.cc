// The header macros at run time, from C++ (the classification overloads).
#include "macros_cases.h"
