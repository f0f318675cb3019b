/* Character-set conversion: every code of every charset decoded, and every
 * BMP code point encoded, against the reference digests (gen_iconv_ref.py);
 * round trips of random texts through UTF-8; the errors with their exact
 * counts; the stateful sources; names and descriptors. */
#include <errno.h>
#include <iconv.h>
#include <stdlib.h>
#include <string.h>

#include "kelto_test.h"

/* The type has to stand before the include, because the tables decode_refs and encode_refs consist
   of it. name is the charset handed to iconv_open and digest is the hash the walk has to end on;
   encode_every_code_point uses no other field. */
struct iconv_ref {
    const char *name;
    /* Selects the walk in decode_every_code. A kind that matches no branch there hashes nothing,
       so its digest stays at the start value 0x811C9DC5. */
    const char *kind;
    unsigned int digest;
};
#include "iconv_ref.h"

/* Running state of a 32-bit FNV-1a hash. Whoever declares one must start it at 0x811C9DC5, the
   standard offset basis, or no digest will match. */
struct fnv {
    unsigned int h;
};
/* The xor comes before the multiplication, which makes this FNV-1a and not FNV-1; unsigned
   overflow supplies the reduction modulo 2^32. A single zero byte hashed from the start value
   gives 0x050C5D1F. */
static void fnv_byte(struct fnv *d, unsigned char b) { d->h = (d->h ^ b) * 0x01000193u; }
static void fnv_word(struct fnv *d, unsigned int v)
{
    /* High byte first whatever the host's byte order, so that the digests agree between machines:
       the value 84 is hashed as 00 00 00 54. */
    for (int i = 3; i >= 0; i--) fnv_byte(d, (unsigned char)(v >> (8 * i)));
}

/* One conversion of the whole input: output, errno, bytes consumed and the
   result go into the digest. */
static void convert_into(struct fnv *d, iconv_t cd, const unsigned char *in, size_t n)
{
    /* Inputs here are at most five bytes long, so 64 bytes leave ample room and E2BIG does not get
       into a digest. */
    unsigned char out[64];
    char *ip = (char *)in, *op = (char *)out;
    size_t il = n, ol = sizeof out;
    errno = 0;
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    /* errno is taken only after a failure, since a successful call need not leave it alone. Its
       number is hashed as it is, so the reference digests presuppose the same errno values. */
    int err = r == (size_t)-1 ? errno : 0;
    for (unsigned char *p = out; p < (unsigned char *)op; p++) fnv_byte(d, *p);
    fnv_word(d, (unsigned)err);
    /* The bytes consumed tell a pair refused at its first byte (0) from one whose first byte
       converted alone and whose second was refused (1). */
    fnv_word(d, (unsigned)(n - il));
    /* Failure is hashed as 0xFFFFFFFF explicitly, so the width of size_t does not matter. */
    fnv_word(d, r == (size_t)-1 ? 0xFFFFFFFFu : (unsigned)r);
}

/* Both ranges are inclusive, and the order, second byte fastest, is part of the digest. All pairs
   go through the one descriptor, so this suits only charsets without a shift state. */
static void pairs_into(struct fnv *d, iconv_t cd, int l0, int l1, int t0, int t1)
{
    for (int a = l0; a <= l1; a++)
        for (int b = t0; b <= t1; b++) {
            unsigned char in[2] = {(unsigned char)a, (unsigned char)b};
            convert_into(d, cd, in, 2);
        }
}

/* Turns a linear index into a four-byte GB18030 code, a mixed-radix number whose digits have 10,
   126, 10 and 126 values from last byte to first. For 189000 the last byte is 30 (18900 remain),
   the third 81 (150 remain), the second 30 and the first 0x81 + 15 = 90: the code 90 30 81 30. */
static void gb4_into(struct fnv *d, iconv_t cd, unsigned long lin)
{
    unsigned char in[4];
    in[3] = 0x30 + lin % 10, lin /= 10;
    in[2] = 0x81 + lin % 126, lin /= 126;
    in[1] = 0x30 + lin % 10;
    /* No remainder is taken for the top digit, so the caller bounds it. The largest index used
       below stays under 1240576, which gives at most 0x81 + 98 = 0xE3. */
    in[0] = 0x81 + lin / 10;
    convert_into(d, cd, in, 4);
}

