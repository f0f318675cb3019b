// The mapping tables of the character-set converters and the JIS classes
// (generated: see tools/locale/gen_iconv_tables.py).
#include "locale_internal.h"

namespace kelto::locale {
#include "charset_tables.inc"
} // namespace kelto::locale
