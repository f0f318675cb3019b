/* strptime over generated formats and texts. A format is a random order of
 * field groups (year, month, day, hour, minute, second, day of the year,
 * weekday) in one of their conversions, with random separators; its text is
 * written here from a random date, so the fields read back must be the ones
 * written and the whole text consumed. The same text with one number moved
 * just or far outside its field's range must fail. Random texts against the
 * formats never give a field outside its range and never a pointer outside
 * the text.
 *
 * The seed is printed with every failing case; the variable KT_SEED (a
 * decimal number) replaces the default one. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "kelto_test.h"

/* Both tests drive strptime from one reproducible random sequence and compare its results with
   values known here. The first builds field groups one by one, recording each group's format, text
   and numeric range beside the expected struct tm, then joins them, parses the result, and parses
   it again with one number spoiled. The second feeds loosely matching text to fixed formats and
   checks only ranges and the returned pointer. Every choice draws on the seed in order, so adding
   or removing a draw changes all later cases. Each loop stops after ten failures, and a final
   check turns the count into the test's result. */
enum { cases = 20000, garbage_cases = 20000 };

static unsigned long long first_seed(void)
{
    /* Without the variable the default seed is used; text that does not begin with a decimal
       number reads as 0, which is then the seed. */
    const char *s = getenv("KT_SEED");
    return s ? strtoull(s, NULL, 10) : 8104ull;
}

static const char *const wdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
static const char *const wdays_full[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                         "Thursday", "Friday", "Saturday"};
static const char *const months[] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};

/* One group of a generated case. The format and text are joined later with those of other groups,
   while the range says which replacement numbers must be refused. */
struct field_text {
    char format[16];
    char text[48];
    long lo, hi; /* the number's range, lo > hi for a name */
    int number_at; /* where the number starts in text, -1 for none */
};

/* The caller passes its own line, since __LINE__ used in here would name this function for every
   failure. The seed must be the starting one, not the advanced state: together with the case index
   it locates the case in a repeated run. */
static void report(int line, const char *what, unsigned long long seed, int index,
                   const char *format, const char *text)
{
    kt_fail_begin(__FILE__, line, what);
    kt_put(" seed ");
    kt_put_uint(seed);
    kt_put(" case ");
    kt_put_int(index);
    kt_put(" format ");
    kt_put_str(format);
    kt_put(" text ");
    kt_put_str(text);
    kt_fail_end();
}

/* A value from 0 to n - 1; n must not be 0, because it is the divisor. */
static unsigned int pick(unsigned long long *seed, unsigned int n) { return kt_random(seed) % n; }

/* Text for one number: zero padded to width sometimes, blank padded for %e. */
static void number(unsigned long long *seed, char *out, long v, int width, int blank)
{
    /* With width 2, the value 7 becomes " 7" when blank is set, and otherwise "07" or "7" with
       equal chance, so the parser has to accept a number shorter than its full width. */
    if (blank) sprintf(out, "%*ld", width, v);
    else if (pick(seed, 2)) sprintf(out, "%0*ld", width, v);
    else sprintf(out, "%ld", v);
}

static void random_case(unsigned long long *seed, char *name)
{
    /* About one character in three changes case by the ASCII distance of 32. The names passed in
       must hold letters only, as any other character would be turned into a different one. */
    for (char *p = name; *p; p++)
        if (pick(seed, 3) == 0) *p = (char)(*p >= 'a' ? *p - 32 : *p + 32);
}

