/* MD5-crypt ("$1$") against the host's libcrypt and passlib. */
#include "crypt_reference.h"

#include "crypt_reference_md5.inc"

CRYPT_REFERENCE_TEST(crypt_cases)
