// locale.library and diskfont.library.
#include <clocale>
#include <ctime>
#include <string>
#include <vector>

#include "dos/dos_internal.h"
#include "include/os/locale.h"
#include "libs_fixture.h"

namespace {

using libs_test::LibsTest;
using libs_test::Opened;

// The time zone is shared by the whole process and shows up in locale records and formatted dates.
// Each test therefore starts from the default zone, and TearDown puts back the one that was set
// before.
class LocaleTest : public LibsTest {
protected:
    Opened<LocaleIFace> loc{"locale.library", 52};
    plat::TimeZone saved;
    void SetUp() override
    {
        ASSERT_NE(loc.iface, nullptr);
        // Must come before the reset below, or the default would be saved in place of the earlier
        // zone.
        saved = plat::time_zone();
        plat::set_time_zone(plat::TimeZone{});
    }
    void TearDown() override { plat::set_time_zone(saved); }
};

TEST_F(LocaleTest, DefaultLocaleRecord)
{
    // A null name asks for the default locale.
    Locale *l = loc->OpenLocale(loc.iface, nullptr);
    ASSERT_NE(l, nullptr);
    EXPECT_STREQ(l->locale_name, "english");
    EXPECT_STREQ(l->decimal_point, ".");
    // An empty string rather than null, so the field can be read without a test.
    EXPECT_STREQ(l->group_separator, "");
    // The character set number that diskfont.library names "UTF-8" in CharsetNamesByNumber.
    EXPECT_EQ(l->code_set, 106u);
    EXPECT_EQ(l->gmt_offset, 0);
    ASSERT_NE(l->date_time_format, nullptr);
    ASSERT_NE(l->date_format, nullptr);
    ASSERT_NE(l->time_format, nullptr);
    loc->CloseLocale(loc.iface, l);
    loc->CloseLocale(loc.iface, nullptr); // accepted
}

TEST_F(LocaleTest, NamedLocales)
{
    Locale *l = loc->OpenLocale(loc.iface, "english");
    ASSERT_NE(l, nullptr);
    EXPECT_STREQ(l->decimal_point, ".");
    loc->CloseLocale(loc.iface, l);
    Locale *us = loc->OpenLocale(loc.iface, "en_US.UTF-8");
    ASSERT_NE(us, nullptr);
    // The record carries the name that was asked for, not "english".
    EXPECT_STREQ(us->locale_name, "en_US.UTF-8");
    loc->CloseLocale(loc.iface, us);
    EXPECT_EQ(loc->OpenLocale(loc.iface, "klingon"), nullptr);
    // Read straight after the failed open, before another call can replace the error.
    EXPECT_EQ(plat::get_ioerr(), ERROR_OBJECT_NOT_FOUND);
    // An empty name is not the same as null: it fails instead of giving the default locale.
    EXPECT_EQ(loc->OpenLocale(loc.iface, ""), nullptr);
}

TEST_F(LocaleTest, GmtOffsetFollowsTheTimeZone)
{
    plat::TimeZone zone;
    // Offsets count minutes west of UTC as positive, so 5 * 60 = 300. The zone is set before the
    // open because the record is expected to show the zone in force at that time.
    zone.offset_minutes = 300; // five hours west
    plat::set_time_zone(zone);
    Locale *l = loc->OpenLocale(loc.iface, nullptr);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->gmt_offset, 300);
    loc->CloseLocale(loc.iface, l);
}

// What the hook gathers during one FormatDate call: the text, and the object passed with each
// character.
struct Collected {
    std::string text;
    std::vector<APTR> objects;
};

// Called once per character. The message is not a pointer to anything: the character is its value,
// and the cast keeps the low byte. `hook->data` leads back to the caller's Collected.
uint32 collect_char(Hook *hook, APTR object, APTR message)
{
    Collected *c = static_cast<Collected *>(hook->data);
    c->text += static_cast<char>(reinterpret_cast<uintptr>(message));
    c->objects.push_back(object);
    return 0;
}

