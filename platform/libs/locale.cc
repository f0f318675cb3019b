// locale.library 52 and diskfont.library 52.
//
// locale.library knows two locales. English with "C"-like conventions goes
// by the names "english" (the user's default, what OpenLocale(NULL)
// answers), "en_US" and "en_US.UTF-8". German goes by "deutsch", "de_DE"
// and "de_DE.UTF-8": decimal comma, '.' between groups of three digits,
// German day and month names, day-first dates and the euro after the amount.
// Both use UTF-8 (code set 106, the IANA MIBenum), so only ASCII letters
// have a case. A number the locale does not give is 255 (CHAR_MAX of the
// system, whose char is unsigned). The record's GMT offset is the simulated
// time zone's (minutes west of UTC), taken when the locale is opened.
// Collation orders texts case-insensitively and then by case.
//
// diskfont.library answers the character-set name query for the code sets
// 106 ("UTF-8"), 4 ("ISO-8859-1") and 3 ("US-ASCII").
#include "include/os/locale.h"
#include "dos/dos_internal.h"
#include "libs/libs_internal.h"

namespace plat::libs {
namespace {

constexpr uint32 kCodeSetUTF8 = 106;
constexpr uint8 kNoValue = 255; // a monetary number the locale does not give (CHAR_MAX)

const char *const kDays[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                              "Thursday", "Friday", "Saturday"};
const char *const kAbDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char *const kMonths[12] = {"January", "February", "March",     "April",
                                 "May",     "June",     "July",      "August",
                                 "September", "October", "November", "December"};
const char *const kAbMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const uint8 kNoGrouping[1] = {0};

const char *const kTage[7] = {"Sonntag",    "Montag",  "Dienstag", "Mittwoch",
                              "Donnerstag", "Freitag", "Samstag"};
const char *const kAbTage[7] = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
const char *const kMonate[12] = {"Januar", "Februar", "M\xC3\xA4rz",  "April",
                                 "Mai",    "Juni",    "Juli",      "August",
                                 "September", "Oktober", "November", "Dezember"};
const char *const kAbMonate[12] = {"Jan", "Feb", "M\xC3\xA4r", "Apr", "Mai", "Jun",
                                   "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
const uint8 kGroupsOfThree[2] = {3, 0};

// The names a locale gives besides its record.
struct LocaleTexts {
    const char *const *days;
    const char *const *abdays;
    const char *const *months;
    const char *const *abmonths;
    const char *yes;
    const char *no;
};
const LocaleTexts kEnglishTexts = {kDays, kAbDays, kMonths, kAbMonths, "Yes", "No"};
const LocaleTexts kGermanTexts = {kTage, kAbTage, kMonate, kAbMonate, "Ja", "Nein"};

Locale english_record(const char *name)
{
    Locale l{};
    l.locale_name = name;
    l.language_name = "english";
    l.preferred_languages[0] = "english";
    l.code_set = kCodeSetUTF8;
    l.date_time_format = "%a %b %e %H:%M:%S %Y";
    l.date_format = "%m/%d/%y";
    l.time_format = "%H:%M:%S";
    l.short_date_time_format = "%m/%d/%y %H:%M";
    l.short_date_format = "%m/%d/%y";
    l.short_time_format = "%H:%M";
    l.decimal_point = ".";
    l.group_separator = "";
    l.frac_group_separator = "";
    l.grouping = kNoGrouping;
    l.frac_grouping = kNoGrouping;
    l.mon_decimal_point = "";
    l.mon_group_separator = "";
    l.mon_frac_group_separator = "";
    l.mon_grouping = kNoGrouping;
    l.mon_frac_grouping = kNoGrouping;
    l.mon_frac_digits = kNoValue;
    l.mon_int_frac_digits = kNoValue;
    l.mon_cs = "";
    l.mon_small_cs = "";
    l.mon_int_cs = "";
    l.mon_positive_sign = "";
    l.mon_positive_space_sep = kNoValue;
    l.mon_positive_sign_pos = kNoValue;
    l.mon_positive_cs_pos = kNoValue;
    l.mon_negative_sign = "";
    l.mon_negative_space_sep = kNoValue;
    l.mon_negative_sign_pos = kNoValue;
    l.mon_negative_cs_pos = kNoValue;
    return l;
}

Locale german_record(const char *name)
{
    Locale l = english_record(name);
    l.language_name = "deutsch";
    l.preferred_languages[0] = "deutsch";
    l.country_code = 0x44 << 16 | 0x45; // "DE"
    l.telephone_code = 49;
    l.date_time_format = "%a %e. %b %Y %H:%M:%S";
    l.date_format = "%d.%m.%Y";
    l.time_format = "%H:%M:%S";
    l.short_date_time_format = "%d.%m.%y %H:%M";
    l.short_date_format = "%d.%m.%y";
    l.short_time_format = "%H:%M";
    l.decimal_point = ",";
    l.group_separator = ".";
    l.grouping = kGroupsOfThree;
    l.mon_decimal_point = ",";
    l.mon_group_separator = ".";
    l.mon_grouping = kGroupsOfThree;
    l.mon_frac_digits = 2;
    l.mon_int_frac_digits = 2;
    l.mon_cs = "\xE2\x82\xAC";
    l.mon_small_cs = "ct";
    l.mon_int_cs = "EUR ";
    l.mon_positive_sign = "";
    l.mon_positive_space_sep = 1;
    l.mon_positive_sign_pos = 1;
    l.mon_positive_cs_pos = 0;
    l.mon_negative_sign = "-";
    l.mon_negative_space_sep = 1;
    l.mon_negative_sign_pos = 1;
    l.mon_negative_cs_pos = 0;
    return l;
}

struct KnownLocale {
    const char *name;
    Locale (*record)(const char *name);
    const LocaleTexts *texts;
};
const KnownLocale kLocales[] = {
    {"english", english_record, &kEnglishTexts},
    {"en_US", english_record, &kEnglishTexts},
    {"en_US.UTF-8", english_record, &kEnglishTexts},
    {"deutsch", german_record, &kGermanTexts},
    {"de_DE", german_record, &kGermanTexts},
    {"de_DE.UTF-8", german_record, &kGermanTexts},
};
constexpr std::size_t kLocaleCount = sizeof kLocales / sizeof kLocales[0];

// The records live as long as the system; CloseLocale leaves them alone.
Locale *records()
{
    static Locale *r = [] {
        Locale *all = new Locale[kLocaleCount];
        for (std::size_t i = 0; i < kLocaleCount; i++) all[i] = kLocales[i].record(kLocales[i].name);
        return all;
    }();
    return r;
}

// The names of a record of this library; English for anything else.
const LocaleTexts &texts_of(const Locale *locale)
{
    const Locale *r = records();
    for (std::size_t i = 0; i < kLocaleCount; i++)
        if (locale == &r[i]) return *kLocales[i].texts;
    return kEnglishTexts;
}

char ascii_lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool names_equal_nocase(const char *a, const char *b)
{
    for (; *a && *b; a++, b++)
        if (ascii_lower(*a) != ascii_lower(*b)) return false;
    return *a == *b;
}

Locale *OpenLocale(LocaleIFace *, const char *name)
{
    Locale *r = records();
    std::size_t i = 0;
    if (name) {
        for (; i < kLocaleCount; i++)
            if (names_equal_nocase(name, kLocales[i].name)) break;
        if (i == kLocaleCount) {
            // As when the locale's file is not found.
            set_ioerr(ERROR_OBJECT_NOT_FOUND);
            return nullptr;
        }
    }
    __atomic_store_n(&r[i].gmt_offset, time_zone().offset_minutes, __ATOMIC_RELAXED);
    return &r[i];
}

void CloseLocale(LocaleIFace *, Locale *)
{
    // NULL and every record of this library are accepted; nothing to free.
}

// --- dates

struct DateFields {
    int64_t year;
    unsigned month, mday, hour, min, sec, wday, yday;
};

DateFields fields_of(const DateStamp &ds)
{
    // Minutes and ticks out of range carry into the day, as the sums do.
    int64_t seconds = int64_t(ds.days) * 86400 + int64_t(ds.minute) * 60 + ds.tick / TICKS_PER_SECOND;
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        days--;
    }
    const CivilDate d = civil_from_days(days);
    DateFields f;
    f.year = d.year;
    f.month = d.month;
    f.mday = d.day;
    f.hour = static_cast<unsigned>(rest / 3600);
    f.min = static_cast<unsigned>(rest / 60 % 60);
    f.sec = static_cast<unsigned>(rest % 60);
    f.wday = weekday_from_days(days);
    f.yday = static_cast<unsigned>(days - days_from_civil(d.year, 1, 1));
    return f;
}

// Weeks of an ISO 8601 year: 53 when it begins on a Thursday, or on a
// Wednesday in a leap year.
unsigned iso_weeks_in_year(int64_t year)
{
    const unsigned jan1 = weekday_from_days(days_from_civil(year, 1, 1));
    return (jan1 == 4 || (jan1 == 3 && is_leap_year(year))) ? 53 : 52;
}

// ISO week (Monday first; week 1 holds the year's first Thursday) and its year.
void iso_week(const DateFields &f, unsigned &week, int64_t &year)
{
    const int iso_wday = f.wday == 0 ? 7 : static_cast<int>(f.wday);
    int w = (static_cast<int>(f.yday) + 1 - iso_wday + 10) / 7;
    year = f.year;
    if (w < 1) {
        year--;
        w = static_cast<int>(iso_weeks_in_year(year));
    } else if (w > static_cast<int>(iso_weeks_in_year(year))) {
        year++;
        w = 1;
    }
    week = static_cast<unsigned>(w);
}

class DateFormatter {
public:
    DateFormatter(Locale *locale, Hook *hook)
        : locale_(locale), texts_(texts_of(locale)), hook_(hook), zone_(time_zone())
    {
    }