KT_TEST(decode_every_code)
{
    KT_FOR_CASES(i, decode_refs) {
        const struct iconv_ref *r = &decode_refs[i];
        /* UTF-32BE writes four bytes for each character and no byte order mark, so the hashed
           output shows the code points directly. */
        iconv_t cd = iconv_open("UTF-32BE", r->name);
        KT_CHECK(cd != (iconv_t)-1);
        /* KT_CHECK does not leave the function, so a charset that fails to open is skipped by hand
           and the remaining rows still run. */
        if (cd == (iconv_t)-1) continue;
        struct fnv d = {0x811C9DC5u};
        if (strcmp(r->kind, "byte") == 0) {
            /* Bytes the charset leaves undefined are fed as well; their error and zero count
               become part of the digest, so wrongly accepting one changes it. */
            for (int b = 0; b < 256; b++) {
                unsigned char in = (unsigned char)b;
                convert_into(&d, cd, &in, 1);
            }
        } else if (strcmp(r->kind, "sjis") == 0) {
            pairs_into(&d, cd, 0x80, 0xFF, 0x40, 0xFF);
        } else if (strcmp(r->kind, "eucjp") == 0) {
            /* The row of lead byte 0x8E is hashed before those of 0xA1 to 0xFE. The reference
               depends on this order as much as on the codes. */
            pairs_into(&d, cd, 0x8E, 0x8E, 0x80, 0xFF);
            pairs_into(&d, cd, 0xA1, 0xFE, 0x80, 0xFF);
        } else if (strcmp(r->kind, "gb2") == 0) {
            pairs_into(&d, cd, 0x81, 0xFE, 0x40, 0xFF);
        } else if (strcmp(r->kind, "gb4") == 0) {
            /* Index 39419 is the code 84 31 A4 39; the 20 added indices carry the walk on to 84 31
               A6 39. */
            for (unsigned long lin = 0; lin < 39420 + 20; lin++) gb4_into(&d, cd, lin);
            /* Index 189000 is U+10000 (see the GB18030 row in conversions). From there every
               4099th index is tried, 257 calls in all; the last lies 1049344 above the start,
               beyond the 0x100000 supplementary code points, so a refusal is sampled too. */
            for (unsigned long lin = 189000; lin < 189000 + 0x100000 + 3000; lin += 4099)
                gb4_into(&d, cd, lin);
        } else if (strcmp(r->kind, "big5") == 0) {
            pairs_into(&d, cd, 0x87, 0xFE, 0x40, 0xFF);
        } else if (strcmp(r->kind, "euckr") == 0) {
            pairs_into(&d, cd, 0x81, 0xFE, 0x41, 0xFF);
        } else if (strcmp(r->kind, "jis") == 0) {
            for (int a = 0x21; a <= 0x7E; a++)
                for (int b = 0x21; b <= 0x7E; b++) {
                    /* The escape ESC $ B selects the two-byte set, then comes the code. The count
                       of consumed bytes in the digest therefore includes the three escape bytes. */
                    unsigned char in[5] = {0x1B, '$', 'B', (unsigned char)a, (unsigned char)b};
                    /* ISO-2022-JP keeps its shift state in the descriptor:
                       a fresh one for every code. */
                    iconv_t c2 = iconv_open("UTF-32BE", "ISO-2022-JP");
                    convert_into(&d, c2, in, 5);
                    iconv_close(c2);
                }
        }
        /* The notes are given only for a row that differs and before the check, because two hash
           values alone do not tell which charset and walk failed. */
        if (d.h != r->digest) {
            kt_note(r->name);
            kt_note(r->kind);
        }
        KT_EQ_HEX(d.h, r->digest);
        iconv_close(cd);
    }
}

KT_TEST(encode_every_code_point)
{
    KT_FOR_CASES(i, encode_refs) {
        const struct iconv_ref *r = &encode_refs[i];
        iconv_t cd = iconv_open(r->name, "UTF-32BE");
        KT_CHECK(cd != (iconv_t)-1);
        if (cd == (iconv_t)-1) continue;
        struct fnv d = {0x811C9DC5u};
        static const unsigned int beyond[] = {0x10000, 0x1F600, 0x10FFFF};
        /* The last three turns take their code point from beyond: 0x10001, for example, stands for
           U+1F600. Without the surrogates that makes 63491 conversions per charset. */
        for (unsigned int c = 0; c < 0x10000 + 3; c++) {
            unsigned int cp = c < 0x10000 ? c : beyond[c - 0x10000];
            /* Surrogates are not characters and UTF-32 input must not contain them;
               errors_and_counts checks that they are refused. */
            if (cp >= 0xD800 && cp <= 0xDFFF) continue;
            unsigned char in[4] = {(unsigned char)(cp >> 24), (unsigned char)(cp >> 16),
                                   (unsigned char)(cp >> 8), (unsigned char)cp};
            convert_into(&d, cd, in, 4);
        }
        if (d.h != r->digest) kt_note(r->name);
        KT_EQ_HEX(d.h, r->digest);
        iconv_close(cd);
    }
}