class FormatDateTest : public LocaleTest {
protected:
    // Formats one stamp and returns the text that the hook collected. It also checks that every
    // hook call was given the locale as its object; with an empty result there is nothing to
    // check.
    std::string format(const char *fmt, const DateStamp &ds, Locale *l = nullptr)
    {
        // Opened at the call, so a test that has just changed the zone gets a record made under
        // the new one.
        if (!l) l = loc->OpenLocale(loc.iface, nullptr);
        Collected c;
        Hook hook{};
        hook.entry = collect_char;
        // Points at a local, which works because FormatDate makes its hook calls before it
        // returns.
        hook.data = &c;
        loc->FormatDate(loc.iface, l, fmt, &ds, &hook);
        for (APTR o : c.objects) EXPECT_EQ(o, l); // the hook sees the locale
        return c.text;
    }
};

DateStamp stamp(int32 days, int32 hour, int32 min, int32 sec)
{
    // A DateStamp holds days, minutes since midnight and ticks within the minute. 13:05:07 becomes
    // 13 * 60 + 5 = 785 minutes and 7 * 50 = 350 ticks.
    return DateStamp{days, hour * 60 + min, sec * TICKS_PER_SECOND};
}

TEST_F(FormatDateTest, GermanNames)
{
    Locale *de = loc->OpenLocale(loc.iface, "deutsch");
    ASSERT_NE(de, nullptr);
    // 2024-02-29 was a Thursday.
    EXPECT_EQ(format("%A %a %B %b %x", stamp(16860, 13, 5, 7), de),
              "Donnerstag Do Februar Feb 29.02.2024");
}

TEST_F(FormatDateTest, ConversionsAgreeWithTheCLocale)
{
    // strftime supplies the expected text and follows the host's LC_TIME, so that has to be the C
    // locale for the English names to match.
    std::setlocale(LC_TIME, "C");
    // Days since 1978-01-01, chosen around week and year boundaries.
    const DateStamp stamps[] = {
        stamp(0, 0, 0, 0),         // 1978-01-01, a Sunday
        stamp(8035, 12, 0, 1),     // 2000-01-01, Saturday, ISO week 52 of 1999
        stamp(11320, 23, 59, 59),  // 2008-12-29, Monday, ISO week 1 of 2009
        stamp(11690, 9, 5, 7),     // 2010-01-03, Sunday, ISO week 53 of 2009
        stamp(15705, 11, 59, 59),  // 2020-12-31, Thursday, ISO week 53
        stamp(15706, 0, 30, 0),    // 2021-01-01, ISO week 53 of 2020
        stamp(16860, 13, 5, 7),    // 2024-02-29
        stamp(21914, 23, 59, 59),  // 2037-12-31
    };
    // The zone conversions %z and %Z are left to ZoneConversions, since they depend on the
    // platform's zone and not on the stamp.
    const char *formats[] = {
        "%a %A %b %B %h",
        "%C %d %D %e %F",
        "%g %G %V %U %W %u %w %j",
        "%H %I %k %l %M %S %p",
        "%r|%R|%T",
        "%m/%y %Y",
        "%c",
        "%x %X",
        "100%% %n%t.",
        "plain text",
    };
    for (const DateStamp &ds : stamps) {
        // 252460800 is the 2922 days from 1970-01-01 to 1978-01-01 in seconds. Day 8035 at
        // 12:00:01 gives 252460800 + 694224000 + 43200 + 1 = 946728001, which is noon and one
        // second on 2000-01-01.
        const time_t t = 252460800 + time_t(ds.days) * 86400 + ds.minute * 60 + ds.tick / 50;
        // gmtime_r fills in the weekday and day of the year that strftime needs, without applying
        // the host's zone.
        struct tm tm{};
        ASSERT_NE(gmtime_r(&t, &tm), nullptr);
        for (const char *f : formats) {
            char expected[256];
            // strftime returns 0 both for a full buffer and for an empty result, so each format in
            // the list must produce some text.
            ASSERT_GT(strftime(expected, sizeof expected, f, &tm), 0u);
            EXPECT_EQ(format(f, ds), expected) << "format \"" << f << "\" day " << ds.days;
        }
    }
}

