// The processor variants of the string and memory functions, by slot of
// the main interface: the open routine stores them there on a 4xx processor
// (the first table) or on one with a vector unit (the second).
#include "string_internal.h"

extern "C" {

const kelto_variant __string_variants_4xx[] = {
    {631, (void *)__strcmp_4xx},  {632, (void *)__strncmp_4xx}, {633, (void *)__strcpy_4xx},
    {636, (void *)__strlen_4xx},  {637, (void *)__strchr_4xx},  {638, (void *)__strrchr_4xx},
    {652, (void *)__memchr_4xx},  {653, (void *)__memcmp_4xx},  {0, nullptr},
};

const kelto_variant __string_variants_altivec[] = {
    {633, (void *)__strcpy_altivec}, {637, (void *)__strchr_altivec},
    {653, (void *)__memcmp_altivec}, {659, (void *)__bcopy_altivec},
    {660, (void *)__bzero_altivec},  {0, nullptr},
};

} // extern "C"