/* Converts n bytes and expects the output, errno and what is left. */
static void expect(const char *to, const char *from, const char *in, size_t n, size_t room,
                   const char *want, size_t want_n, long result, int err, size_t in_left)
{
    iconv_t cd = iconv_open(to, from);
    KT_CHECK(cd != (iconv_t)-1);
    if (cd == (iconv_t)-1) return;
    char out[64];
    /* The fill marks untouched bytes, so that a write past the expected end shows. out[want_n] is
       read below, so want_n has to stay under 64. */
    memset(out, 0x55, sizeof out);
    char *ip = (char *)in, *op = out;
    size_t il = n, ol = room;
    /* Success rows expect errno 0, so a successful conversion must leave it untouched, which is
       stricter than C demands. */
    errno = 0;
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    KT_EQ_INT((long)r, result);
    KT_EQ_INT(errno, err);
    KT_EQ_INT(il, in_left);
    KT_EQ_PTR(ip, in + (n - in_left));
    KT_EQ_INT(op - out, want_n);
    KT_EQ_INT(ol, room - want_n);
    KT_EQ_MEM(out, want, want_n);
    KT_EQ_INT((unsigned char)out[want_n], 0x55); /* nothing past the output */
    iconv_close(cd);
    /* Only a conversion that took all its input has an exact output size to try again with. */
    if (result < 0 || in_left != 0) return;
    /* A conversion that succeeded, again with exactly the room it needs
       (success, nothing left) and with one byte less (E2BIG, and nothing
       lost: the rest converts to the rest of the output). */
    for (size_t less = 0; less <= 1 && less <= want_n; less++) {
        /* A new descriptor for each pass: a byte order or shift state learnt in the previous run
           would otherwise change the result. */
        cd = iconv_open(to, from);
        if (cd == (iconv_t)-1) return;
        memset(out, 0x55, sizeof out);
        ip = (char *)in;
        op = out;
        il = n;
        /* The loop condition keeps less at or below want_n, so an empty expected output does not
           wrap around to a huge room. */
        ol = want_n - less;
        errno = 0;
        r = iconv(cd, &ip, &il, &op, &ol);
        if (less == 0) {
            KT_EQ_INT((long)r, result);
            KT_EQ_INT(il, 0);
            KT_EQ_INT(ol, 0);
        } else {
            KT_EQ_INT((long)r, -1);
            KT_EQ_INT(errno, E2BIG);
            KT_CHECK(il > 0);
            KT_CHECK((size_t)(op - out) <= want_n - 1);
            /* This is the first byte beyond the room that was given, so it must still hold the
               fill. */
            KT_EQ_INT((unsigned char)out[want_n - 1], 0x55);
            /* The second call carries on from where the first stopped. In the GB18030 row, room 5
               takes C2 80 and leaves four input bytes; this call then adds F0 90 80 80, and the
               six bytes must equal the output made in one go. */
            size_t more = sizeof out - (size_t)(op - out);
            r = iconv(cd, &ip, &il, &op, &more);
            /* Only failure is excluded here. Substitutions are counted per call, so the split run
               can report fewer than result. */
            KT_CHECK(r != (size_t)-1);
            KT_EQ_INT(il, 0);
        }
        KT_EQ_INT(op - out, want_n);
        KT_EQ_MEM(out, want, want_n);
        iconv_close(cd);
    }
}

