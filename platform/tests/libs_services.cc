// The libraries every program's start opens: bsdsocket, usergroup,
// timezone, intuition and version.
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "include/os/bsdsocket.h"
#include "include/os/intuition.h"
#include "include/os/timezone.h"
#include "include/os/usergroup.h"
#include "libs_fixture.h"

namespace {

using libs_test::exec;
using libs_test::LibsTest;
using libs_test::Opened;

// Tag data is 32 bits wide, so an address passed in a tag must fit in 32 bits.
uint32 word(const void *p)
{
    return static_cast<uint32>(reinterpret_cast<uintptr>(p));
}

// --- bsdsocket.library

class SocketTest : public LibsTest {
protected:
    Opened<SocketIFace> s{"bsdsocket.library", 3};
    void SetUp() override { ASSERT_NE(s.iface, nullptr); }

    // Reads one setting back. The tag hands over the address of `value` for the library to write
    // to; the odd starting value shows up if nothing was written, and a result of 0 means that no
    // tag failed.
    uint32 get(uint32 code)
    {
        uint32 value = 0xDEADBEEF;
        EXPECT_EQ(s->SocketBaseTags(s.iface, SBTM_GETVAL(code), word(&value), TAG_DONE), 0u);
        return value;
    }
};

TEST_F(SocketTest, VersionIsFour)
{
    // The fixture asks for version 3 as a minimum, so this is the check for the version actually
    // opened.
    EXPECT_EQ(s.base->version, 4);
}

TEST_F(SocketTest, ProgramSetUpTagsAreAcceptedAndReadBack)
{
    int32 errno_word = 0, h_errno_word = 0;
    const char *name = "test-program";
    // The tags a program's start gives, in its order.
    const TagItem setup[] = {{0x80000031u, word(&errno_word)},
                             {0x80000003u, SIGBREAKF_CTRL_C},
                             {0x80000017u, word(name)},
                             {0x80000033u, word(&h_errno_word)},
                             {TAG_DONE, 0}};
    // The tags are given as plain numbers and read back through the named codes, so a macro that
    // disagrees with these numbers fails here.
    EXPECT_EQ(s->SocketBaseTagList(s.iface, setup), 0u);
    EXPECT_EQ(get(SBTC_ERRNOLONGPTR), word(&errno_word));
    EXPECT_EQ(get(SBTC_HERRNOLONGPTR), word(&h_errno_word));
    EXPECT_EQ(get(SBTC_BREAKMASK), SIGBREAKF_CTRL_C);
    EXPECT_EQ(get(SBTC_LOGTAGPTR), word(name));

    EXPECT_EQ(s->SocketBaseTags(s.iface, 0x80000067u, 1u, TAG_DONE), 0u);
    EXPECT_EQ(get(SBTC_CAN_SHARE_LIBRARY_BASES), 1u);

    Hook hook{};
    EXPECT_EQ(s->SocketBaseTags(s.iface, 0x80000089u, word(&hook), TAG_DONE), 0u);
    // The hook is stored and read back by address; its entry is left empty, as nothing here is
    // meant to call it.
    EXPECT_EQ(get(SBTC_ERROR_HOOK), word(&hook));

    // At close: no break signal any more.
    EXPECT_EQ(s->SocketBaseTags(s.iface, 0x80000003u, 0u, TAG_DONE), 0u);
    EXPECT_EQ(get(SBTC_BREAKMASK), 0u);
}

TEST_F(SocketTest, FailingTagIsReportedByItsPosition)
{
    int32 errno_word = 0;
    // Code 99 is unknown: the second tag fails.
    EXPECT_EQ(s->SocketBaseTags(s.iface, SBTM_SETVAL(SBTC_ERRNOLONGPTR), word(&errno_word),
                                SBTM_SETVAL(99), 1u, TAG_DONE),
              2u);
    // Tags before the failing one took effect.
    EXPECT_EQ(get(SBTC_ERRNOLONGPTR), word(&errno_word));
    // Base sharing takes only 0 or 1; control tags are not counted.
    const TagItem tags[] = {{TAG_IGNORE, 0},
                            {SBTM_SETVAL(SBTC_BREAKMASK), 0x1000},
                            {SBTM_SETVAL(SBTC_CAN_SHARE_LIBRARY_BASES), 2},
                            {TAG_DONE, 0}};
    // TAG_IGNORE is not counted, the break mask is tag 1, and the refused value 2 is in tag 2.
    EXPECT_EQ(s->SocketBaseTagList(s.iface, tags), 2u);
    // A tag below TAG_USER is no socket tag.
    EXPECT_EQ(s->SocketBaseTags(s.iface, 0x00000031u, 0u, TAG_DONE), 1u);
    // Reading into nowhere fails.
    EXPECT_EQ(s->SocketBaseTags(s.iface, SBTM_GETVAL(SBTC_BREAKMASK), 0u, TAG_DONE), 1u);
    // An empty list has no failing tag, so it gives 0 like a full success.
    EXPECT_EQ(s->SocketBaseTags(s.iface, TAG_DONE), 0u);
}

TEST_F(SocketTest, SettingsBelongToTheirTask)
{
    int32 mine = 0;
    EXPECT_EQ(s->SocketBaseTags(s.iface, SBTM_SETVAL(SBTC_ERRNOLONGPTR), word(&mine),
                                SBTM_SETVAL(SBTC_BREAKMASK), 0x2000u, TAG_DONE),
              0u);
    // Both start at 1, which is neither of the expected answers, so a read that wrote nothing
    // would show.
    uint32 theirs_errno = 1, theirs_mask = 1;
    int32 theirs = 0;
    std::thread other([&] {
        SocketIFace *iface = s.iface;
        iface->SocketBaseTags(iface, SBTM_GETVAL(SBTC_ERRNOLONGPTR), word(&theirs_errno),
                              SBTM_GETVAL(SBTC_BREAKMASK), word(&theirs_mask), TAG_DONE);
        // Registers a pointer on the second thread, to show below that it does not replace the
        // first thread's.
        iface->SocketBaseTags(iface, SBTM_SETVAL(SBTC_ERRNOLONGPTR), word(&theirs), TAG_DONE);
    });
    // The join comes before the checks: until then the other thread may still be writing to these
    // locals.
    other.join();
    EXPECT_EQ(theirs_errno, 0u);               // nothing registered on that task
    EXPECT_EQ(theirs_mask, SIGBREAKF_CTRL_C);  // the default break mask
    EXPECT_EQ(get(SBTC_ERRNOLONGPTR), word(&mine));
    EXPECT_EQ(get(SBTC_BREAKMASK), 0x2000u);
}

// --- usergroup.library

TEST_F(LibsTest, UserGroupContextIdsAndUmask)
{
    // Version 0 accepts whatever version is there.
    Opened<UserGroupIFace> ug("usergroup.library", 0);
    ASSERT_NE(ug.iface, nullptr);
    int32 errno_word = 0;
    EXPECT_EQ(ug->ug_SetupContextTags(ug.iface, "test-program", UGT_ERRNOLPTR, word(&errno_word),
                                      TAG_DONE),
              0);
    const TagItem tags[] = {{UGT_ERRNOLPTR, word(&errno_word)}, {TAG_DONE, 0}};
    // The same set-up as above through the array form; repeating it on one task must succeed too.
    EXPECT_EQ(ug->ug_SetupContextTagList(ug.iface, "test-program", tags), 0);

    // The ids are those of the host process; the leading :: picks the host's own functions.
    EXPECT_EQ(ug->getuid(ug.iface), static_cast<uint32>(::getuid()));
    EXPECT_EQ(ug->geteuid(ug.iface), static_cast<uint32>(::geteuid()));
    EXPECT_EQ(ug->getgid(ug.iface), static_cast<uint32>(::getgid()));
    EXPECT_EQ(ug->getegid(ug.iface), static_cast<uint32>(::getegid()));

    // The starting mask. Each umask call below returns the mask it replaces, so the values chain:
    // 022, then 0777, then 027.
    EXPECT_EQ(ug->getumask(ug.iface), 022u);
    EXPECT_EQ(ug->umask(ug.iface, 01777), 022u); // only the permission bits are kept
    EXPECT_EQ(ug->getumask(ug.iface), 0777u);
    EXPECT_EQ(ug->umask(ug.iface, 027), 0777u);
    EXPECT_EQ(ug->getumask(ug.iface), 027u);

    uint32 other_mask = 0;
    // Started after this thread has set 027, so reading 022 shows that the new thread begins with
    // the default and inherits nothing.
    std::thread other([&] { other_mask = ug->getumask(ug.iface); });
    other.join();
    EXPECT_EQ(other_mask, 022u); // another task keeps its own mask
}

// --- timezone.library

class TimezoneTest : public LibsTest {
protected:
    Opened<TimezoneIFace> tz{"timezone.library", 52};
    plat::TimeZone saved;
    void SetUp() override
    {
        ASSERT_NE(tz.iface, nullptr);
        // Unlike LocaleTest, the zone is saved but not reset, so a test that needs a certain zone
        // has to set it.
        saved = plat::time_zone();
    }
    void TearDown() override { plat::set_time_zone(saved); }

