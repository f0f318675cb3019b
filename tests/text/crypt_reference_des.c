/* traditional DES crypt against the host's libcrypt and passlib. */
#include "crypt_reference.h"

#include "crypt_reference_des.inc"

CRYPT_REFERENCE_TEST(crypt_cases)