KT_TEST(conversions)
{
    /* To read a row: 2 bytes in, room for 8, the byte E9 out (length 1), no substitution, errno 0,
       no input left. */
    expect("ISO-8859-1", "UTF-8", "\xC3\xA9", 2, 8, "\xE9", 1, 0, 0, 0);
    /* A character the target lacks does not fail: it becomes '*' and the return value counts it. */
    expect("ISO-8859-1", "UTF-8", "\xE2\x82\xAC", 3, 8, "*", 1, 1, 0, 0);
    expect("UTF-8", "UTF-16", "\xFF\xFE\x41\x00", 4, 8, "A", 1, 0, 0, 0);
    /* As a target, UTF-16 is big-endian without a mark. U+1F600 less 0x10000 is 0xF600; its upper
       ten bits 0x3D give D83D, its lower ten 0x200 give DE00. */
    expect("UTF-16", "UTF-8", "\xF0\x9F\x98\x80", 4, 8, "\xD8\x3D\xDE\x00", 4, 0, 0, 0);
    expect("UTF-16LE", "UTF-8", "\xF0\x9F\x98\x80", 4, 8, "\x3D\xD8\x00\xDE", 4, 0, 0, 0);
    /* UCS-2 has no surrogate pairs, so the character is substituted; in the Unicode forms the
       substitute is U+FFFD, not '*'. */
    expect("UCS-2", "UTF-8", "\xF0\x9F\x98\x80", 4, 8, "\xFF\xFD", 2, 1, 0, 0);
    expect("UTF-32BE", "UTF-16BE", "\xD8\x3D\xDE\x00", 4, 8, "\x00\x01\xF6\x00", 4, 0, 0, 0);
    expect("UTF-32BE", "UCS-2BE", "\xD8\x3D\xDE\x00", 4, 8, "", 0, -1, EILSEQ, 4);
    expect("windows-1252", "UTF-8", "\xE2\x82\xAC", 3, 8, "\x80", 1, 0, 0, 0);
    expect("ISO-8859-15", "UTF-8", "\xE2\x82\xAC", 3, 8, "\xA4", 1, 0, 0, 0);
    expect("KOI8-R", "UTF-8", "\xC3\xA9", 2, 8, "*", 1, 1, 0, 0);
    /* One two-byte code yields two characters, U+00CA and U+0304, so its output needs eight bytes
       at once. */
    expect("UTF-32BE", "BIG5", "\x88\x62", 2, 16, "\x00\x00\x00\xCA\x00\x00\x03\x04", 8, 0, 0, 0);
    expect("UTF-32BE", "BIG5-HKSCS", "\xC8\x7C", 2, 16, "\x00\x02\x00\x8A", 4, 0, 0, 0);
    expect("UTF-8", "ISO-2022-JP", "\x1B\x24\x42\x30\x21\x1B\x28\x42\x41", 9, 16,
           "\xE4\xBA\x9C" "A", 4, 0, 0, 0);
    /* The encoder goes back to ASCII at the end of the call: 3 + 2 + 3 bytes for the kanji, 1 for
       the letter and 3 + 1 + 3 for the half-width sign make 16. */
    expect("ISO-2022-JP", "UTF-8", "\xE4\xBA\x9C" "A\xEF\xBD\xA1", 7, 32,
           "\x1B\x24\x42\x30\x21\x1B\x28\x42" "A\x1B\x28\x49\x21\x1B\x28\x42", 16, 0, 0, 0);
    /* The yen sign is written as the backslash byte 5C, and that is the one substitution counted. */
    expect("Shift_JIS", "UTF-8", "\xE4\xBA\x9C\xEF\xBD\xA1\xC2\xA5", 8, 16, "\x88\x9F\xA1\\", 4, 1,
           0, 0);
    expect("EUC-JP", "UTF-8", "\xE4\xBA\x9C\xEF\xBD\xA1", 6, 16, "\xB0\xA1\x8E\xA1", 4, 0, 0, 0);
    expect("US-ASCII", "UTF-8", "a\xC3\xA9", 3, 8, "a*", 2, 1, 0, 0);
    expect("UTF-8", "GB18030", "\x81\x30\x81\x30\x90\x30\x81\x30", 8, 16,
           "\xC2\x80\xF0\x90\x80\x80", 6, 0, 0, 0);
    expect("UTF-8", "EUC-KR", "\xB0\xA1\x81\x41", 4, 16, "\xEA\xB0\x80\xEA\xB0\x82", 6, 0, 0, 0);
    expect("UTF-8", "IBM1047", "\xC1\x81\x40", 3, 8, "Aa ", 3, 0, 0, 0);
    expect("UTF-8", "amiga1251", "\xC0\xA8", 2, 8, "\xD0\x90\xD0\x81", 4, 0, 0, 0);
}