    struct Answer {
        // One byte more than the library is expected to fill, so the last byte shows an overrun.
        char std_name[8];
        char dst_name[8];
        int32 offset;
        uint8 daylight;
        uint32 answered;
    };
    // Asks for four attributes in one call, after filling every output with a value that the tests
    // do not expect back, so an output left unwritten is noticed.
    Answer query()
    {
        Answer a;
        std::memset(a.std_name, '#', sizeof a.std_name);
        std::memset(a.dst_name, '#', sizeof a.dst_name);
        a.offset = 12345;
        a.daylight = 255;
        // The return value counts the tags that were answered.
        a.answered = tz->GetTimezoneAttrs(tz.iface, nullptr, TZA_TimezoneSTD, word(a.std_name),
                                          TZA_TimezoneDST, word(a.dst_name), TZA_UTCOffset,
                                          word(&a.offset), TZA_DaylightSaving, word(&a.daylight),
                                          TAG_DONE);
        return a;
    }
};

TEST_F(TimezoneTest, DefaultIsUtc)
{
    plat::set_time_zone(plat::TimeZone{});
    const Answer a = query();
    EXPECT_EQ(a.answered, 4u);
    EXPECT_STREQ(a.std_name, "UTC");
    EXPECT_STREQ(a.dst_name, "");
    EXPECT_EQ(a.offset, 0);
    EXPECT_EQ(a.daylight, 0);
}

TEST_F(TimezoneTest, ConfiguredZoneWithLongNamesCut)
{
    plat::TimeZone zone;
    zone.offset_minutes = -60; // one hour east of UTC
    zone.std_name = "CETLONGNAME";
    zone.dst_name = "CEST";
    zone.daylight = true;
    plat::set_time_zone(zone);
    const Answer a = query();
    EXPECT_EQ(a.answered, 4u);
    EXPECT_STREQ(a.std_name, "CETLON"); // six characters and a NUL
    EXPECT_EQ(a.std_name[7], '#');      // the 7-byte buffer is not overrun
    EXPECT_STREQ(a.dst_name, "CEST");
    EXPECT_EQ(a.offset, -60);
    EXPECT_EQ(a.daylight, 1);
}

TEST_F(TimezoneTest, ZoneSettingsInThePosixForm)
{
    plat::TimeZone z;
    ASSERT_TRUE(plat::parse_zone("CET-1CEST,M3.5.0,M10.5.0/3", z));
    EXPECT_EQ(z.std_name, "CET");
    EXPECT_EQ(z.dst_name, "CEST");
    // In the POSIX form a positive offset lies west, so "-1" is one hour east: -60.
    EXPECT_EQ(z.offset_minutes, -60);
    // No offset is given for CEST, so it is one hour ahead of CET: -60 - 60 = -120.
    EXPECT_EQ(z.dst_offset_minutes, -120);
    EXPECT_TRUE(z.has_rule);
    ASSERT_TRUE(plat::parse_zone("NST3:30NDT,M3.2.0/0:01,M11.1.0/0:01", z));
    // 3:30 west is 3 * 60 + 30 = 210.
    EXPECT_EQ(z.offset_minutes, 210);
    ASSERT_TRUE(plat::parse_zone("UTC0", z));
    // `z` still held a rule from the parse before, which this one must clear.
    EXPECT_FALSE(z.has_rule);
    // In order: empty text, no offset, a daylight name without rules, month 13, a single rule, day
    // J0 where counting starts at J1, a trailing blank and a trailing comma.
    for (const char *bad : {"", "CET", "CET-1CEST", "CET-1CEST,M13.5.0,M10.5.0", "CET-1CEST,M3.5.0",
                            "CET-1CEST,J0,J300", "CET-1 ", "CET-1CEST,M3.5.0,M10.5.0,"})
        EXPECT_FALSE(plat::parse_zone(bad, z)) << bad;
}

TEST_F(TimezoneTest, DaylightByTheRule)
{
    plat::TimeZone cet, south, julian;
    ASSERT_TRUE(plat::parse_zone("CET-1CEST,M3.5.0,M10.5.0/3", cet));
    // Daylight time starts in October and ends in April, so its span runs across the new year.
    ASSERT_TRUE(plat::parse_zone("AEST-10AEDT,M10.1.0,M4.1.0/3", south));
    // J days leave out 29 February, so J60 is 1 March in leap years as well.
    ASSERT_TRUE(plat::parse_zone("XST3XDT,J60/2,J300/2", julian));
    struct Case {
        const plat::TimeZone *zone;
        // The cet and julian times are pairs one second apart around a change. For julian, 02:00
        // local is 05:00 UTC, as XST lies three hours west.
        int64_t utc;
        bool daylight;
    } cases[] = {
        {&cet, 1743296399, false}, // 2025-03-30 00:59:59 UTC
        {&cet, 1743296400, true},  // 01:00 UTC: 02:00 CET becomes 03:00 CEST
        {&cet, 1761440399, true},  // 2025-10-26 00:59:59 UTC
        {&cet, 1761440400, false},
        {&south, 1735732800, true},  // January: summer in the south
        {&south, 1751371200, false}, // July
        {&julian, 1740805199, false}, // 2025-03-01 01:59:59 local (J60 is 1 March)
        {&julian, 1740805200, true},
    };
    for (const Case &c : cases) EXPECT_EQ(plat::daylight_at(*c.zone, c.utc), c.daylight) << c.utc;
}

TEST_F(TimezoneTest, UnknownTagsAreNotAnswered)
{
    int32 offset = 7;
    // Two tags are given and one is known, so the count is 1. The unknown tag comes first, to show
    // that it does not stop the ones after it.
    EXPECT_EQ(tz->GetTimezoneAttrs(tz.iface, nullptr, TAG_USER + 77, word(&offset), TZA_UTCOffset,
                                   word(&offset), TAG_DONE),
              1u);
    EXPECT_EQ(offset, plat::time_zone().offset_minutes);
}

// --- intuition.library

// Runs f with the host's standard error going into a file; returns what f wrote.
template <class F>
std::string capture_stderr(F &&f)
{
    std::FILE *tmp = std::tmpfile();
    // Returns without running f; the marker holds none of the texts that the callers look for.
    if (!tmp) return "<no temporary file>";
    // Writes out anything buffered earlier, which would otherwise land in the file.
    std::fflush(stderr);
    // Keeps the real standard error open under another number, so that it can be put back.
    const int saved = ::dup(2);
    ::dup2(::fileno(tmp), 2);
    f();
    // Must come before descriptor 2 is restored, or text still buffered would miss the file.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::string text;
    // Descriptor 2 shared its file position with `tmp`, so after f's output it stands at the end.
    std::rewind(tmp);
    // An int, so that EOF stays distinct from a byte of value 255.
    for (int c; (c = std::fgetc(tmp)) != EOF;) text += static_cast<char>(c);
    std::fclose(tmp);
    return text;
}

TEST_F(LibsTest, RequestersAreWrittenToStandardErrorAndReturnAtOnce)
{
    Opened<IntuitionIFace> in("intuition.library", 37);
    ASSERT_NE(in.iface, nullptr);
    EasyStruct es{};
    es.struct_size = sizeof(EasyStruct);
    es.title = "hello";
    es.text_format = "The program could not start.";
    es.gadget_format = "Sorry";
    // Starts at -1, so the 0 checked below has to come from the call.
    int32 result = -1;
    std::string text = capture_stderr(
        [&] { result = in->EasyRequestArgs(in.iface, nullptr, &es, nullptr, nullptr); });
    EXPECT_EQ(result, 0);
    // The checks look for pieces of text and leave the layout around them open.
    EXPECT_NE(text.find("hello"), std::string::npos) << text;
    EXPECT_NE(text.find("The program could not start."), std::string::npos) << text;
    EXPECT_NE(text.find("Sorry"), std::string::npos) << text;

    EasyStruct assert_es{};
    assert_es.struct_size = sizeof(EasyStruct);
    assert_es.title = "prog";
    assert_es.text_format = "Assertion of condition\n\"%s\"\nfailed in file \"%s\", line %ld.";
    assert_es.gadget_format = "Sorry";
    text = capture_stderr([&] {
        // The variable arguments fill the format in order: the condition, the file, then 42L for
        // %ld.
        result = in->EasyRequest(in.iface, nullptr, &assert_es, nullptr, "x > 0", "main.c", 42L);
    });
    EXPECT_EQ(result, 0);
    EXPECT_NE(text.find("Assertion of condition\n\"x > 0\"\nfailed in file \"main.c\", line 42."),
              std::string::npos)
        << text;

    // Arguments by array; the gadget labels take the ones after the text's.
    EasyStruct two{};
    two.struct_size = sizeof(EasyStruct);
    two.title = "t";
    two.text_format = "%ld files";
    two.gadget_format = "%s|Cancel";
    // One 32-bit word per argument: the text's %ld takes 3, then the gadget's %s takes the address
    // of "Delete".
    uint32 args[] = {3, word("Delete")};
    text = capture_stderr([&] { result = in->EasyRequestArgs(in.iface, nullptr, &two, nullptr, args); });
    EXPECT_EQ(result, 0);
    EXPECT_NE(text.find("3 files"), std::string::npos) << text;
    EXPECT_NE(text.find("Delete"), std::string::npos) << text;
    EXPECT_NE(text.find("Cancel"), std::string::npos) << text;
    EXPECT_EQ(text.find('|'), std::string::npos) << text; // labels shown apart
}

// --- version.library

TEST_F(LibsTest, VersionLibraryTellsItsVersion)
{
    Library *v = exec()->OpenLibrary(exec(), "version.library", 0);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->version, 53);
    Interface *main = exec()->GetInterface(exec(), v, "main", 1, nullptr);
    // Not fatal, so that the library is still closed when there is no interface.
    EXPECT_NE(main, nullptr);
    // Dropped before the library is closed, in the order that Opened keeps.
    if (main) exec()->DropInterface(exec(), main);
    exec()->CloseLibrary(exec(), v);
}

} // namespace