    void run(const char *format, const DateFields &f, int depth = 0)
    {
        for (const char *p = format; *p; p++) {
            if (*p != '%') {
                put(*p);
                continue;
            }
            p++;
            if (*p == 'E' || *p == 'O') p++;
            if (!*p) return;
            conversion(*p, f, depth);
        }
    }

private:
    void put(char c)
    {
        if (hook_ && hook_->entry)
            hook_->entry(hook_, locale_,
                         reinterpret_cast<APTR>(static_cast<uintptr>(static_cast<unsigned char>(c))));
    }
    void text(const char *s)
    {
        while (*s) put(*s++);
    }
    // A number of at least `width` digits, padded with `fill`.
    void number(int64_t v, int width, char fill = '0')
    {
        char digits[24];
        int n = 0;
        bool negative = v < 0;
        uint64 u = negative ? uint64(-v) : uint64(v);
        do {
            digits[n++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u);
        if (negative) put('-');
        for (int i = n; i < width; i++) put(fill);
        while (n) put(digits[--n]);
    }
    void nested(const char *format, const DateFields &f, int depth)
    {
        // Locale formats are the record's own; the depth limit only guards
        // against a format that names itself.
        if (format && depth < 4) run(format, f, depth + 1);
    }

    void conversion(char c, const DateFields &f, int depth)
    {
        const unsigned hour12 = f.hour % 12 == 0 ? 12 : f.hour % 12;
        switch (c) {
        case 'a': text(texts_.abdays[f.wday]); break;
        case 'A': text(texts_.days[f.wday]); break;
        case 'b':
        case 'h': text(texts_.abmonths[f.month - 1]); break;
        case 'B': text(texts_.months[f.month - 1]); break;
        case 'c': nested(locale_->date_time_format, f, depth); break;
        case 'C': number(f.year / 100, 2); break;
        case 'd': number(f.mday, 2); break;
        case 'D': nested("%m/%d/%y", f, depth); break;
        case 'e': number(f.mday, 2, ' '); break;
        case 'F': nested("%Y-%m-%d", f, depth); break;
        case 'g':
        case 'G': {
            unsigned week;
            int64_t year;
            iso_week(f, week, year);
            if (c == 'g') number(year % 100, 2);
            else number(year, 1);
            break;
        }
        case 'H': number(f.hour, 2); break;
        case 'I': number(hour12, 2); break;
        case 'j': number(f.yday + 1, 3); break;
        case 'k': number(f.hour, 2, ' '); break;
        case 'l': number(hour12, 2, ' '); break;
        case 'm': number(f.month, 2); break;
        case 'M': number(f.min, 2); break;
        case 'n': put('\n'); break;
        case 'p': text(f.hour < 12 ? "AM" : "PM"); break;
        case 'r': nested("%I:%M:%S %p", f, depth); break;
        case 'R': nested("%H:%M", f, depth); break;
        case 'S': number(f.sec, 2); break;
        case 't': put('\t'); break;
        case 'T': nested("%H:%M:%S", f, depth); break;
        case 'u': number(f.wday == 0 ? 7 : f.wday, 1); break;
        case 'U': number((f.yday + 7 - f.wday) / 7, 2); break;
        case 'V': {
            unsigned week;
            int64_t year;
            iso_week(f, week, year);
            number(week, 2);
            break;
        }
        case 'w': number(f.wday, 1); break;
        case 'W': number((f.yday + 7 - (f.wday + 6) % 7) / 7, 2); break;
        case 'x': nested(locale_->date_format, f, depth); break;
        case 'X': nested(locale_->time_format, f, depth); break;
        case 'y': number(f.year % 100, 2); break;
        case 'Y': number(f.year, 1); break;
        case 'z': {
            // The record's offset is minutes west; %z gives the offset east.
            const int32 east = -locale_->gmt_offset;
            put(east < 0 ? '-' : '+');
            const int32 a = east < 0 ? -east : east;
            number(a / 60, 2);
            number(a % 60, 2);
            break;
        }
        case 'Z': text(zone_.daylight && !zone_.dst_name.empty() ? zone_.dst_name.c_str()
                                                                 : zone_.std_name.c_str());
            break;
        default: put(c); break; // "%%" and unknown conversions: the character
        }
    }

    Locale *locale_;
    const LocaleTexts &texts_;
    Hook *hook_;
    TimeZone zone_;
};

void FormatDate(LocaleIFace *self, Locale *locale, const char *format, const DateStamp *date,
                Hook *hook)
{
    if (!format || !date || !hook) return;
    if (!locale) locale = OpenLocale(self, nullptr);
    DateFormatter(locale, hook).run(format, fields_of(*date));
}

// --- collation

// The collation key of a text: the text with letters folded to lower case,
// a byte 1, then the text itself; keys compare byte by byte as unsigned.
// Texts that differ only in case thus order by case after everything else.
// StrnCmp compares these keys without building them; StrConvert writes them.
class CollationKey {
public:
    CollationKey(const char *s, int32 length) : s_(s)
    {
        len_ = 0;
        while ((length < 0 || len_ < length) && s[len_]) len_++;
    }
    std::size_t size() const { return 2 * std::size_t(len_) + 1; }
    // The key's byte at i, 0 past its end.
    unsigned at(std::size_t i) const
    {
        const std::size_t n = std::size_t(len_);
        if (i < n) return static_cast<unsigned char>(ascii_lower(s_[i]));
        if (i == n) return 1;
        if (i < 2 * n + 1) return static_cast<unsigned char>(s_[i - n - 1]);
        return 0;
    }

private:
    const char *s_;
    int32 len_;
};

int32 StrnCmp(LocaleIFace *, Locale *, const char *a, const char *b, int32 length, uint32 type)
{
    if (!a || !b || length == 0) return 0;
    if (type == SC_ASCII) {
        for (int32 i = 0; length < 0 || i < length; i++) {
            const unsigned ca = static_cast<unsigned char>(a[i]);
            const unsigned cb = static_cast<unsigned char>(b[i]);
            if (ca != cb) return ca < cb ? -1 : 1;
            if (!ca) break;
        }
        return 0;
    }
    const CollationKey ka(a, length), kb(b, length);
    for (std::size_t i = 0;; i++) {
        const unsigned ca = ka.at(i), cb = kb.at(i);
        if (ca != cb) return ca < cb ? -1 : 1;
        if (!ca) return 0;
    }
}

// Writes the key of src (at most size - 1 bytes and a NUL when size > 0)
// and returns the key's whole length. SC_ASCII keys are the text itself.
uint32 StrConvert(LocaleIFace *, Locale *, const char *src, char *dst, uint32 size, uint32 type)
{
    if (!src) return 0;
    std::size_t length;
    if (type == SC_ASCII) {
        length = std::strlen(src);
        if (dst && size) {
            const std::size_t n = length < size - 1 ? length : size - 1;
            std::memcpy(dst, src, n);
            dst[n] = '\0';
        }
    } else {
        const CollationKey key(src, -1);
        length = key.size();
        if (dst && size) {
            const std::size_t n = length < size - 1 ? length : size - 1;
            for (std::size_t i = 0; i < n; i++) dst[i] = static_cast<char>(key.at(i));
            dst[n] = '\0';
        }
    }
    return static_cast<uint32>(length);
}

uint32 ConvToLower(LocaleIFace *, Locale *, uint32 c)
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

uint32 ConvToUpper(LocaleIFace *, Locale *, uint32 c)
{
    return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
}

const char *GetLocaleStr(LocaleIFace *self, Locale *locale, uint32 id)
{
    if (!locale) locale = OpenLocale(self, nullptr);
    const LocaleTexts &t = texts_of(locale);
    if (id >= LS_DAY_1 && id < LS_DAY_1 + 7) return t.days[id - LS_DAY_1];
    if (id >= LS_ABDAY_1 && id < LS_ABDAY_1 + 7) return t.abdays[id - LS_ABDAY_1];
    if (id >= LS_MON_1 && id < LS_MON_1 + 12) return t.months[id - LS_MON_1];
    if (id >= LS_ABMON_1 && id < LS_ABMON_1 + 12) return t.abmonths[id - LS_ABMON_1];
    switch (id) {
    case LS_YESSTR: return t.yes;
    case LS_NOSTR: return t.no;
    case LS_AM_STR: return "AM";
    case LS_PM_STR: return "PM";
    default: return nullptr;
    }
}

// --- diskfont.library

uint32 ObtainCharsetInfo(DiskfontIFace *, uint32 key_type, uint32 key, uint32 result_type)
{
    if (key_type != DFCS_NUMBER || result_type != DFCS_NAME) return 0;
    const char *name = nullptr;
    switch (key) {
    case 106: name = "UTF-8"; break;
    case 4: name = "ISO-8859-1"; break;
    case 3: name = "US-ASCII"; break;
    default: return 0;
    }
    return static_cast<uint32>(reinterpret_cast<uintptr>(name));
}

Library *locale_base;
Interface *locale_iface;
Library *diskfont_base;
Interface *diskfont_iface;

} // namespace

void register_locale()
{
    BuiltinLibrary lib;
    lib.name = "locale.library";
    lib.version = 52;
    lib.revision = 1;
    lib.create = [] {
        return make_once(locale_base, [] {
            return new_library("locale.library", NT_LIBRARY, 52, 1,
                               "locale.library 52.1 (kelto platform)\r\n");
        });
    };
    lib.get_interface = [](Library *lib, const char *name, uint32 version) -> Interface * {
        if (std::strcmp(name, "main") != 0 || version > 1) return nullptr;
        return make_once(locale_iface, [lib] {
            LocaleIFace proto{};
            proto.OpenLocale = OpenLocale;
            proto.CloseLocale = CloseLocale;
            proto.FormatDate = FormatDate;
            proto.StrnCmp = StrnCmp;
            proto.StrConvert = StrConvert;
            proto.ConvToLower = ConvToLower;
            proto.ConvToUpper = ConvToUpper;
            proto.GetLocaleStr = GetLocaleStr;
            return build_interface(lib, "main", 1, proto);
        });
    };
    register_builtin(lib);

    BuiltinLibrary df;
    df.name = "diskfont.library";
    df.version = 52;
    df.revision = 1;
    df.create = [] {
        return make_once(diskfont_base, [] {
            return new_library("diskfont.library", NT_LIBRARY, 52, 1,
                               "diskfont.library 52.1 (kelto platform)\r\n");
        });
    };
    df.get_interface = [](Library *lib, const char *name, uint32 version) -> Interface * {
        if (std::strcmp(name, "main") != 0 || version > 1) return nullptr;
        return make_once(diskfont_iface, [lib] {
            DiskfontIFace proto{};
            proto.ObtainCharsetInfo = ObtainCharsetInfo;
            return build_interface(lib, "main", 1, proto);
        });
    };
    register_builtin(df);
}

} // namespace plat::libs
