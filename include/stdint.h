/* Integer types of exact and minimum width, from the compiler's own
 * definitions (int32_t is int, int64_t long long, intptr_t int). */
#ifndef _KELTO_STDINT_H
#define _KELTO_STDINT_H
#include <stdint-gcc.h>
#endif