KT_TEST(formats_read_back_what_was_written)
{
    static const char *const separators[] = {" ", "-", ":", "/", ",", "  ", "T", "|", ". "};
    const unsigned long long seed0 = first_seed();
    unsigned long long seed = seed0;
    int failures = 0;
    for (int c = 0; c < cases && failures < 10; c++) {
        /* Fields whose group is left out stay zero here and in the parsed result, so the
           comparison also catches a write to a field the format did not mention. */
        struct tm want;
        memset(&want, 0, sizeof want);
        struct field_text f[8];
        int nf = 0;
        /* The groups, each in one of its conversions. */
        int order[8] = {0, 1, 2, 3, 4, 5, 6, 7};
        /* Shuffles from the end: position k is swapped with one at or below it, so every group
           stays in the list exactly once. */
        for (int k = 7; k > 0; k--) {
            int j = (int)pick(&seed, (unsigned)k + 1), t = order[k];
            order[k] = order[j], order[j] = t;
        }
        int time_done = 0;
        for (int k = 0; k < 8; k++) {
            /* One group in four is left out. A skipped group does not advance nf, so the next one
               reuses its slot. */
            if (pick(&seed, 4) == 0) continue;
            struct field_text *x = &f[nf];
            /* The range starts out empty, which marks a name; each numeric conversion below must
               set its own range to take part in the out-of-range check. */
            x->lo = 1, x->hi = 0, x->number_at = 0;
            switch (order[k]) {
            case 0: {
                if (pick(&seed, 2)) {
                    /* A span of exactly one hundred years gives each two-digit value a single
                       meaning: 99 is 1999 and 5 is 2005. */
                    long y = 1970 + (long)pick(&seed, 100);
                    strcpy(x->format, "%y");
                    number(&seed, x->text, y % 100, 2, 0);
                    want.tm_year = (int)(y - 1900);
                    x->lo = 0, x->hi = 99;
                } else {
                    /* Years run from -1000 to 3999, so a sign and fewer than four digits are both
                       read. The year 3999 is stored as 2099 and -1000 as -2900. */
                    long y = (long)pick(&seed, 5000) - 1000;
                    strcpy(x->format, pick(&seed, 2) ? "%Y" : "%EY");
                    sprintf(x->text, "%ld", y);
                    want.tm_year = (int)(y - 1900);
                    x->number_at = -1; /* no out-of-range text worth writing */
                }
                break;
            }
            case 1: {
                int m = (int)pick(&seed, 12);
                want.tm_mon = m;
                switch (pick(&seed, 4)) {
                case 0:
                    strcpy(x->format, "%B");
                    strcpy(x->text, months[m]);
                    random_case(&seed, x->text);
                    x->number_at = -1;
                    break;
                case 1:
                    strcpy(x->format, pick(&seed, 2) ? "%b" : "%h");
                    memcpy(x->text, months[m], 3);
                    /* memcpy takes just the three letters, so the end of the string has to be
                       added by hand. */
                    x->text[3] = 0;
                    x->number_at = -1;
                    break;
                default:
                    strcpy(x->format, pick(&seed, 2) ? "%m" : "%Om");
                    number(&seed, x->text, m + 1, 2, 0);
                    x->lo = 1, x->hi = 12;
                }
                break;
            }
            case 2: {
                /* The day is drawn without regard to the month, so the 31st of February can occur;
                   the parser is expected to check each field alone. */
                int d = 1 + (int)pick(&seed, 31), e = (int)pick(&seed, 2);
                strcpy(x->format, e ? "%e" : "%d");
                number(&seed, x->text, d, 2, e);
                want.tm_mday = d;
                x->lo = 1, x->hi = 31;
                break;
            }
            case 3: {
                int h = (int)pick(&seed, 24);
                want.tm_hour = h;
                unsigned int style = pick(&seed, 4);
                if (style == 0) {
                    /* Hours 0 and 12 are both written as 12, and 13 becomes 1; the day half that
                       follows tells them apart. Hour 0 is written "12 AM" and must be read back as
                       0. */
                    int h12 = h % 12 == 0 ? 12 : h % 12;
                    strcpy(x->format, pick(&seed, 2) ? "%I %p" : "%l %p");
                    sprintf(x->text, "%d %s", h12, h < 12 ? (pick(&seed, 2) ? "AM" : "am") : "PM");
                    x->lo = 1, x->hi = 12;
                } else if (style == 1 && !time_done) {
                    int mi = (int)pick(&seed, 60), s = (int)pick(&seed, 61);
                    strcpy(x->format, pick(&seed, 2) ? "%T" : "%X");
                    sprintf(x->text, "%02d:%02d:%02d", h, mi, s);
                    /* A minute or second group placed earlier may already have set these.
                       Overwriting them matches the text, where the later conversion wins: a minute
                       of 10 followed by 12:34:56 leaves 34. */
                    want.tm_min = mi, want.tm_sec = s;
                    time_done = 1;
                    x->lo = 0, x->hi = 23;
                } else {
                    strcpy(x->format, pick(&seed, 2) ? "%H" : "%k");
                    number(&seed, x->text, h, 2, 0);
                    x->lo = 0, x->hi = 23;
                }
                break;
            }
            case 4:
            case 5: {
                if (time_done) continue;
                /* Seconds go up to 60, one more than minutes, to allow for a leap second. */
                int v = (int)pick(&seed, order[k] == 4 ? 60 : 61);
                strcpy(x->format, order[k] == 4 ? "%M" : "%S");
                number(&seed, x->text, v, 2, 0);
                if (order[k] == 4) want.tm_min = v;
                else want.tm_sec = v;
                x->lo = 0, x->hi = order[k] == 4 ? 59 : 60;
                break;
            }
            case 6: {
                int j = 1 + (int)pick(&seed, 366);
                strcpy(x->format, "%j");
                number(&seed, x->text, j, 3, 0);
                /* The text counts days from 1 but tm_yday counts from 0, so 366 is stored as 365. */
                want.tm_yday = j - 1;
                x->lo = 1, x->hi = 366;
                break;
            }
            default: {
                int w = (int)pick(&seed, 7);
                /* The weekday is drawn independently of the date, so a parser that worked it out
                   from year, month and day would fail the comparison. */
                want.tm_wday = w;
                switch (pick(&seed, 4)) {
                case 0:
                    if (pick(&seed, 2)) {
                        strcpy(x->format, "%a");
                        strcpy(x->text, wdays[w]);
                    } else {
                        strcpy(x->format, "%A");
                        strcpy(x->text, wdays_full[w]);
                    }
                    random_case(&seed, x->text);
                    x->number_at = -1;
                    break;
                case 1:
                    strcpy(x->format, "%u");
                    /* This conversion counts Monday as 1 and Sunday as 7, while tm_wday has Sunday
                       as 0, hence the one exception. */
                    sprintf(x->text, "%d", w == 0 ? 7 : w);
                    x->lo = 1, x->hi = 7;
                    break;
                default:
                    strcpy(x->format, "%w");
                    sprintf(x->text, "%d", w);
                    x->lo = 0, x->hi = 6;
                }
            }
            }
            /* A minute or second group after %T would override it. */
            if ((order[k] == 4 || order[k] == 5) && time_done) continue;
            nf++;
        }
        if (nf == 0) continue;
        /* The format and text, joined by the same separators. */
        char format[256], text[512];
        format[0] = text[0] = 0;
        int starts[8];
        for (int k = 0; k < nf; k++) {
            if (k) {
                const char *sep = separators[pick(&seed, sizeof separators / sizeof separators[0])];
                strcat(format, sep);
                strcat(text, sep);
            }
            strcat(format, f[k].format);
            /* The offset is taken after the separator and before the group's text, so it points at
               the exact characters to be replaced later. */
            starts[k] = (int)strlen(text);
            strcat(text, f[k].text);
        }
        struct tm got;
        memset(&got, 0, sizeof got);
        const char *end = strptime(text, format, &got);
        /* The null test comes first because the next one reads through the pointer. A nonzero
           character there means that some text was left unread. */
        if (!end || *end || got.tm_year != want.tm_year || got.tm_mon != want.tm_mon ||
            got.tm_mday != want.tm_mday || got.tm_hour != want.tm_hour || got.tm_min != want.tm_min ||
            got.tm_sec != want.tm_sec || got.tm_yday != want.tm_yday || got.tm_wday != want.tm_wday) {
            report(__LINE__, "the fields written are read back", seed0, c, format, text);
            failures++;
            continue;
        }
        /* One number out of its range: the call fails. */
        int k = (int)pick(&seed, (unsigned)nf);
        if (f[k].lo > f[k].hi || f[k].number_at < 0) continue;
        char bad[600];
        long v;
        /* For a day of 1 to 31 the three choices give 0 to -2, 32 to 34, or anything from 32 up to
           about a hundred million. */
        switch (pick(&seed, 3)) {
        case 0: v = f[k].lo - 1 - (long)pick(&seed, 3); break;
        case 1: v = f[k].hi + 1 + (long)pick(&seed, 3); break;
        default: v = f[k].hi + 1 + (long)(kt_random(&seed) % 100000000u);
        }
        /* Replace the number at the start of the group's text. */
        const char *num = text + starts[k];
        /* Blank padding is skipped along with the digits, so the new number replaces both. In
           "7/05" with the month chosen, the prefix is "7/", nothing follows, and 13 gives "7/13". */
        const char *after = num;
        while (*after == ' ') after++;
        while (*after >= '0' && *after <= '9') after++;
        int prefix = (int)(num - text);
        snprintf(bad, sizeof bad, "%.*s%ld%s", prefix, text, v, after);
        memset(&got, 0, sizeof got);
        /* Only NULL is accepted: reading part of a long number and returning a pointer to the
           remaining digits counts as a failure too. */
        if (strptime(bad, format, &got) != NULL) {
            report(__LINE__, "a number outside its range fails", seed0, c, format, bad);
            failures++;
        }
    }
    KT_EQ_INT(failures, 0);
}

