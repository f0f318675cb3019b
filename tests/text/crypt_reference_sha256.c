/* SHA-256-crypt ("$5$") against the host's libcrypt and passlib. */
#include "crypt_reference.h"

#include "crypt_reference_sha256.inc"

CRYPT_REFERENCE_TEST(crypt_cases)
