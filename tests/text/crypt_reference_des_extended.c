/* extended DES crypt ("_") against the host's libcrypt and passlib. */
#include "crypt_reference.h"

#include "crypt_reference_des_extended.inc"

CRYPT_REFERENCE_TEST(crypt_cases)
