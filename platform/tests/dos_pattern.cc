// Patterns: the tokens, ParsePattern's answers, matching with and without
// case, and MatchFirst/MatchNext over directories with breaks.
#include "platform_test.h"

namespace plat::test {
namespace {

// Feeds raw pattern text to the DOS library, which writes a parsed form into a buffer owned by the
// caller, and then matches names against that buffer. The directory tests drive one AnchorPath
// through MatchFirst, then MatchNext until a non-zero code, then MatchEnd, and free it last. They
// do so inside run_in_process, because relative paths, IoErr and break signals belong to a
// process. Their fixture lays out a small tree under T:, and its helper turns a whole scan into a
// list of names plus the code that ended it.
class DosPattern : public Platform {};

struct MatchCase {
    const char *pattern;
    const char *name;
    bool match;
};

TEST_F(DosPattern, TokensMatchAsTheSystemDefinesThem)
{
    // "#" repeats the item after it zero or more times and "?" takes exactly one character, so
    // "#?" accepts the empty name while "?" does not. "#(ab)c" takes "ababc" as ab, ab, c, but
    // fails on "abac" because after one ab the rest, "ac", is neither another ab nor a lone c.
    const MatchCase cases[] = {
        {"#?", "", true},
        {"#?", "anything", true},
        {"#?.c", "main.c", true},
        {"#?.c", "main.h", false},
        {"#?.c", "main.c.bak", false},
        {"?", "a", true},
        {"?", "", false},
        {"?", "ab", false},
        {"a?c", "abc", true},
        {"*", "*", true},        // * is an ordinary character
        {"*", "abc", false},
        {"a*c", "abc", false},
        {"a*c", "a*c", true},
        {"[a-c]x", "bx", true},
        {"[a-c]x", "dx", false},
        {"[~a]x", "bx", true},
        {"[~a]x", "ax", false},
        {"[abc]", "c", true},
        {"(foo|bar).c", "bar.c", true},
        {"(foo|bar).c", "baz.c", false},
        {"(foo|#?z)", "quiz", true},
        {"~(#?.info)", "icon.info", false},
        {"~(#?.info)", "icon", true},
        {"~a", "b", true},
        {"~a", "a", false},
        {"#a", "", true},
        {"#a", "aaa", true},
        {"#a", "aab", false},
        {"#(ab)c", "ababc", true},
        {"#(ab)c", "abac", false},
        {"a%b", "ab", true},
        {"'#?", "#?", true},     // the apostrophe escapes
        {"'#?", "x", false},
        {"a'?", "a?", true},
        {"a'?", "ab", false},
        {"''", "'", true},
        {"ABC", "abc", false},   // MatchPattern is case-sensitive
    };
    for (const MatchCase &c : cases) {
        char buf[128];
        // Zero is accepted as well as one, since plain text such as "ABC" parses to 0 and is still
        // matched through the buffer.
        ASSERT_GE(IDOS()->ParsePattern(IDOS(), c.pattern, buf, sizeof buf), 0) << c.pattern;
        EXPECT_EQ(IDOS()->MatchPattern(IDOS(), buf, c.name) != 0, c.match)
            << c.pattern << " against \"" << c.name << "\"";
    }
}

TEST_F(DosPattern, NoCaseMatchingFoldsLetters)
{
    char buf[64];
    ASSERT_EQ(IDOS()->ParsePatternNoCase(IDOS(), "#?.TXT", buf, sizeof buf), 1);
    EXPECT_TRUE(IDOS()->MatchPatternNoCase(IDOS(), buf, "readme.txt"));
    // The range is in lower case and the name in upper: "B" folds into a-c and matches, "D" folds
    // to a letter past its end.
    ASSERT_EQ(IDOS()->ParsePatternNoCase(IDOS(), "[a-c]ILE", buf, sizeof buf), 1);
    EXPECT_TRUE(IDOS()->MatchPatternNoCase(IDOS(), buf, "Bile"));
    EXPECT_FALSE(IDOS()->MatchPatternNoCase(IDOS(), buf, "Dile"));
    // Parsed by the case-sensitive call on purpose: MatchPatternNoCase must still fold when the
    // buffer came from ParsePattern.
    ASSERT_EQ(IDOS()->ParsePattern(IDOS(), "abc", buf, sizeof buf), 0);
    EXPECT_TRUE(IDOS()->MatchPatternNoCase(IDOS(), buf, "ABC"));
}

TEST_F(DosPattern, ParsePatternTellsWildcardsPlainNamesAndErrors)
{
    struct {
        const char *pattern;
        // 1 when the pattern holds a wildcard, 0 when it is plain text, -1 when it cannot be
        // parsed.
        int32 result;
    } cases[] = {
        {"plain.txt", 0}, {"a*b", 0},   {"'#'?", 0}, {"#?", 1},   {"a?", 1},
        {"[ab]", 1},      {"(a|b)", 1}, {"~x", 1},   {"%", 1},    {"#x", 1},
        {"(a|b", -1},     {"[ab", -1},  {"'", -1},   {"#", -1},   {"~", -1},
    };
    for (auto &c : cases) {
        char buf[64];
        EXPECT_EQ(IDOS()->ParsePattern(IDOS(), c.pattern, buf, sizeof buf), c.result) << c.pattern;
    }
    char tiny[4];
    // The pattern is valid but has seven characters, so it cannot be kept in four bytes; the
    // answer is the same -1 as for a syntax error.
    EXPECT_EQ(IDOS()->ParsePattern(IDOS(), "#?.long", tiny, sizeof tiny), -1);
}

class DosMatch : public Platform {
  protected:
    void SetUp() override
    {
        Platform::SetUp();
        for (const char *f : {"a.c", "b.c", "c.h", "sub/d.c", "sub/e.h", "other/f.c"})
            write_file(root() + "/T/match/" + f, "x");
    }
    // Runs a complete scan and returns the full names in the order they came. The code that
    // stopped it goes to end when that is given. The mask of 0 means that no break signal ends the
    // scan.
    std::vector<std::string> all(const char *pattern, int32 *end = nullptr)
    {
        std::vector<std::string> out;
        AnchorPath *a = static_cast<AnchorPath *>(
            IDOS()->AllocDosObjectTags(IDOS(), DOS_ANCHORPATH, ADO_Strlen, 2048, ADO_Mask, 0, TAG_DONE));
        int32 r = IDOS()->MatchFirst(IDOS(), pattern, a);
        while (r == 0) {
            out.push_back(a->full_name);
            // A missing info block is written into the name, so the caller's comparison of lists
            // fails and shows which entry lacked it.
            if (!a->info) out.back() += " (no info)";
            r = IDOS()->MatchNext(IDOS(), a);
        }
        if (end) *end = r;
        // The match has to be ended while the anchor still exists, so this precedes FreeDosObject.
        IDOS()->MatchEnd(IDOS(), a);
        IDOS()->FreeDosObject(IDOS(), DOS_ANCHORPATH, a);
        return out;
    }
};

TEST_F(DosMatch, MatchFirstAndNextGiveFullNames)
{
    int32 rc = run_in_process([&]() -> int32 {
        int32 end = 0;
        // Comparing vectors checks the order too.
        EXPECT_EQ(all("T:match/#?.c", &end), (std::vector<std::string>{"T:match/a.c", "T:match/b.c"}));
        EXPECT_EQ(end, ERROR_NO_MORE_ENTRIES);
        EXPECT_EQ(all("T:match/#?/#?.c"),
                  (std::vector<std::string>{"T:match/other/f.c", "T:match/sub/d.c"}));
        // The directory part comes back as the caller typed it.
        EXPECT_EQ(all("t:MATCH/(a|c).#?"), (std::vector<std::string>{"t:MATCH/a.c", "t:MATCH/c.h"}));
        EXPECT_EQ(all("T:match/sub/~(#?.h)"), (std::vector<std::string>{"T:match/sub/d.c"}));
        // Relative to the current directory.
        EXPECT_EQ(all("T/match/#?.h"), (std::vector<std::string>{"T/match/c.h"}));
        // A plain name: itself when it exists.
        EXPECT_EQ(all("T:match/a.c", &end), (std::vector<std::string>{"T:match/a.c"}));
        EXPECT_EQ(end, ERROR_NO_MORE_ENTRIES);
        EXPECT_TRUE(all("T:match/zz.c", &end).empty());
        // A plain name that is absent is an error of its own, whereas a wildcard that finds
        // nothing just runs out of entries.
        EXPECT_EQ(end, ERROR_OBJECT_NOT_FOUND);
        EXPECT_TRUE(all("T:match/#?.zz", &end).empty());
        EXPECT_EQ(end, ERROR_NO_MORE_ENTRIES);
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

TEST_F(DosMatch, TheBreakMaskStopsTheMatchAndIsConsumed)
{
    int32 rc = run_in_process([&]() -> int32 {
        AnchorPath *a = static_cast<AnchorPath *>(IDOS()->AllocDosObjectTags(
            IDOS(), DOS_ANCHORPATH, ADO_Strlen, 2048, ADO_Mask, SIGBREAKF_CTRL_C, TAG_DONE));
        // EXPECT with a return is used because a fatal ASSERT returns no value and cannot stand in
        // a lambda that yields int32.
        EXPECT_NE(a, nullptr);
        if (!a) return 1;
        EXPECT_EQ(a->strlen, 2048u);
        EXPECT_EQ(IDOS()->MatchFirst(IDOS(), "T:match/#?", a), 0);
        // The task signals itself between the two calls, so the break is already pending when
        // MatchNext looks.
        IExec()->Signal(IExec(), IExec()->FindTask(IExec(), nullptr), SIGBREAKF_CTRL_C);
        EXPECT_EQ(IDOS()->MatchNext(IDOS(), a), ERROR_BREAK);
        EXPECT_EQ(IDOS()->IoErr(IDOS()), ERROR_BREAK);
        EXPECT_EQ(IExec()->SetSignal(IExec(), 0, 0) & SIGBREAKF_CTRL_C, 0u); // consumed
        IDOS()->MatchEnd(IDOS(), a);
        // Sets the break by hand before the scan begins, to show that MatchFirst checks the mask
        // as well.
        IExec()->SetSignal(IExec(), SIGBREAKF_CTRL_C, SIGBREAKF_CTRL_C);
        EXPECT_EQ(IDOS()->MatchFirst(IDOS(), "T:match/#?", a), ERROR_BREAK);
        // Without the break the match runs again from the start.
        EXPECT_EQ(IDOS()->MatchFirst(IDOS(), "T:match/#?", a), 0);
        EXPECT_STREQ(a->full_name, "T:match/a.c");
        IDOS()->MatchEnd(IDOS(), a);
        IDOS()->FreeDosObject(IDOS(), DOS_ANCHORPATH, a);

        // A full name longer than the anchor's buffer.
        a = static_cast<AnchorPath *>(
            IDOS()->AllocDosObjectTags(IDOS(), DOS_ANCHORPATH, ADO_Strlen, 8, TAG_DONE));
        // "T:match/a.c" takes 11 characters and the anchor was made for 8.
        EXPECT_EQ(IDOS()->MatchFirst(IDOS(), "T:match/#?.c", a), ERROR_BUFFER_OVERFLOW);
        IDOS()->MatchEnd(IDOS(), a);
        IDOS()->FreeDosObject(IDOS(), DOS_ANCHORPATH, a);
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

} // namespace
} // namespace plat::test
