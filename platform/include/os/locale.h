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
    uint32 code_set;            // IANA MIBenum of the locale's character set
    uint32 country_code;
    uint32 telephone_code;
    int32 gmt_offset;           // minutes west of UTC: UTC = local + offset * 60
    uint8 measuring_system;
    uint8 calendar_type;
    uint8 reserved0[2];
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
    // Formats a date stamp; each output character goes through
    // CallHookPkt(hook, locale, (APTR)(uint32)c).
    void (*FormatDate)(LocaleIFace *self, Locale *locale, const char *format,
                       const DateStamp *date, Hook *hook);
    // Collation: compares two texts (SC_ASCII 0, SC_COLLATE1 1, SC_COLLATE2 2).
    int32 (*StrnCmp)(LocaleIFace *self, Locale *locale, const char *a, const char *b,
                     int32 length, uint32 type);
    uint32 (*StrConvert)(LocaleIFace *self, Locale *locale, const char *src, char *dst,
                         uint32 size, uint32 type);
    uint32 (*ConvToLower)(LocaleIFace *self, Locale *locale, uint32 c);
    uint32 (*ConvToUpper)(LocaleIFace *self, Locale *locale, uint32 c);
    const char *(*GetLocaleStr)(LocaleIFace *self, Locale *locale, uint32 id);
};
#define SC_ASCII 0
#define SC_COLLATE1 1
#define SC_COLLATE2 2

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
