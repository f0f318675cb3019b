/* SHA-512-crypt ("$6$") against the host's libcrypt and passlib. */
#include "crypt_reference.h"

#include "crypt_reference_sha512.inc"

CRYPT_REFERENCE_TEST(crypt_cases)
