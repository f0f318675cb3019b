// locale.library: the user's locale and its conversions; diskfont.library's
// character-set query. Version 52, interface "main" version 1.
#pragma once
#include "exec.h"

// The public locale record.
struct Locale {
    const char *locale_name;
    const char *language_name;
    const char *preferred_languages[10];
    uint32 flags;
    uint32 code_set;            // IANA MIBenum of the locale's character set (106 UTF-8)
    uint32 country_code;
    uint32 telephone_code;
    int32 gmt_offset;           // minutes west of UTC: UTC = local + offset * 60
    uint8 measuring_system;
    uint8 calendar_type;
    uint8 reserved0[2];
    // Date and time formats in FormatDate's (strftime's) conversions.
    const char *date_time_format;
    const char *date_format;
    const char *time_format;
    const char *short_date_time_format;
    const char *short_date_format;
    const char *short_time_format;
    const char *decimal_point;
    const char *group_separator;
    const char *frac_group_separator;
    const uint8 *grouping;
    const uint8 *frac_grouping;
    const char *mon_decimal_point;
    const char *mon_group_separator;
    const char *mon_frac_group_separator;
    const uint8 *mon_grouping;
    const uint8 *mon_frac_grouping;
    uint8 mon_frac_digits;
    uint8 mon_int_frac_digits;
    uint8 reserved1[2];
    const char *mon_cs;
    const char *mon_small_cs;
    const char *mon_int_cs;
    const char *mon_positive_sign;
    uint8 mon_positive_space_sep;
    uint8 mon_positive_sign_pos;
    uint8 mon_positive_cs_pos;
    uint8 reserved2;
    const char *mon_negative_sign;
    uint8 mon_negative_space_sep;
    uint8 mon_negative_sign_pos;
    uint8 mon_negative_cs_pos;
    uint8 reserved3;
    uint32 reserved[4];
};

struct LocaleIFace {
    InterfaceData data;
    uint32 (*Obtain)(LocaleIFace *self);
    uint32 (*Release)(LocaleIFace *self);
    void (*Expunge)(LocaleIFace *self);
    Interface *(*Clone)(LocaleIFace *self);
    Locale *(*OpenLocale)(LocaleIFace *self, const char *name); // NULL: the default
    void (*CloseLocale)(LocaleIFace *self, Locale *locale);     // NULL accepted
    // Formats a local date stamp with strftime's conversions (%a %A %b %B
    // %c %C %d %D %e %F %g %G %h %H %I %j %k %l %m %M %n %p %r %R %S %t %T
    // %u %U %V %w %W %x %X %y %Y %z %Z %%, E and O modifiers ignored); each
    // output character goes through CallHookPkt(hook, locale, (APTR)(uint32)c).
    void (*FormatDate)(LocaleIFace *self, Locale *locale, const char *format,
                       const DateStamp *date, Hook *hook);
    // Collation: compares two texts (SC_ASCII 0, SC_COLLATE1 1, SC_COLLATE2 2).
    int32 (*StrnCmp)(LocaleIFace *self, Locale *locale, const char *a, const char *b,
                     int32 length, uint32 type);
    uint32 (*StrConvert)(LocaleIFace *self, Locale *locale, const char *src, char *dst,
                         uint32 size, uint32 type);
    uint32 (*ConvToLower)(LocaleIFace *self, Locale *locale, uint32 c);
    uint32 (*ConvToUpper)(LocaleIFace *self, Locale *locale, uint32 c);
    const char *(*GetLocaleStr)(LocaleIFace *self, Locale *locale, uint32 id); // LS_*
};
// StrnCmp and StrConvert: SC_ASCII compares bytes; SC_COLLATE1 and
// SC_COLLATE2 compare ignoring case first, then by case. StrConvert writes
// a key (at most size - 1 bytes and a NUL) whose byte order is the
// collation order, and returns the key's whole length.
#define SC_ASCII 0
#define SC_COLLATE1 1
#define SC_COLLATE2 2

// GetLocaleStr identifiers.
#define LS_DAY_1 1     // "Sunday" .. LS_DAY_1 + 6 "Saturday"
#define LS_ABDAY_1 8   // "Sun" .. "Sat"
#define LS_MON_1 15    // "January" .. LS_MON_1 + 11 "December"
#define LS_ABMON_1 27  // "Jan" .. "Dec"
#define LS_YESSTR 39
#define LS_NOSTR 40
#define LS_AM_STR 41
#define LS_PM_STR 42

// diskfont.library
#define DFCS_NUMBER 0x8B000000u   // ObtainCharsetInfo: by MIBenum
#define DFCS_NAME 0x8B000003u     // ObtainCharsetInfo: answer the name

struct DiskfontIFace {
    InterfaceData data;
    uint32 (*Obtain)(DiskfontIFace *self);
    uint32 (*Release)(DiskfontIFace *self);
    void (*Expunge)(DiskfontIFace *self);
    Interface *(*Clone)(DiskfontIFace *self);
    // (DFCS_NUMBER, code set, DFCS_NAME) returns the character set's name.
    uint32 (*ObtainCharsetInfo)(DiskfontIFace *self, uint32 key_type, uint32 key,
                                uint32 result_type);
};
