// utility.library through its interface.
#include <set>

#include "include/os/utility.h"
#include "libs_fixture.h"

namespace {

using libs_test::LibsTest;
using libs_test::Opened;

// Reduces a comparison result to -1, 0 or 1, as only its sign is checked: 5 gives 1 - 0 = 1 and -3
// gives 0 - 1 = -1.
int sign(int32 v)
{
    return (v > 0) - (v < 0);
}

class UtilityTest : public LibsTest {
protected:
    // Opened when the fixture object is constructed, so SetUp only has to check the result. When
    // the interface is null, the ASSERT there keeps the test body from running.
    Opened<UtilityIFace> u{"utility.library", 52};
    void SetUp() override { ASSERT_NE(u.iface, nullptr); }
};

TEST_F(UtilityTest, VersionIs52)
{
    EXPECT_GE(u.base->version, 52);
    // Asking for a version newer than the library has must fail and leave the base null.
    Opened<UtilityIFace> too_new("utility.library", 60);
    EXPECT_EQ(too_new.base, nullptr);
}

TEST_F(UtilityTest, StricmpComparesWholeStringsIgnoringCase)
{
    // The sign is the one expected for a against b. Digits get no numeric treatment: "01" sorts
    // before "1" because '0' is less than '1'. A string that is a prefix of the other is the
    // smaller one.
    struct Case {
        const char *a, *b;
        int sign;
    } cases[] = {
        {"1", "1", 0},     {"abc", "ABC", 0},  {"AbC", "aBc", 0}, {"", "", 0},
        {"abc", "abd", -1}, {"ABD", "abc", 1}, {"ab", "abc", -1}, {"abc", "ab", 1},
        {"01", "1", -1},   {"1 ", "1", 1},     {"", "a", -1},
        // Letters fold to lower case: '_' (0x5F) lies between the cases.
        {"_", "a", -1},    {"_", "A", -1},
        // Bytes compare as unsigned.
        {"\x80", "a", 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(sign(u->Stricmp(u.iface, c.a, c.b)), c.sign) << '"' << c.a << "\" vs \"" << c.b << '"';
        // Swapping the arguments must turn the sign round, so each row also tests the opposite
        // order.
        EXPECT_EQ(sign(u->Stricmp(u.iface, c.b, c.a)), -c.sign) << '"' << c.b << "\" vs \"" << c.a << '"';
    }
}

TEST_F(UtilityTest, StrnicmpStopsAfterN)
{
    // The first three characters match without regard to case, and the fourth is not looked at.
    // With a count of 4, 'x' against 'y' decides.
    EXPECT_EQ(u->Strnicmp(u.iface, "abcX", "ABCy", 3), 0);
    EXPECT_LT(u->Strnicmp(u.iface, "abcX", "ABCy", 4), 0);
    // A count beyond the end does not read on: equal strings stop at their terminators.
    EXPECT_EQ(u->Strnicmp(u.iface, "ab", "AB", 10), 0);
    EXPECT_GT(u->Strnicmp(u.iface, "abc", "AB", 10), 0);
    EXPECT_EQ(u->Strnicmp(u.iface, "a", "b", 0), 0);
    // A negative count compares nothing, like 0, and is not taken for a huge unsigned one.
    EXPECT_EQ(u->Strnicmp(u.iface, "a", "b", -1), 0);
}

TEST_F(UtilityTest, CaseOfAsciiLettersOnly)
{
    EXPECT_EQ(u->ToUpper(u.iface, 'a'), 'A');
    EXPECT_EQ(u->ToUpper(u.iface, 'z'), 'Z');
    EXPECT_EQ(u->ToUpper(u.iface, 'A'), 'A');
    // '{' follows 'z' directly in ASCII, just as '@' and '[' below enclose 'A' to 'Z'. An
    // off-by-one range check would change one of them.
    EXPECT_EQ(u->ToUpper(u.iface, '{'), '{');
    EXPECT_EQ(u->ToLower(u.iface, 'Q'), 'q');
    EXPECT_EQ(u->ToLower(u.iface, '@'), '@');
    EXPECT_EQ(u->ToLower(u.iface, '['), '[');
    // A byte above 0x7F is left as it is. The cast on both sides makes the comparison independent
    // of whether char is signed.
    EXPECT_EQ(u->ToLower(u.iface, static_cast<char>(0xC4)), static_cast<char>(0xC4));
}

// Carries a pointer in a 32-bit argument or tag value, so the address must fit in 32 bits to be
// usable again at the other end.
uint32 word(const void *p)
{
    return static_cast<uint32>(reinterpret_cast<uintptr>(p));
}

TEST_F(UtilityTest, SNPrintfFormats)
{
    // Each format is called with all three arguments and takes as many as it needs; the rest are
    // ignored. Strings are passed as addresses through word(), so that one field type serves each
    // conversion.
    struct Case {
        const char *format;
        uint32 a, b, c;
        const char *expected;
    } cases[] = {
        {"%s=%s", word("PATH"), word("C:"), 0, "PATH=C:"},
        {"%ld", static_cast<uint32>(-42), 0, 0, "-42"},
        {"%d|%d", 0x80000000u, 0x7FFFFFFFu, 0, "-2147483648|2147483647"},
        {"%lu", 4294967295u, 0, 0, "4294967295"},
        {"%u", 0, 0, 0, "0"},
        {"%lx", 0xDEADBEEFu, 0, 0, "deadbeef"},
        {"%lX", 0xDEADBEEFu, 0, 0, "DEADBEEF"},
        {"%x", 0, 0, 0, "0"},
        {"%c%c", 'o', 'k', 0, "ok"},
        {"%5d|%-5d|%05d", 42, 42, 42, "   42|42   |00042"},
        {"%05d", static_cast<uint32>(-42), 0, 0, "-0042"},
        {"%08lx", 0xBEEF, 0, 0, "0000beef"},
        {"%-4s|%4s", word("ab"), word("ab"), 0, "ab  |  ab"},
        {"%.2s", word("abcdef"), 0, 0, "ab"},
        {"%5.3s|", word("abcdef"), 0, 0, "  abc|"},
        {"%.10s", word("abc"), 0, 0, "abc"},
        {"%.3d", 7, 0, 0, "007"},
        {"%*d", 4, 7, 0, "   7"},
        {"%.*s", 2, word("xyz"), 0, "xy"},
        {"%s", 0, 0, 0, "(null)"},
        {"%p", 0x1234ABCDu, 0, 0, "0x1234abcd"},
        {"%p", 0x10u, 0, 0, "0x00000010"},
        {"100%%", 0, 0, 0, "100%"},
        {"%q", 0, 0, 0, "%q"},
        {"end%", 0, 0, 0, "end%"},
        {"", 0, 0, 0, ""},
    };
    for (const Case &c : cases) {
        char buf[64];
        // The buffer starts without a zero byte, so a missing terminator shows up in the
        // comparison.
        std::memset(buf, 'Z', sizeof buf);
        // Some rows fix the order of the steps. "%05d" of -42 puts the sign before the zeros,
        // giving "-0042". "%5.3s" cuts the text to three characters first and then pads to five.
        // "%*d" takes its width, 4, from the arguments before the value 7. An unknown conversion
        // such as "%q" is copied out as it stands.
        u->SNPrintf(u.iface, buf, sizeof buf, c.format, c.a, c.b, c.c);
        EXPECT_STREQ(buf, c.expected) << "format \"" << c.format << '"';
    }
}

TEST_F(UtilityTest, SNPrintfTruncatesAndTerminates)
{
    char buf[16];
    std::memset(buf, 'Z', sizeof buf);
    // The size counts the terminator: 5 leaves room for four characters and the zero byte.
    u->SNPrintf(u.iface, buf, 5, "%s", "hello world");
    EXPECT_STREQ(buf, "hell");
    EXPECT_EQ(buf[5], 'Z'); // nothing written past size

    std::memset(buf, 'Z', sizeof buf);
    // With a size of 1 only the terminator fits.
    u->SNPrintf(u.iface, buf, 1, "%d", 12345);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(buf[1], 'Z');

    std::memset(buf, 'Z', sizeof buf);
    u->SNPrintf(u.iface, buf, 0, "%d", 12345);
    EXPECT_EQ(buf[0], 'Z'); // size 0: nothing at all

    // Exactly fitting: "name=value" in strlen(name) + strlen(value) + 2.
    std::memset(buf, 'Z', sizeof buf);
    // Three characters, the equals sign, five characters and the terminator fill bytes 0 to 9, so
    // byte 10 must be untouched.
    u->SNPrintf(u.iface, buf, 3 + 5 + 2, "%s=%s", "abc", "12345");
    EXPECT_STREQ(buf, "abc=12345");
    EXPECT_EQ(buf[10], 'Z');

    // Padding that does not fit is cut like any text.
    std::memset(buf, 'Z', sizeof buf);
    // The full text would be nine spaces and a 1, of which the first three spaces fit.
    u->SNPrintf(u.iface, buf, 4, "%10d", 1);
    EXPECT_STREQ(buf, "   ");
}

// Turns its variable arguments into the va_list that VSNPrintf takes. The list is used for one
// call only and ended before returning.
void call_vsnprintf(UtilityIFace *u, char *buf, uint32 size, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    u->VSNPrintf(u, buf, size, format, ap);
    va_end(ap);
}

TEST_F(UtilityTest, VSNPrintfTakesAVaList)
{
    char buf[32];
    call_vsnprintf(u.iface, buf, sizeof buf, "%s:%ld:%c", "file", 17L, 'x');
    EXPECT_STREQ(buf, "file:17:x");
    call_vsnprintf(u.iface, buf, 4, "%s", "truncated");
    EXPECT_STREQ(buf, "tru");
}

TEST_F(UtilityTest, MoveMemHandlesOverlapBothWays)
{
    char up[] = "0123456789";
    // The source comes before the destination in the arguments. A plain forward byte copy would
    // read bytes it had already overwritten and give "0101010189".
    u->MoveMem(u.iface, up, up + 2, 6); // destination above the source
    EXPECT_STREQ(up, "0101234589");

    char down[] = "0123456789";
    // The opposite case: bytes 2 to 7 move to the front, and the last four characters, "6789",
    // stay as they were.
    u->MoveMem(u.iface, down + 2, down, 6); // destination below the source
    EXPECT_STREQ(down, "2345676789");

    char same[] = "abc";
    u->MoveMem(u.iface, same, same, 3);
    EXPECT_STREQ(same, "abc");

    char big_src[300], big_dst[300];
    // The values wrap at 256, so the block holds zero bytes and bytes above 0x7F as well.
    for (int i = 0; i < 300; i++) big_src[i] = static_cast<char>(i * 7);
    u->MoveMem(u.iface, big_src, big_dst, 300);
    EXPECT_EQ(std::memcmp(big_src, big_dst, 300), 0);
}

// The block routines at every alignment of both ends, lengths around their
// loop steps, and blocks that overlap by any distance in both directions,
// against a byte-by-byte reference.
TEST_F(UtilityTest, BlockRoutinesAtEveryAlignmentAndOverlap)
{
    // The longest length fits the layout below: a source starting at 16 + 7 ends at 1023, just
    // under the destination area at 1024, and a destination starting at 1031 ends at 2031 of 2048.
    // Longer lengths need a larger area.
    static const std::size_t lengths[] = {1, 3, 7, 8, 9, 15, 16, 31, 32, 33, 63, 64, 65, 100, 257, 1000};
    static const std::size_t distances[] = {1, 2, 3, 4, 5, 7, 8, 9, 12, 16, 31, 33, 300};
    alignas(16) unsigned char area[2048], expect[2048];
    // As 31 is odd, 256 consecutive bytes all differ, so data that lands a few bytes off does not
    // go unnoticed.
    auto pattern = [&](unsigned seed) {
        for (std::size_t i = 0; i < sizeof area; i++) area[i] = static_cast<unsigned char>(i * 31 + seed);
    };
    for (std::size_t n : lengths) {
        for (int od = 0; od < 8; od++) {
            for (int os = 0; os < 8; os++) {
                // Apart: CopyMem and MoveMem.
                for (int way = 0; way < 2; way++) {
                    pattern(static_cast<unsigned>(n + od));
                    std::memcpy(expect, area, sizeof area);
                    unsigned char *src = area + 16 + os, *dst = area + 1024 + od;
                    // The expected result is built before the call, from the source as it is in
                    // the untouched area.
                    for (std::size_t i = 0; i < n; i++) expect[dst - area + i] = src[i];
                    if (way == 0) plat::iexec()->CopyMem(plat::iexec(), src, dst, static_cast<uint32>(n));
                    else u->MoveMem(u.iface, src, dst, static_cast<uint32>(n));
                    // The whole area is compared, not just the block, so a write before or after
                    // the destination fails too.
                    ASSERT_EQ(std::memcmp(area, expect, sizeof area), 0)
                        << "apart n " << n << " dst+" << od << " src+" << os << " way " << way;
                }
                // Fill, which touches nothing outside the block.
                pattern(7);
                std::memcpy(expect, area, sizeof area);
                std::memset(expect + 64 + od, 0x5C, n);
                // SetMem returns the start of the block it was given.
                EXPECT_EQ(u->SetMem(u.iface, area + 64 + od, 0x5C, static_cast<uint32>(n)), area + 64 + od);
                ASSERT_EQ(std::memcmp(area, expect, sizeof area), 0) << "fill n " << n << " at +" << od;
            }
            // Overlapping both ways at every distance.
            for (std::size_t d : distances) {
                for (int up = 0; up < 2; up++) {
                    pattern(static_cast<unsigned>(d));
                    unsigned char *base = area + 400 + od;
                    // d is the distance between the two starts. With up set the destination lies
                    // above the source, otherwise below. When d is at least n, as with 300 and
                    // 257, the blocks do not overlap at all.
                    unsigned char *src = up ? base : base + d, *dst = up ? base + d : base;
                    std::memcpy(expect, area, sizeof area);
                    // The reference reads from area and writes to its separate copy, so it never
                    // meets the overlap itself.
                    std::memmove(expect + (dst - area), src, n);
                    u->MoveMem(u.iface, src, dst, static_cast<uint32>(n));
                    ASSERT_EQ(std::memcmp(area, expect, sizeof area), 0)
                        << "overlap n " << n << " distance " << d << (up ? " up" : " down") << " at +" << od;
                }
            }
        }
    }
}

TEST_F(UtilityTest, SetMemReturnsDestinationAndClearMemZeroes)
{
    unsigned char buf[8];
    std::memset(buf, 0xEE, sizeof buf);
    // Five bytes from index 1 fill indices 1 to 5. The bytes on either side must keep 0xEE.
    EXPECT_EQ(u->SetMem(u.iface, buf + 1, 0xA5, 5), buf + 1);
    const unsigned char expect[8] = {0xEE, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xEE, 0xEE};
    EXPECT_EQ(std::memcmp(buf, expect, 8), 0);

    // A length of 0 writes nothing but still returns the destination.
    EXPECT_EQ(u->SetMem(u.iface, buf + 3, 0x11, 0), buf + 3); // length 0
    EXPECT_EQ(std::memcmp(buf, expect, 8), 0);

    u->ClearMem(u.iface, buf + 2, 3);
    const unsigned char cleared[8] = {0xEE, 0xA5, 0, 0, 0, 0xA5, 0xEE, 0xEE};
    EXPECT_EQ(std::memcmp(buf, cleared, 8), 0);
}

// A hook function that notes its arguments in the two-entry array that hook->data points to. The
// return value is an arbitrary mark that must come back through CallHookPkt.
uint32 record_hook(Hook *hook, APTR object, APTR message)
{
    APTR *seen = static_cast<APTR *>(hook->data);
    seen[0] = object;
    seen[1] = message;
    return 77;
}

TEST_F(UtilityTest, CallHookPktPassesItsArguments)
{
    APTR seen[2] = {nullptr, nullptr};
    Hook hook{};
    hook.entry = record_hook;
    hook.data = seen;
    int object = 0, message = 0;
    // The object and message are separate variables, so their addresses tell whether the two
    // arguments arrive in the right order.
    EXPECT_EQ(u->CallHookPkt(u.iface, &hook, &object, &message), 77u);
    EXPECT_EQ(seen[0], &object);
    EXPECT_EQ(seen[1], &message);
}

TEST_F(UtilityTest, TagListWalkingHonoursControlTags)
{
    // Repeats TAG_USER + 1 with another value, to show that walking returns both items while a
    // search stops at the first.
    const TagItem second[] = {{TAG_USER + 7, 70}, {TAG_USER + 1, 999}, {TAG_DONE, 0}};
    // TAG_SKIP passes over itself and the number of items in its data, here two. TAG_MORE goes on
    // in the list whose address is its data.
    const TagItem first[] = {
        {TAG_USER + 1, 10},
        {TAG_IGNORE, 0},
        {TAG_SKIP, 2},
        {TAG_USER + 2, 20}, // skipped
        {TAG_USER + 3, 30}, // skipped
        {TAG_USER + 4, 40},
        {TAG_MORE, word(second)},
        {TAG_USER + 5, 50}, // never reached: TAG_MORE ends this list
    };
    // NextTagItem moves this pointer along, so it must be a separate variable from the start of
    // the list.
    const TagItem *cursor = first;
    std::vector<uint32> seen;
    while (TagItem *item = u->NextTagItem(u.iface, &cursor)) seen.push_back(item->tag - TAG_USER);
    EXPECT_EQ(seen, (std::vector<uint32>{1, 4, 7, 1}));
    // The cursor is null once the end has been reached.
    EXPECT_EQ(cursor, nullptr);

    // The result points into the caller's own list and is not a copy.
    EXPECT_EQ(u->FindTagItem(u.iface, TAG_USER + 7, first), &second[0]);
    EXPECT_EQ(u->FindTagItem(u.iface, TAG_USER + 1, first), &first[0]); // the first one wins
    EXPECT_EQ(u->FindTagItem(u.iface, TAG_USER + 2, first), nullptr);
    EXPECT_EQ(u->FindTagItem(u.iface, TAG_USER + 5, first), nullptr);
    EXPECT_EQ(u->GetTagData(u.iface, TAG_USER + 4, 1, first), 40u);
    // A skipped item counts as absent, so the default comes back. A null list gives the default as
    // well.
    EXPECT_EQ(u->GetTagData(u.iface, TAG_USER + 3, 123, first), 123u);
    EXPECT_EQ(u->GetTagData(u.iface, TAG_USER + 3, 5, nullptr), 5u);

    // A TAG_MORE without an address ends the list like TAG_DONE.
    const TagItem more_to_null[] = {{TAG_USER + 9, 1}, {TAG_MORE, 0}};
    EXPECT_EQ(u->GetTagData(u.iface, TAG_USER + 10, 8, more_to_null), 8u);
}

TEST_F(UtilityTest, Amiga2DateAndBack)
{
    // Seconds since 1978 and the calendar date (weekday 0 = Sunday).
    struct Case {
        // The rows sit on boundaries: the last second of a day, leap days, the end of the signed
        // 32-bit range and the last unsigned value. For example, 126230400 is 1461 days, four
        // years with one leap day, and 1461 % 7 = 5 makes it a Friday.
        uint32 seconds;
        uint16 year, month, mday, hour, min, sec, wday;
    } cases[] = {
        {0u, 1978, 1, 1, 0, 0, 0, 0},
        {59u, 1978, 1, 1, 0, 0, 59, 0},
        {86399u, 1978, 1, 1, 23, 59, 59, 0},
        {86400u, 1978, 1, 2, 0, 0, 0, 1},
        {126230400u, 1982, 1, 1, 0, 0, 0, 5},
        {694224000u, 2000, 1, 1, 0, 0, 0, 6},
        {699407999u, 2000, 2, 29, 23, 59, 59, 2},
        {725759999u, 2000, 12, 30, 23, 59, 59, 6},
        {1456704000u, 2024, 2, 29, 0, 0, 0, 4},
        {2147483647u, 2046, 1, 19, 3, 14, 7, 5},
        {4102444799u, 2108, 1, 1, 23, 59, 59, 0},
        {4294967295u, 2114, 2, 7, 6, 28, 15, 3},
    };
    for (const Case &c : cases) {
        ClockData cd{};
        u->Amiga2Date(u.iface, c.seconds, &cd);
        EXPECT_EQ(cd.year, c.year) << c.seconds;
        EXPECT_EQ(cd.month, c.month) << c.seconds;
        EXPECT_EQ(cd.mday, c.mday) << c.seconds;
        EXPECT_EQ(cd.hour, c.hour) << c.seconds;
        EXPECT_EQ(cd.min, c.min) << c.seconds;
        EXPECT_EQ(cd.sec, c.sec) << c.seconds;
        EXPECT_EQ(cd.wday, c.wday) << c.seconds;
        // The record just filled in is converted back. In the row for second 0 CheckDate's answer
        // is the same 0 it uses for a bad date, so that row says nothing about validity.
        EXPECT_EQ(u->Date2Amiga(u.iface, &cd), c.seconds);
        EXPECT_EQ(u->CheckDate(u.iface, &cd), c.seconds);
    }
    // A round trip through every day of several years, at a time of day
    // that changes from day to day.
    for (uint32 day = 0; day < 366 * 30; day++) {
        // The time of day shifts by 3727 seconds each day and wraps within the day: day 24 gives
        // 89448 - 86400 = 3048. The sum therefore stays on the intended day.
        const uint32 s = day * 86400u + (day * 3727u) % 86400u;
        ClockData cd{};
        u->Amiga2Date(u.iface, s, &cd);
        ASSERT_EQ(u->Date2Amiga(u.iface, &cd), s) << "day " << day;
        // Day 0, 1 January 1978, was a Sunday, so the remainder is the weekday.
        ASSERT_EQ(cd.wday, day % 7) << "day " << day;
    }
}

TEST_F(UtilityTest, Date2AmigaOfTheFirstOfEachMonth)
{
    // As mktime uses it: a cleared record with day 1, month and year.
    uint32 previous = 0;
    for (uint16 year = 1978; year <= 2040; year++) {
        for (uint16 month = 1; month <= 12; month++) {
            // The weekday stays 0 whatever the real one is, so Date2Amiga must work from the other
            // fields alone.
            ClockData cd{};
            cd.mday = 1;
            cd.month = month;
            cd.year = year;
            const uint32 s = u->Date2Amiga(u.iface, &cd);
            ClockData back{};
            u->Amiga2Date(u.iface, s, &back);
            EXPECT_EQ(back.year, year);
            EXPECT_EQ(back.month, month);
            EXPECT_EQ(back.mday, 1);
            EXPECT_EQ(back.hour, 0);
            // January 1978 converts to 0, the same as the starting value of previous, so the
            // strict comparison begins one month later.
            if (year > 1978 || month > 1) {
                EXPECT_GT(s, previous);
            }
            previous = s;
        }
    }
}

TEST_F(UtilityTest, CheckDateRejectsImpossibleDates)
{
    // The dates are written seconds first: second, minute, hour, day, month, year, weekday. The
    // weekday is left 0 in each row, also where it is wrong for the date, and must not make a date
    // invalid.
    struct Case {
        ClockData date;
        bool valid;
    } cases[] = {
        {{0, 0, 0, 29, 2, 2000, 0}, true},
        {{0, 0, 0, 29, 2, 2001, 0}, false}, // 2001 is no leap year
        {{0, 0, 0, 29, 2, 2100, 0}, false},           // nor is 2100
        {{0, 0, 0, 31, 4, 2020, 0}, false},
        {{0, 0, 0, 0, 1, 2020, 0}, false},
        {{0, 0, 0, 1, 13, 2020, 0}, false},
        {{0, 0, 0, 1, 0, 2020, 0}, false},
        {{0, 0, 24, 1, 1, 2020, 0}, false},
        {{0, 60, 0, 1, 1, 2020, 0}, false},
        {{60, 0, 0, 1, 1, 2020, 0}, false},
        {{59, 59, 23, 31, 12, 1977, 0}, false},  // before 1978
        {{15, 28, 6, 7, 2, 2114, 0}, true},  // the last second of the scale
        {{16, 28, 6, 7, 2, 2114, 0}, false}, // one past it
    };
    for (const Case &c : cases) {
        // 0 means refused, so the valid rows avoid second 0 of 1978, which would convert to the
        // same value. One second past the end of the scale would wrap round to 0 in 32 bits.
        const uint32 s = u->CheckDate(u.iface, &c.date);
        if (c.valid) {
            EXPECT_NE(s, 0u) << c.date.year << '-' << c.date.month << '-' << c.date.mday;
            EXPECT_EQ(s, u->Date2Amiga(u.iface, &c.date));
        } else {
            EXPECT_EQ(s, 0u) << c.date.year << '-' << c.date.month << '-' << c.date.mday;
        }
    }
}

TEST_F(UtilityTest, RandomAdvancesItsState)
{
    uint32 state[2] = {1234567890u, 654321u};
    // Taken before the loop changes state, so that the sequence can be started again from the same
    // point.
    uint32 copy[2] = {state[0], state[1]};
    std::set<uint32> values;
    std::set<uint64> states;
    int bits = 0;
    for (int i = 0; i < 4096; i++) {
        const uint32 before0 = state[0], before1 = state[1];
        const uint32 v = u->Random(u.iface, state);
        EXPECT_FALSE(state[0] == before0 && state[1] == before1) << "state not updated at " << i;
        values.insert(v);
        // Joins both words into one 64-bit value, so a state counts as repeated only if both
        // halves agree.
        states.insert((uint64(state[0]) << 32) | state[1]);
        bits += __builtin_popcount(v);
    }
    // Values may repeat by chance, so a few duplicates are allowed. A repeated state is not: the
    // generator would be running in a cycle from there.
    EXPECT_GT(values.size(), 4090u);
    EXPECT_EQ(states.size(), 4096u);
    // About half the bits are set: 4096 * 16 = 65536, a spread of a few hundred.
    EXPECT_GT(bits, 65536 - 2000);
    EXPECT_LT(bits, 65536 + 2000);

    // The same state gives the same values; a different one others.
    const uint32 first = u->Random(u.iface, copy);
    uint32 again[2] = {1234567890u, 654321u};
    EXPECT_EQ(u->Random(u.iface, again), first);
    // Only the second word differs, and only by one, so this shows that both words affect the
    // value.
    uint32 other[2] = {1234567890u, 654322u};
    EXPECT_NE(u->Random(u.iface, other), first);

    // A cleared state still yields values and leaves the zero state.
    uint32 zero[2] = {0, 0};
    // A generator that only shifted and combined its state would stay at zero for ever from here.
    const uint32 z1 = u->Random(u.iface, zero);
    EXPECT_FALSE(zero[0] == 0 && zero[1] == 0);
    EXPECT_NE(u->Random(u.iface, zero), z1);
}

TEST_F(UtilityTest, RandomIsMethodAtByte260)
{
    // Fetches the function pointer straight from the interface's memory, as a caller with a fixed
    // byte offset would. Inserting or removing a method ahead of it in the structure would move it
    // and break this.
    auto *method = *reinterpret_cast<uint32 (**)(UtilityIFace *, uint32 *)>(
        reinterpret_cast<char *>(u.iface) + 260);
    ASSERT_NE(method, nullptr);
    // Two equal states are needed because each call advances the one it is given.
    uint32 a[2] = {5, 6}, b[2] = {5, 6};
    EXPECT_EQ(method(u.iface, a), u->Random(u.iface, b));
}

TEST_F(UtilityTest, DivisionUniqueIdsAndStrlcpy)
{
    // The result is the quotient: 100 is 14 * 7 with 2 over.
    EXPECT_EQ(u->UDivMod32(u.iface, 100, 7), 14u);
    // The dividend must be taken as unsigned; read as -1 it would give 0.
    EXPECT_EQ(u->UDivMod32(u.iface, 0xFFFFFFFFu, 2), 0x7FFFFFFFu);
    // Division by zero is defined here to give 0.
    EXPECT_EQ(u->UDivMod32(u.iface, 5, 0), 0u);

    std::set<uint32> ids;
    for (int i = 0; i < 100; i++) ids.insert(u->GetUniqueID(u.iface));
    // The set drops duplicates, so its size shows that the 100 numbers differ. 0 must not be among
    // them.
    EXPECT_EQ(ids.size(), 100u);
    EXPECT_EQ(ids.count(0), 0u);

    char buf[6];
    std::memset(buf, 'Z', sizeof buf);
    // Returns the length of the source, not of what was copied, so a result of at least the size
    // tells the caller that the text was cut. Here three characters and the terminator are
    // written, and byte 4 stays as it was.
    EXPECT_EQ(u->Strlcpy(u.iface, buf, "abcdefgh", 4), 8u);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(buf[4], 'Z');
    EXPECT_EQ(u->Strlcpy(u.iface, buf, "xy", sizeof buf), 2u);
    EXPECT_STREQ(buf, "xy");
    buf[0] = 'Q';
    // With a size of 0 nothing is written, not even a terminator, but the length is still
    // returned.
    EXPECT_EQ(u->Strlcpy(u.iface, buf, "xy", 0), 2u);
    EXPECT_EQ(buf[0], 'Q');
}

} // namespace