TEST_F(FormatDateTest, ZoneConversions)
{
    const DateStamp ds = stamp(100, 10, 0, 0);
    EXPECT_EQ(format("%z %Z", ds), "+0000 UTC");

    plat::TimeZone east;
    east.offset_minutes = -90; // an hour and a half east of UTC
    east.std_name = "XST";
    plat::set_time_zone(east);
    // The printed sign is the reverse of the stored one: -90 minutes west is 1 hour 30 minutes
    // east, hence +0130.
    EXPECT_EQ(format("%z %Z", ds, loc->OpenLocale(loc.iface, nullptr)), "+0130 XST");

    plat::TimeZone west;
    west.offset_minutes = 300;
    west.std_name = "EST";
    west.dst_name = "EDT";
    west.daylight = true;
    plat::set_time_zone(west);
    // `daylight` selects the name EDT but does not move the number: 300 minutes west is printed as
    // -0500 either way.
    EXPECT_EQ(format("%z %Z", ds, loc->OpenLocale(loc.iface, nullptr)), "-0500 EDT");
}

TEST_F(FormatDateTest, MinutesAndTicksCarryIntoTheDate)
{
    // 1500 minutes is a day and an hour.
    EXPECT_EQ(format("%F %T", DateStamp{0, 1500, 0}), "1978-01-02 01:00:00");
    // 125 ticks at 50 a second are 2.5 seconds; the half is dropped, not rounded.
    EXPECT_EQ(format("%F %T", DateStamp{0, 0, 125}), "1978-01-01 00:00:02");
    // A modifier with no conversion after it gives no text. With one, as in the next check, it is
    // passed over: %Ey acts as %y.
    EXPECT_EQ(format("%E", DateStamp{0, 0, 0}), "");
    EXPECT_EQ(format("%Ey|%Od", DateStamp{0, 0, 0}), "78|01");
}

// --- collation

int sign(int32 v)
{
    // Comparison functions promise a sign, not a size, so results are reduced to -1, 0 or 1 before
    // they are compared.
    return (v > 0) - (v < 0);
}

