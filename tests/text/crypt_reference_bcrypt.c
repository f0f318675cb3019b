/* bcrypt ("$2a$", "$2b$", "$2x$", "$2y$") against the host's libcrypt and passlib. */
#include "crypt_reference.h"

#include "crypt_reference_bcrypt.inc"

CRYPT_REFERENCE_TEST(crypt_cases)