KT_TEST(random_texts_keep_every_field_in_range)
{
    /* Some formats put numbers side by side without a separator, and one applies the day half
       twice to a 24-hour value, where adding 12 to 23 would leave the range. */
    static const char *const formats[] = {"%Y-%m-%d %H:%M:%S", "%c", "%D %T", "%I:%M %p", "%j %a %b",
                                          "%e %B %y %p", "%u %w %R", "%H %p %p", "%x", "%C%y %d",
                                          "%M%S", "%d%m%Y"};
    /* One more than the first test's seed, for a different sequence. This sum is what gets
       reported, so repeating a failure here needs KT_SEED set to one less than the number printed. */
    const unsigned long long seed0 = first_seed() + 1;
    unsigned long long seed = seed0;
    int failures = 0;
    for (int c = 0; c < garbage_cases && failures < 10; c++) {
        /* The text follows the format loosely: mostly a token of the kind
           each conversion reads (a number of one to four digits, some signed,
           a name, a day half), sometimes any token; literal characters are
           mostly copied. */
        static const char *const tokens[] = {"PM", "AM", "pm", "Jan", "Mon", "December", "Thu", " ",
                                             ":", "/", "-", "%", "\t", "+", "x", "  "};
        const char *format = formats[pick(&seed, sizeof formats / sizeof formats[0])];
        char text[96];
        size_t n = 0;
        /* The limit of 64 leaves room for the longest piece: from 63, "December" and the closing
           null end within 72 of the 96 characters. */
        for (const char *f = format; *f && n < 64; f++) {
            int any = pick(&seed, 4) == 0;
            if (*f != '%') {
                if (pick(&seed, 8)) text[n++] = *f;
                continue;
            }
            char conv = *++f;
            if (conv == 'E' || conv == 'O') conv = *++f;
            /* This must come before the strchr call, which would find the terminating null of its
               list for a zero, and before the loop steps past the end of the format. */
            if (conv == 0) break;
            if (!any && (conv == 'p' || strchr("aAbBh", conv))) {
                /* The token order matters: the first three entries are day halves and the next
                   four are month and weekday names. */
                const char *tk = conv == 'p' ? tokens[pick(&seed, 3)] : tokens[3 + pick(&seed, 4)];
                strcpy(text + n, tk);
                n += strlen(tk);
            } else if (!any || pick(&seed, 2)) {
                n += (size_t)sprintf(text + n, pick(&seed, 6) ? "%u" : "-%u",
                                     kt_random(&seed) % (pick(&seed, 2) ? 100u : 10000u));
            } else {
                const char *tk = tokens[pick(&seed, sizeof tokens / sizeof tokens[0])];
                strcpy(text + n, tk);
                n += strlen(tk);
            }
        }
        text[n] = 0;
        struct tm t;
        memset(&t, 0, sizeof t);
        /* Zero is no valid day of the month, so a text that never sets the day would otherwise
           fail the range check. */
        t.tm_mday = 1;
        const char *end = strptime(text, format, &t);
        /* NULL is a valid answer here, but the fields are checked even then: a failed call must
           not leave an out-of-range value behind. A pointer to the closing null is still inside
           the text. */
        if ((end && (end < text || end > text + n)) || t.tm_mon < 0 || t.tm_mon > 11 ||
            t.tm_mday < 1 || t.tm_mday > 31 || t.tm_hour < 0 || t.tm_hour > 23 || t.tm_min < 0 ||
            t.tm_min > 59 || t.tm_sec < 0 || t.tm_sec > 60 || t.tm_yday < 0 || t.tm_yday > 365 ||
            t.tm_wday < 0 || t.tm_wday > 6) {
            report(__LINE__, "every field stays in its range", seed0, c, format, text);
            failures++;
        }
    }
    KT_EQ_INT(failures, 0);
}

KT_MAIN(formats_read_back_what_was_written, random_texts_keep_every_field_in_range)