KT_TEST(errors_and_counts)
{
    /* Input ending inside a character: EINVAL with *in at its first byte. */
    expect("UTF-16", "UTF-8", "a\xC3", 2, 8, "\x00" "a", 2, -1, EINVAL, 1);
    /* The three bytes left start at the high surrogate: a pair cut short is given back whole, not
       just its odd last byte. */
    expect("UTF-8", "UTF-16BE", "\x00\x41\xD8\x3D\xDE", 5, 8, "A", 1, -1, EINVAL, 3);
    expect("UTF-8", "UTF-32LE", "\x41\x00\x00", 3, 8, "", 0, -1, EINVAL, 3);
    expect("UTF-8", "Shift_JIS", "\x88", 1, 8, "", 0, -1, EINVAL, 1);
    expect("UTF-8", "ISO-2022-JP", "\x1B\x24", 2, 8, "", 0, -1, EINVAL, 2);
    /* Invalid or unmappable input: EILSEQ. */
    expect("UTF-16", "UTF-8", "ab\xC0\x80", 4, 16, "\x00" "a\x00" "b", 4, -1, EILSEQ, 2);
    expect("UTF-16", "UTF-8", "\xED\xA0\x80", 3, 16, "", 0, -1, EILSEQ, 3);
    expect("UTF-16", "UTF-8", "\xF4\x90\x80\x80", 4, 16, "", 0, -1, EILSEQ, 4);
    expect("UTF-8", "US-ASCII", "a\x80", 2, 16, "a", 1, -1, EILSEQ, 1);
    expect("UTF-8", "UTF-32BE", "\x00\x00\xD8\x00", 4, 16, "", 0, -1, EILSEQ, 4);
    /* 0x110000 is the first value past the last code point, U+10FFFF. */
    expect("UTF-8", "UTF-32BE", "\x00\x11\x00\x00", 4, 16, "", 0, -1, EILSEQ, 4);
    expect("UTF-8", "UTF-16LE", "\x00\xDC", 2, 16, "", 0, -1, EILSEQ, 2);
    expect("UTF-8", "windows-1252", "a\x81", 2, 16, "a", 1, -1, EILSEQ, 1);
    /* A complete but unknown escape is EILSEQ, whereas the unfinished one above is EINVAL; both
       leave the input at the ESC byte. */
    expect("UTF-8", "ISO-2022-JP", "\x1B\x28\x5A", 3, 16, "", 0, -1, EILSEQ, 3);
    expect("UTF-8", "ISO-2022-JP", "\xA1", 1, 16, "", 0, -1, EILSEQ, 1);
    expect("UTF-8", "EUC-JP", "\xA9\xA1", 2, 16, "", 0, -1, EILSEQ, 2);
    /* No room: E2BIG before the character that does not fit. */
    expect("UTF-16", "UTF-8", "\xC3\xA9", 2, 1, "", 0, -1, E2BIG, 2);
    expect("UTF-8", "ISO-8859-1", "a\xE9", 2, 2, "a", 1, -1, E2BIG, 1);
    /* After the letter three bytes are free, enough for one surrogate but not two, so none of the
       pair is written. */
    expect("UTF-16", "UTF-8", "a\xF0\x9F\x98\x80", 5, 5, "\x00" "a", 2, -1, E2BIG, 4);
    /* The two-byte code takes 3 + 2 bytes, and the return to ASCII another 3. With room for 7
       nothing goes out, so the output is not left in the shifted state. */
    expect("ISO-2022-JP", "UTF-8", "\xE4\xBA\x9C", 3, 7, "", 0, -1, E2BIG, 3);
    expect("UTF-32BE", "BIG5", "\x88\x62", 2, 7, "", 0, -1, E2BIG, 2);
    /* Substitutions are counted over the call. */
    expect("US-ASCII", "UTF-8", "\xC3\xA9\xC3\xA9x\xC3\xA9", 7, 8, "**x*", 4, 3, 0, 0);
}

