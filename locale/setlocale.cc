// setlocale, localeconv and nl_langinfo: the thirteen categories of the
// calling program, their names and platform Locale objects, the charset of
// the multibyte and wide-character functions and MB_CUR_MAX.
#include "../platform/include/os/locale.h"
#include "locale_internal.h"

#include <stdlib.h>
#include <string.h>

using namespace kelto::locale;

namespace {

constexpr int32 lc_all = 0;
constexpr int32 lc_ctype = 2;
constexpr int32 lc_monetary = 3;
constexpr int32 lc_numeric = 4;
constexpr int32 category_count = 13;
constexpr uint32 name_size = 256;

// CHAR_MAX of this system (char is unsigned): a number the locale does not
// give.
constexpr char no_value = char(255);

static_assert(sizeof(lconv) == 48, "struct lconv is 48 bytes");

// One record for the whole library: each call refills it for its caller.
lconv lconv_data;

// The record's texts are the locale's or constants; callers only read them.
char *text(const char *s)
{
    return const_cast<char *>(s);
}

// The CODESET answer of nl_langinfo when it rewrites an "ISO_" name. It is
// the library's own storage, not a block of the calling program's heap,
// which would go with that program while the next caller still held it.
// Names are at most 255 bytes, and the rewritten one is shorter.
char codeset_buffer[256];

bool is_builtin_name(const char *name)
{
    return strcmp(name, "C") == 0 || strcmp(name, "C-UTF-8") == 0;
}

// The charsets the converters know by themselves, which locale.library
// does not have: "C-SJIS", "C-EUCJP" and "C-JIS" select them like the two
// built-in names.
bool is_converter_name(const char *name)
{
    return strcmp(name, "C-SJIS") == 0 || strcmp(name, "C-EUCJP") == 0 ||
           strcmp(name, "C-JIS") == 0;
}

int32 mb_cur_max_of(const char *name)
{
    if (strcmp(name, "C") == 0 || strcmp(name, "C-UTF-8") == 0) return 1;
    if (name[0] == 0 || (name[1] != '-' && name[1] != '.')) return 1;
    switch (name[2]) {
    case 'E': case 'e': case 'S': case 's': return 2;
    case 'J': case 'j': return 8;
    case 'U': case 'u': return 6;
    default: return 1;
    }
}

void copy_name(char *dst, const char *src)
{
    uint32 i = 0;
    for (; i < name_size - 1 && src[i]; i++) dst[i] = src[i];
    dst[i] = 0;
}

LocaleIFace *locale_iface(runtime_context *ctx)
{
    return reinterpret_cast<LocaleIFace *>(ctx->ilocale);
}

struct locale_guard {
    runtime_context *ctx;
    explicit locale_guard(runtime_context *c) : ctx(c) { __locale_lock(ctx); }
    ~locale_guard() { __locale_unlock(ctx); }
};

const char *const category_names[category_count] = {
    "LC_ALL",  "LC_COLLATE", "LC_CTYPE",     "LC_MONETARY", "LC_NUMERIC",      "LC_TIME",
    "LC_MESSAGES", "LC_PAPER", "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT",
    "LC_IDENTIFICATION"};

// The platform object of a name: NULL for the names the library serves
// itself (and for every name without locale.library); false (ENOENT) when
// the platform has no such locale.
bool open_object(runtime_context *ctx, const char *name, Locale **object)
{
    *object = nullptr;
    if (!ctx->locale_base || is_builtin_name(name) || is_converter_name(name)) return true;
    LocaleIFace *il = locale_iface(ctx);
    *object = il->OpenLocale(il, name);
    if (*object) return true;
    __set_errno(err_noent);
    return false;
}

// Sets one category (1 to 12) to a name and its object.
void set_category(runtime_context *ctx, int32 category, const char *name, Locale *object)
{
    Locale *old = static_cast<Locale *>(ctx->category_locale[category]);
    if (old && old != ctx->category_locale[lc_all] && ctx->locale_base) {
        LocaleIFace *il = locale_iface(ctx);
        il->CloseLocale(il, old);
    }
    ctx->category_locale[category] = object;
    copy_name(ctx->category_name[category], name);
}

// The answer to a query of LC_ALL: the one name of all categories, or,
// when they differ, "LC_COLLATE=...;LC_CTYPE=...;..." over the twelve, which
// setlocale(LC_ALL, ...) takes back. NULL when there is no memory for it.
char *all_categories(runtime_context *ctx)
{
    bool same = true;
    for (int32 i = 2; i < category_count && same; i++)
        same = strcmp(ctx->category_name[i], ctx->category_name[1]) == 0;
    if (same) {
        copy_name(ctx->category_name[lc_all], ctx->category_name[1]);
        return ctx->category_name[lc_all];
    }
    size_t length = 0;
    for (int32 i = 1; i < category_count; i++)
        length += strlen(category_names[i]) + 1 + strlen(ctx->category_name[i]) + 1;
    char *text = static_cast<char *>(malloc(length));
    if (!text) return nullptr;
    char *p = text;
    for (int32 i = 1; i < category_count; i++) {
        if (i > 1) *p++ = ';';
        const size_t k = strlen(category_names[i]), v = strlen(ctx->category_name[i]);
        memcpy(p, category_names[i], k);
        p += k;
        *p++ = '=';
        memcpy(p, ctx->category_name[i], v);
        p += v;
    }
    *p = '\0';
    free(ctx->locale_composite);
    ctx->locale_composite = text;
    return text;
}

// Sets every category from a composite name: each of the twelve exactly
// once, as "NAME=value" separated by ';'. All or nothing: NULL (EINVAL for
// a malformed text, ENOENT for a locale the platform lacks) changes nothing.
char *set_all_categories(runtime_context *ctx, const char *text)
{
    char names[category_count][name_size];
    bool seen[category_count] = {};
    const char *p = text;
    for (int32 n = 1; n < category_count; n++) {
        int32 category = 0;
        for (int32 i = 1; i < category_count && !category; i++) {
            const size_t k = strlen(category_names[i]);
            if (strncmp(p, category_names[i], k) == 0 && p[k] == '=') category = i;
        }
        if (!category || seen[category]) break;
        seen[category] = true;
        p += strlen(category_names[category]) + 1;
        const char *end = strchr(p, ';');
        const size_t v = end ? static_cast<size_t>(end - p) : strlen(p);
        if (v == 0 || v >= name_size) break;
        memcpy(names[category], p, v);
        names[category][v] = '\0';
        p += v;
        if (n + 1 < category_count) {
            if (*p != ';') break;
            p++;
        }
    }
    bool complete = *p == '\0';
    for (int32 i = 1; i < category_count; i++) complete &= seen[i];
    if (!complete) {
        __set_errno(err_inval);
        return nullptr;
    }
    Locale *objects[category_count] = {};
    for (int32 i = 1; i < category_count; i++) {
        if (strcmp(names[i], "POSIX") == 0) strcpy(names[i], "C");
        if (!open_object(ctx, names[i], &objects[i])) {
            for (int32 k = 1; k < i; k++) {
                if (objects[k]) {
                    LocaleIFace *il = locale_iface(ctx);
                    il->CloseLocale(il, objects[k]);
                }
            }
            return nullptr;
        }
    }
    for (int32 i = 1; i < category_count; i++) set_category(ctx, i, names[i], objects[i]);
    ctx->ctype_charset = ctx->category_name[lc_ctype];
    ctx->mb_cur_max = mb_cur_max_of(names[lc_ctype]);
    return all_categories(ctx);
}

} // namespace