TEST_F(LocaleTest, StrnCmpOrders)
{
    Locale *l = loc->OpenLocale(loc.iface, nullptr);
    struct Case {
        const char *a, *b;
        // -1 compares whole strings, 0 compares nothing, and 3 stops after three characters. With
        // 3, "abcX" and "ABCy" differ just in the case of "abc", so X and y play no part.
        int32 length;
        // Under SC_ASCII bytes count as unsigned: \x80 is 128 and sorts after 'a', which is 97.
        uint32 type;
        int sign;
    } cases[] = {
        {"a", "B", -1, SC_ASCII, 1},       // bytes: 'a' > 'B'
        {"a", "B", -1, SC_COLLATE1, -1},   // letters first ignore case
        {"a", "B", -1, SC_COLLATE2, -1},
        {"abc", "ABC", -1, SC_ASCII, 1},
        {"ABC", "abc", -1, SC_COLLATE1, -1}, // same letters: case decides
        {"abc", "abc", -1, SC_COLLATE1, 0},
        {"ab", "abc", -1, SC_COLLATE1, -1},
        {"Ab", "abc", -1, SC_COLLATE1, -1},  // the shorter text first, whatever its case
        {"abd", "ABC", -1, SC_COLLATE1, 1},
        {"abcX", "ABCy", 3, SC_COLLATE1, 1},
        {"abcX", "abcY", 3, SC_COLLATE1, 0},
        {"abcX", "abcY", 3, SC_ASCII, 0},
        {"x", "y", 0, SC_ASCII, 0},
        {"\x80", "a", -1, SC_ASCII, 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(sign(loc->StrnCmp(loc.iface, l, c.a, c.b, c.length, c.type)), c.sign)
            << '"' << c.a << "\" \"" << c.b << "\" " << c.length << ' ' << c.type;
        // Swapping the texts must turn the sign round, and equal texts must stay equal.
        EXPECT_EQ(sign(loc->StrnCmp(loc.iface, l, c.b, c.a, c.length, c.type)), -c.sign)
            << '"' << c.b << "\" \"" << c.a << "\" " << c.length << ' ' << c.type;
    }
}

TEST_F(LocaleTest, StrConvertKeysSortLikeStrnCmp)
{
    Locale *l = loc->OpenLocale(loc.iface, nullptr);
    // Covers the empty text, prefixes, case pairs, control characters and bytes above 127. In the
    // last word the 't' ends the hex escape, as it is no hex digit.
    const char *words[] = {"", "a", "A", "ab", "aB", "Ab", "abc", "b", "B", "ba", "_", "z", "Z",
                           "\x01", "a\x01", "\x7f", "\xe9t\xe9"};
    for (uint32 type : {uint32(SC_ASCII), uint32(SC_COLLATE1), uint32(SC_COLLATE2)}) {
        for (const char *a : words) {
            for (const char *b : words) {
                char ka[64], kb[64];
                const uint32 la = loc->StrConvert(loc.iface, l, a, ka, sizeof ka, type);
                const uint32 lb = loc->StrConvert(loc.iface, l, b, kb, sizeof kb, type);
                // The result is the length of the full key, so a value below the buffer size shows
                // that the key was not cut.
                ASSERT_LT(la, sizeof ka);
                ASSERT_LT(lb, sizeof kb);
                // A NUL inside a key would end strcmp early and spoil the order.
                EXPECT_EQ(std::strlen(ka), la);
                // The rule under test: strcmp on two keys orders them as StrnCmp orders the texts,
                // for all 17 * 17 pairs under each type.
                EXPECT_EQ(sign(std::strcmp(ka, kb)), sign(loc->StrnCmp(loc.iface, l, a, b, -1, type)))
                    << "type " << type << " \"" << a << "\" \"" << b << '"';
            }
        }
    }
}

TEST_F(LocaleTest, StrConvertTruncatesLikeStrxfrm)
{
    Locale *l = loc->OpenLocale(loc.iface, nullptr);
    char buf[8];
    std::memset(buf, '#', sizeof buf);
    // A size of 4 leaves room for three key bytes and the NUL at buf[3]; buf[4] must keep its '#'.
    // The result is still the full length.
    const uint32 full = loc->StrConvert(loc.iface, l, "Hello", buf, 4, SC_COLLATE1);
    EXPECT_GT(full, 3u);
    EXPECT_EQ(buf[3], '\0');
    EXPECT_EQ(buf[4], '#');
    // With no buffer and size 0 the call just measures.
    EXPECT_EQ(loc->StrConvert(loc.iface, l, "Hello", nullptr, 0, SC_COLLATE1), full);
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(loc->StrConvert(loc.iface, l, "Hello", buf, sizeof buf, SC_ASCII), 5u);
    EXPECT_STREQ(buf, "Hello");
}

TEST_F(LocaleTest, CaseConversionAndStrings)
{
    Locale *l = loc->OpenLocale(loc.iface, nullptr);
    EXPECT_EQ(loc->ConvToLower(loc.iface, l, 'A'), uint32('a'));
    EXPECT_EQ(loc->ConvToLower(loc.iface, l, 'a'), uint32('a'));
    // '[' follows 'Z' directly in ASCII, so a range test that reaches one too far would change it.
    EXPECT_EQ(loc->ConvToLower(loc.iface, l, '['), uint32('['));
    EXPECT_EQ(loc->ConvToUpper(loc.iface, l, 'z'), uint32('Z'));
    // A code above 127 passes through unchanged in the default locale.
    EXPECT_EQ(loc->ConvToUpper(loc.iface, l, 0xE9), 0xE9u);
    EXPECT_STREQ(loc->GetLocaleStr(loc.iface, l, LS_DAY_1), "Sunday");
    // String numbers run on from the first of a group, and the week begins with Sunday, so + 6 is
    // Saturday.
    EXPECT_STREQ(loc->GetLocaleStr(loc.iface, l, LS_DAY_1 + 6), "Saturday");
    EXPECT_STREQ(loc->GetLocaleStr(loc.iface, l, LS_ABMON_1 + 11), "Dec");
    EXPECT_STREQ(loc->GetLocaleStr(loc.iface, l, LS_MON_1), "January");
    EXPECT_STREQ(loc->GetLocaleStr(loc.iface, l, LS_PM_STR), "PM");
    EXPECT_EQ(loc->GetLocaleStr(loc.iface, l, 0), nullptr);
    EXPECT_EQ(loc->GetLocaleStr(loc.iface, l, 1000), nullptr);
}

TEST_F(LocaleTest, GermanLocale)
{
    Locale *l = loc->OpenLocale(loc.iface, "de_DE");
    ASSERT_NE(l, nullptr);
    // Names match whatever their case, and both opens give the same record.
    EXPECT_EQ(loc->OpenLocale(loc.iface, "DEUTSCH"), loc->OpenLocale(loc.iface, "deutsch"));
    EXPECT_STREQ(l->decimal_point, ",");
    EXPECT_STREQ(l->group_separator, ".");
    // One group size, three digits, followed by the 0 that ends the list.
    EXPECT_EQ(l->grouping[0], 3);
    EXPECT_EQ(l->grouping[1], 0);
    EXPECT_STREQ(l->mon_cs, "\xE2\x82\xAC");
    EXPECT_EQ(l->mon_frac_digits, 2);
    EXPECT_STREQ(l->date_format, "%d.%m.%Y");
    EXPECT_STREQ(loc->GetLocaleStr(loc.iface, l, LS_DAY_1), "Sonntag");
    EXPECT_STREQ(loc->GetLocaleStr(loc.iface, l, LS_ABMON_1 + 9), "Okt");
    EXPECT_STREQ(loc->GetLocaleStr(loc.iface, l, LS_YESSTR), "Ja");
    // The English record's unset monetary numbers are CHAR_MAX (255).
    Locale *e = loc->OpenLocale(loc.iface, "english");
    // Compared with 255 itself, since the host's CHAR_MAX is 127 where char is signed.
    EXPECT_EQ(e->mon_frac_digits, 255);
    EXPECT_EQ(e->mon_negative_sign_pos, 255);
    loc->CloseLocale(loc.iface, l);
}

// --- diskfont.library

TEST_F(LibsTest, CharsetNamesByNumber)
{
    Opened<DiskfontIFace> df("diskfont.library", 52);
    ASSERT_NE(df.iface, nullptr);
    // ObtainCharsetInfo returns the name's address as an integer. The lambda turns it back into a
    // pointer, so a result of 0 becomes null.
    auto name = [&](uint32 number) {
        return reinterpret_cast<const char *>(
            static_cast<uintptr>(df->ObtainCharsetInfo(df.iface, DFCS_NUMBER, number, DFCS_NAME)));
    };
    EXPECT_STREQ(name(106), "UTF-8");
    EXPECT_STREQ(name(4), "ISO-8859-1");
    EXPECT_EQ(name(9999), nullptr);
    // Lookup goes from number to name; the other way round gives 0.
    EXPECT_EQ(df->ObtainCharsetInfo(df.iface, DFCS_NAME, 106, DFCS_NUMBER), 0u);

    // The default locale's code set has a name.
    Opened<LocaleIFace> loc("locale.library", 52);
    ASSERT_NE(loc.iface, nullptr);
    Locale *l = loc->OpenLocale(loc.iface, nullptr);
    ASSERT_NE(l, nullptr);
    EXPECT_STREQ(name(l->code_set), "UTF-8");
}

} // namespace