KT_TEST(stateful_sources)
{
    /* The byte order of UTF-16 stays with the descriptor across calls. */
    iconv_t cd = iconv_open("UTF-8", "UTF-16");
    char out[16];
    /* The literal is split because 'a' is a hex digit and would otherwise be read as part of the
       escape before it. */
    char *ip = "\xFF\xFE" "a\x00", *op = out;
    size_t il = 4, ol = sizeof out;
    KT_EQ_INT(iconv(cd, &ip, &il, &op, &ol), 0);
    /* No mark this time: only the remembered little-endian order makes these bytes 'b'; big-endian
       they would be U+6200. */
    ip = "b\x00";
    il = 2;
    KT_EQ_INT(iconv(cd, &ip, &il, &op, &ol), 0);
    KT_EQ_INT(iconv(cd, NULL, NULL, &op, &ol), 0); /* nothing reset */
    ip = "c\x00";
    il = 2;
    KT_EQ_INT(iconv(cd, &ip, &il, &op, &ol), 0);
    KT_EQ_MEM(out, "abc", 3);
    iconv_close(cd);
    /* Without a mark: big-endian, and the first unit is a character. */
    expect("UTF-8", "UTF-16", "\x00" "a", 2, 8, "a", 1, 0, 0, 0);
    expect("UTF-8", "UTF-32", "\xFF\xFE\x00\x00" "a\x00\x00\x00", 8, 8, "a", 1, 0, 0, 0);
    expect("UTF-8", "UTF-32", "\x00\x00\xFE\xFF\x00\x00\x00" "a", 8, 8, "a", 1, 0, 0, 0);
    /* The mark is consumed before the surrogate is refused, so two of the four bytes are left. */
    expect("UTF-8", "UCS-2", "\xFE\xFF\xD8\x3D", 4, 8, "", 0, -1, EILSEQ, 2);
    /* ISO-2022-JP keeps its shift state across calls. */
    cd = iconv_open("UTF-32BE", "ISO-2022-JP");
    /* An escape alone is a complete input: it is consumed, writes nothing and only changes the
       descriptor's state. */
    ip = "\x1B\x24\x42";
    il = 3;
    op = out, ol = sizeof out;
    KT_EQ_INT(iconv(cd, &ip, &il, &op, &ol), 0);
    /* In the ASCII state these two bytes would be '0' and '!'; the shift from the previous call
       makes them U+4E9C. */
    ip = "\x30\x21";
    il = 2;
    KT_EQ_INT(iconv(cd, &ip, &il, &op, &ol), 0);
    KT_EQ_MEM(out, "\x00\x00\x4E\x9C", 4);
    /* ESC ( J selects the Roman set, in which 5C is the yen sign and not the backslash. */
    ip = "\x1B\x28\x4A\x5C";
    il = 4;
    KT_EQ_INT(iconv(cd, &ip, &il, &op, &ol), 0);
    KT_EQ_MEM(out + 4, "\x00\x00\x00\xA5", 4);
    iconv_close(cd);
}

KT_TEST(names_and_descriptors)
{
    static const char *const good[] = {"UTF-8", "utf_8", "Utf8", "", "ISO-8859-1", "latin-1",
                                       "CP1251", "Windows-1251", "SHIFT_JIS", "sjis", "EUC-JP",
                                       "ucs-4", "WCHAR_T", "char", "iso646-us", "tis-620"};
    KT_FOR_CASES(i, good) {
        iconv_t cd = iconv_open(good[i], "UTF-8");
        KT_CHECK(cd != (iconv_t)-1);
        KT_EQ_INT(iconv_close(cd), 0);
    }
    /* The near misses show that a name has to match as a whole: "latin" is not enough for
       "latin-1", nor may "utf88" pass as "utf-8". */
    static const char *const bad[] = {"UTF-7", "klingon", "ISO-8859-12", "utf88", "latin"};
    KT_FOR_CASES(i, bad) {
        errno = 0;
        KT_EQ_PTR(iconv_open(bad[i], "UTF-8"), (iconv_t)-1);
        KT_EQ_INT(errno, EINVAL);
        /* Cleared again so that the EINVAL of the first direction cannot satisfy the check of the
           second. */
        errno = 0;
        KT_EQ_PTR(iconv_open("UTF-8", bad[i]), (iconv_t)-1);
        KT_EQ_INT(errno, EINVAL);
    }
    /* The charsets that can only be read. */
    static const char *const read_only[] = {"EUC-KR", "GB18030", "GBK", "GB2312", "BIG5"};
    KT_FOR_CASES(i, read_only) {
        errno = 0;
        KT_EQ_PTR(iconv_open(read_only[i], "UTF-8"), (iconv_t)-1);
        KT_EQ_INT(errno, EINVAL);
    }
    /* Empty input converts nothing; a refused descriptor is no descriptor. */
    iconv_t cd = iconv_open("UTF-16", "UTF-8");
    char out[4], *op = out, *ip = "a";
    size_t il = 0, ol = 4;
    KT_EQ_INT(iconv(cd, &ip, &il, &op, &ol), 0);
    KT_EQ_INT(ol, 4);
    KT_EQ_INT(iconv(cd, NULL, &il, &op, &ol), 0);
    iconv_close(cd);
    il = 1;
    errno = 0;
    KT_EQ_INT((long)iconv((iconv_t)-1, &ip, &il, &op, &ol), -1);
    KT_EQ_INT(errno, EBADF);
    KT_EQ_INT(iconv_close((iconv_t)-1), -1);
}