KELTO_EXTERN char *setlocale(int category, const char *name)
{
    runtime_context *ctx = get_runtime_context();
    locale_guard guard(ctx);
    if (uint32(category) >= uint32(category_count)) {
        __set_errno(err_inval);
        return nullptr;
    }
    if (name == nullptr || name[0] == 0)
        return category == lc_all ? all_categories(ctx) : ctx->category_name[category];
    // "POSIX" is the C locale.
    if (strcmp(name, "POSIX") == 0) name = "C";
    // What a query of LC_ALL gave when the categories differed.
    if (category == lc_all && strchr(name, '=')) return set_all_categories(ctx, name);
    // A name that does not fit a category's buffer is refused before
    // anything is opened or copied.
    if (strlen(name) >= name_size) {
        __set_errno(err_nametoolong);
        return nullptr;
    }

    Locale *object;
    if (!open_object(ctx, name, &object)) return nullptr;

    char *result;
    if (category != lc_all) {
        set_category(ctx, category, name, object);
        result = ctx->category_name[category];
    } else {
        __close_category_locales(ctx);
        for (int32 i = 0; i < category_count; i++) {
            ctx->category_locale[i] = object;
            copy_name(ctx->category_name[i], name);
        }
        result = ctx->category_name[lc_all];
        // A platform name without the language-country form ("xx-..." or
        // "xx.yy") is set but answered with the caller's own text and
        // ENOENT.
        if (!is_builtin_name(name) && name[1] != '-' && name[1] != '.') {
            __set_errno(err_noent);
            result = const_cast<char *>(name);
        }
    }
    if (category == lc_all || category == lc_ctype) {
        ctx->ctype_charset = ctx->category_name[lc_ctype];
        ctx->mb_cur_max = mb_cur_max_of(name);
    }
    return result;
}