/* Random texts from each charset's repertoire go through the charset and
   back to UTF-8 unchanged. */
static unsigned int seed = 12345;
/* A linear congruential generator with a fixed start, so failures repeat from run to run.
   random_round_trips and read_only_texts share the seed, so the texts of whichever runs second
   depend on the draws of the first. */
static unsigned int next_random(void)
{
    seed = seed * 1103515245u + 12345u;
    /* The low bits of a generator modulo 2^32 have short periods, the lowest merely alternating,
       so eight of them are dropped. */
    return seed >> 8;
}

KT_TEST(random_round_trips)
{
    static const char *const charsets[] = {
        "ISO-8859-1",   "ISO-8859-2",   "ISO-8859-3",   "ISO-8859-4",   "ISO-8859-5",
        "ISO-8859-6",   "ISO-8859-7",   "ISO-8859-8",   "ISO-8859-9",   "ISO-8859-10",
        "ISO-8859-11",  "ISO-8859-13",  "ISO-8859-14",  "ISO-8859-15",  "ISO-8859-16",
        "windows-1250", "windows-1251", "windows-1252", "windows-1253", "windows-1254",
        "windows-1255", "windows-1256", "windows-1257", "windows-1258", "KOI8-R",
        "KOI8-U",       "CP437",        "CP850",        "CP866",        "IBM1047",
        "amiga1251",    "US-ASCII",     "Shift_JIS",    "EUC-JP",       "ISO-2022-JP",
        "UTF-16",       "UTF-16BE",     "UTF-16LE",     "UCS-2",        "UCS-2BE",
        "UCS-2LE",      "UTF-32",       "UTF-32BE",     "UTF-32LE",     "WCHAR_T"};
    static unsigned int repertoire[8000];
    KT_FOR_CASES(i, charsets) {
        /* The repertoire: every code point the charset writes without a
           substitute (sampled for the wide forms). */
        iconv_t to = iconv_open(charsets[i], "UTF-32BE");
        iconv_t back = iconv_open("UTF-8", charsets[i]);
        iconv_t from8 = iconv_open("UTF-32BE", "UTF-8");
        unsigned int count = 0;
        /* The walk starts at 1 to keep NUL out of the texts, and the count test keeps it within
           the array. */
        for (unsigned int c = 1; c < 0x10000 && count < 8000; c += (c < 0x3000 ? 1 : 7)) {
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            unsigned char in[4] = {0, 0, (unsigned char)(c >> 8), (unsigned char)c};
            char out[16], *ip = (char *)in, *op = out;
            size_t il = 4, ol = sizeof out;
            /* Only a result of 0 counts. ISO-8859-1 returns 1 for U+20AC because of the '*', so
               that character stays out; it could not come back unchanged. */
            if (iconv(to, &ip, &il, &op, &ol) == 0) repertoire[count++] = c;
        }
        KT_CHECK(count > 100);
        unsigned long bad = 0;
        for (int t = 0; t < 10000; t++) {
            unsigned char text[12 * 3], *q = text;
            for (int k = 0; k < 12; k++) {
                unsigned int c = repertoire[next_random() % count];
                /* UTF-8 is encoded by hand so that the text does not rest on the converter under
                   test: U+20AC becomes E2 82 AC. Code points stay below 0x10000, so three bytes
                   each are enough. */
                if (c < 0x80) *q++ = (unsigned char)c;
                else if (c < 0x800) *q++ = 0xC0 | c >> 6, *q++ = 0x80 | (c & 0x3F);
                else *q++ = 0xE0 | c >> 12, *q++ = 0x80 | (c >> 6 & 0x3F), *q++ = 0x80 | (c & 0x3F);
            }
            /* Even if each of the 12 characters carried its own ISO-2022-JP escapes, 12 * (3 + 2 +
               3) = 96 bytes would fit; the way back needs at most 36. */
            char mid[128], again[64];
            char *ip = (char *)text, *op = mid;
            size_t il = (size_t)(q - text), ol = sizeof mid;
            /* Both directions open new descriptors for each text, so no byte order or shift state
               passes from one text to the next. */
            iconv_t go = iconv_open(charsets[i], "UTF-8");
            size_t r1 = iconv(go, &ip, &il, &op, &ol);
            iconv_close(go);
            size_t mid_n = (size_t)(op - mid);
            ip = mid, op = again, il = mid_n, ol = sizeof again;
            iconv_t ret = iconv_open("UTF-8", charsets[i]);
            size_t r2 = iconv(ret, &ip, &il, &op, &ol);
            iconv_close(ret);
            /* A nonzero r1 catches substitutions as well as errors. Failures are counted, giving
               one check per charset instead of 10000. */
            if (r1 != 0 || r2 != 0 || (size_t)(op - again) != (size_t)(q - text) ||
                memcmp(again, text, (size_t)(q - text)) != 0)
                bad++;
        }
        if (bad) kt_note(charsets[i]);
        KT_EQ_INT(bad, 0);
        iconv_close(to);
        iconv_close(back);
        iconv_close(from8);
    }
}

/* The charsets that are only read: texts of random codes convert to UTF-8
   in one call exactly as their codes do one by one (each of which the
   digests check). */
struct read_only_set {
    const char *name;
    int l0, l1, t0, t1;
};

KT_TEST(read_only_texts)
{
    static const struct read_only_set sets[] = {
        {"GB18030", 0x81, 0xFE, 0x40, 0xFE}, {"GBK", 0x81, 0xFE, 0x40, 0xFE},
        {"GB2312", 0xA1, 0xFE, 0xA1, 0xFE},  {"BIG5-HKSCS", 0x87, 0xFE, 0x40, 0xFE},
        {"EUC-KR", 0x81, 0xFE, 0x41, 0xFE},
    };
    /* The slots must cover the largest set. GB18030 has 126 * 191 = 24066 pairs in its range;
       trail byte 7F, which it does not use, takes away 126 and leaves 23940. Wider ranges need
       larger arrays. */
    static unsigned char codes[24000][2];
    static unsigned char single[24000][8];
    static unsigned char single_n[24000];
    KT_FOR_CASES(i, sets) {
        iconv_t cd = iconv_open("UTF-8", sets[i].name);
        unsigned int count = 0;
        for (int a = sets[i].l0; a <= sets[i].l1; a++)
            for (int b = sets[i].t0; b <= sets[i].t1; b++) {
                unsigned char in[2] = {(unsigned char)a, (unsigned char)b};
                /* The output goes straight into the next free slot. For a refused pair count does
                   not advance, so the next pair overwrites it. */
                char *ip = (char *)in, *op = (char *)single[count];
                size_t il = 2, ol = 8;
                if (iconv(cd, &ip, &il, &op, &ol) != 0) continue;
                codes[count][0] = in[0], codes[count][1] = in[1];
                /* ol has shrunk by the bytes written: BIG5 code 88 62 gives two characters of two
                   bytes each, so 8 - 4 = 4 is stored. */
                single_n[count] = (unsigned char)(8 - ol);
                count++;
            }
        KT_CHECK(count > 8000);
        unsigned long bad = 0;
        for (int t = 0; t < 10000; t++) {
            unsigned char text[24 + 12], want[12 * 8], got[12 * 8 + 8];
            size_t tn = 0, wn = 0;
            for (int k = 0; k < 12; k++) {
                unsigned int c = next_random() % count;
                /* Positions 2, 5, 8 and 11 become c, f, i and l, so a text is 8 * 2 + 4 = 20
                   bytes. Except in GB2312, these letters lie in the trail byte range, so a decoder
                   that slips by one byte swallows them and the output differs. */
                if (k % 3 == 2) { /* ASCII between the codes */
                    text[tn++] = 'a' + k;
                    want[wn++] = 'a' + k;
                    continue;
                }
                text[tn++] = codes[c][0], text[tn++] = codes[c][1];
                memcpy(want + wn, single[c], single_n[c]);
                wn += single_n[c];
            }
            char *ip = (char *)text, *op = (char *)got;
            size_t il = tn, ol = sizeof got;
            /* The length is compared before the contents, so memcmp looks only at bytes the call
               has written. */
            if (iconv(cd, &ip, &il, &op, &ol) != 0 || il != 0 || sizeof got - ol != wn ||
                memcmp(got, want, wn) != 0)
                bad++;
        }
        if (bad) kt_note(sets[i].name);
        KT_EQ_INT(bad, 0);
        iconv_close(cd);
    }
}

KT_MAIN(read_only_texts, decode_every_code, encode_every_code_point, conversions, errors_and_counts,
        stateful_sources, names_and_descriptors, random_round_trips)