KELTO_EXTERN struct lconv *localeconv(void)
{
    runtime_context *ctx = get_runtime_context();
    {
        locale_guard guard(ctx);
        const Locale *n = static_cast<const Locale *>(ctx->category_locale[lc_numeric]);
        const Locale *m = static_cast<const Locale *>(ctx->category_locale[lc_monetary]);
        lconv &r = lconv_data;
        if (n) {
            r.decimal_point = text(n->decimal_point);
            r.thousands_sep = text(n->group_separator);
            r.grouping = text(reinterpret_cast<const char *>(n->grouping));
        } else {
            r.decimal_point = text(".");
            r.thousands_sep = text("");
            r.grouping = text("");
        }
        if (m) {
            r.int_curr_symbol = text(m->mon_int_cs);
            r.currency_symbol = text(m->mon_cs);
            r.mon_decimal_point = text(m->mon_decimal_point);
            r.mon_thousands_sep = text(m->mon_group_separator);
            r.mon_grouping = text(reinterpret_cast<const char *>(m->mon_grouping));
            r.positive_sign = text(m->mon_positive_sign);
            r.negative_sign = text(m->mon_negative_sign);
            r.int_frac_digits = char(m->mon_int_frac_digits);
            r.frac_digits = char(m->mon_frac_digits);
            r.p_cs_precedes = char(m->mon_positive_cs_pos);
            r.p_sep_by_space = char(m->mon_positive_space_sep);
            r.n_cs_precedes = char(m->mon_negative_cs_pos);
            r.n_sep_by_space = char(m->mon_negative_space_sep);
            r.p_sign_posn = char(m->mon_positive_sign_pos);
            r.n_sign_posn = char(m->mon_negative_sign_pos);
        } else {
            r.int_curr_symbol = r.currency_symbol = r.mon_decimal_point = text("");
            r.mon_thousands_sep = r.mon_grouping = r.positive_sign = r.negative_sign = text("");
            r.int_frac_digits = r.frac_digits = r.p_cs_precedes = r.p_sep_by_space = no_value;
            r.n_cs_precedes = r.n_sep_by_space = r.p_sign_posn = r.n_sign_posn = no_value;
        }
    }
    return &lconv_data;
}

namespace {

const char *codeset_answer(runtime_context *ctx)
{
    const char *name = ctx->ctype_charset ? ctx->ctype_charset : "C";
    if (strstr(name, "C-")) {
        const char *dash = name;
        while (*dash != '-') dash++;
        const char *suffix = dash + 1;
        if (strncmp(suffix, "ISO_", 4) == 0) {
            const size_t length = strlen(suffix);
            if (length >= sizeof codeset_buffer) return "";
            codeset_buffer[0] = 'I';
            codeset_buffer[1] = 'S';
            codeset_buffer[2] = 'O';
            memcpy(codeset_buffer + 3, suffix + 4, length - 3); // the rest and its NUL
            return codeset_buffer;
        }
        if (strcmp(suffix, "EUC") == 0) {
            if (strncmp(name, "ja_JP", 5) == 0) return "eucJP";
            if (strncmp(name, "ko_KR", 5) == 0) return "eucKR";
            if (strncmp(name, "zh_CN", 5) == 0) return "eucCN";
            return suffix;
        }
        if (strcmp(suffix, "UTF-8") == 0) return "UTF-8";
        if (strcmp(suffix, "ASCII") == 0) return "US-ASCII";
        return suffix;
    }
    // The platform's name for the charset of the user's locale; without the
    // locale or font library the name of the single-byte C locale.
    const Locale *def = static_cast<const Locale *>(ctx->default_locale);
    if (ctx->idiskfont && def) {
        DiskfontIFace *df = reinterpret_cast<DiskfontIFace *>(ctx->idiskfont);
        uint32 answer = df->ObtainCharsetInfo(df, DFCS_NUMBER, def->code_set, DFCS_NAME);
        if (answer) return reinterpret_cast<const char *>(uintptr(answer));
    }
    return "US-ASCII";
}

} // namespace

KELTO_EXTERN char *nl_langinfo(int item)
{
    runtime_context *ctx = get_runtime_context();
    const Locale *def = static_cast<const Locale *>(ctx->default_locale);
    const char *answer = "";
    switch (item) {
    case 41: answer = "AM"; break;
    case 42: answer = "PM"; break;
    case 1000: answer = codeset_answer(ctx); break;
    case 1001: answer = def ? def->date_time_format : "%a %b %e %H:%M:%S %Y"; break;
    case 1002: answer = def ? def->date_format : "%m/%d/%y"; break;
    case 1003: answer = def ? def->time_format : "%H:%M:%S"; break;
    case 1050: answer = def ? def->decimal_point : "."; break;
    case 1051: answer = def ? def->group_separator : ""; break;
    default: break;
    }
    return const_cast<char *>(answer ? answer : "");
}
