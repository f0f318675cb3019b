/* Ethernet addresses: the text forms both ways, ether_line's entries, and
 * lookups in the ethers file with comments and overlong lines. */
#include <net/ethernet.h>
#include <stdio.h>
#include <string.h>

#include "kelto_test.h"

/* Runs tables of good and bad text through the parsers, checks the formatted output, then looks up
   names and addresses in an ethers file that the last test writes itself. That test depends on its
   order: the file is removed for the failing lookup, then written and closed before the others. */
KT_TEST(text_forms)
{
    /* A group is one or two hex digits, with 0x tolerated in front; a value above ff, an empty
       group, a missing or seventh group, or a trailing blank refuses the whole text. */
    static const struct {
        const char *text;
        int ok;
        unsigned char b[6];
    } cases[] = {
        {"0:1:2:a:b:FF", 1, {0, 1, 2, 0x0a, 0x0b, 0xff}},
        {"00:0a:ff:10:20:3c", 1, {0, 0x0a, 0xff, 0x10, 0x20, 0x3c}},
        {"0x1:2:3:4:5:6", 1, {1, 2, 3, 4, 5, 6}},
        {"00:01:02:03:04", 0, {0}},
        {"100:0:0:0:0:0", 0, {0}},
        {"1:2:3:4:5:6 ", 0, {0}},
        {"1:2:3:4:5:6:7", 0, {0}},
        {"1::3:4:5:6", 0, {0}},
        {"1:2:3:4:5:", 0, {0}},
        {"g:2:3:4:5:6", 0, {0}},
        {"", 0, {0}},
    };
    KT_FOR_CASES(i, cases) {
        struct ether_addr a;
        /* The fill shows whether a refused text left bytes behind: "1:2:3:4:5:" has five good
           groups before it fails, yet all six octets must still be 0x77. */
        memset(&a, 0x77, sizeof a);
        struct ether_addr *r = ether_aton_r(cases[i].text, &a);
        if (cases[i].ok) {
            KT_CHECK(r == &a);
            KT_EQ_MEM(a.ether_addr_octet, cases[i].b, 6);
        } else {
            KT_CHECK(r == NULL);
            static const unsigned char untouched[6] = {0x77, 0x77, 0x77, 0x77, 0x77, 0x77};
            KT_EQ_MEM(a.ether_addr_octet, untouched, 6);
        }
    }
    struct ether_addr *p = ether_aton("1:2:3:4:5:6");
    /* Both calls return the same buffer, so the second overwrites the first result and p now
       starts with 6, not 1. */
    KT_CHECK(p != NULL && p == ether_aton("6:5:4:3:2:1"));
    KT_EQ_UINT(p->ether_addr_octet[0], 6);
    struct ether_addr b = {{0x00, 0x0a, 0xff, 0x10, 0x20, 0x3c}};
    /* Twelve digits, five colons and the NUL make 18. */
    char buf[18];
    KT_EQ_STR(ether_ntoa_r(&b, buf), "00:0A:FF:10:20:3C");
    KT_EQ_STR(ether_ntoa(&b), "00:0A:FF:10:20:3C");
}

KT_TEST(lines)
{
    static const struct {
        const char *line;
        /* Here this is the expected return value, 0 for success and -1 for failure, not a flag as
           in the table of text_forms. */
        int ok;
        const char *host;
        unsigned char b[6];
    } cases[] = {
        {"8:0:20:1:2:3 sun # the old one", 0, "sun", {8, 0, 0x20, 1, 2, 3}},
        {"08:00:20:01:02:03\tsun", 0, "sun", {8, 0, 0x20, 1, 2, 3}},
        {"a:b:c:d:e:f  host#comment", 0, "host", {10, 11, 12, 13, 14, 15}},
        {"A:B:C:D:E:FF host", 0, "host", {10, 11, 12, 13, 14, 0xff}},
        {"1:2:3:4:5:6", -1, "", {0}},
        {"1:2:3:4:5:6   ", -1, "", {0}},
        {"1:2:3:4:5:6 #host", -1, "", {0}},
        {"# 1:2:3:4:5:6 host", -1, "", {0}},
        {"1:2:3:4:5 host", -1, "", {0}},
        /* The character after the last two digits is passed over unread. */
        {"1:2:3:4:5:666 host", 0, "host", {1, 2, 3, 4, 5, 0x66}},
        {"", -1, "", {0}},
    };
    KT_FOR_CASES(i, cases) {
        struct ether_addr a;
        char host[64] = "unchanged";
        KT_EQ_INT(ether_line(cases[i].line, &a, host), cases[i].ok);
        /* After a failure neither output is compared, so the host and bytes in those rows are only
           placeholders. */
        if (cases[i].ok == 0) {
            KT_EQ_STR(host, cases[i].host);
            KT_EQ_MEM(a.ether_addr_octet, cases[i].b, 6);
        }
    }
}

KT_TEST(ethers_file)
{
    struct ether_addr a;
    char host[600];
    /* No file yet. */
    remove("Devs:Internet/ethers");
    KT_EQ_INT(ether_hostton("alpha", &a), -1);
    FILE *f = fopen("Devs:Internet/ethers", "w");
    KT_CHECK(f != NULL);
    if (!f) return;
    fputs("# ethers of the test\n", f);
    fputs("1:2:3:4:5:6 alpha\n", f);
    fputs("bad line\n", f);
    /* An overlong line whose tail looks like an entry of its own. */
    for (int i = 0; i < 600; i++) fputc('x', f);
    fputs(" c:c:c:c:c:c tail\n", f);
    fputs("a:b:c:d:e:f beta # second\n", f);
    /* A second entry for alpha: the lookup by name must stop at the first one, 1:2:3:4:5:6, while
       the lookup by address 6:5:4:3:2:1 must still reach this one. */
    fputs("6:5:4:3:2:1 alpha\n", f);
    fputs("f:f:f:f:f:f last", f); /* no newline at the end */
    fclose(f);

    KT_EQ_INT(ether_hostton("alpha", &a), 0);
    static const unsigned char first[6] = {1, 2, 3, 4, 5, 6};
    KT_EQ_MEM(a.ether_addr_octet, first, 6);
    KT_EQ_INT(ether_hostton("beta", &a), 0);
    KT_EQ_UINT(a.ether_addr_octet[5], 0x0f);
    KT_EQ_INT(ether_hostton("last", &a), 0);
    KT_EQ_UINT(a.ether_addr_octet[0], 0x0f);
    /* Refilled so that the check after the two failed lookups can tell that the address was not
       written. */
    memset(&a, 0x55, sizeof a);
    KT_EQ_INT(ether_hostton("tail", &a), -1);
    KT_EQ_INT(ether_hostton("gamma", &a), -1);
    KT_EQ_UINT(a.ether_addr_octet[0], 0x55);

    struct ether_addr q = {{6, 5, 4, 3, 2, 1}};
    KT_EQ_INT(ether_ntohost(host, &q), 0);
    KT_EQ_STR(host, "alpha");
    /* This address stands only in the tail of the overlong line, so finding it would mean the rest
       of that line was read as a new entry. */
    struct ether_addr c = {{0xc, 0xc, 0xc, 0xc, 0xc, 0xc}};
    KT_EQ_INT(ether_ntohost(host, &c), -1);
}

KT_MAIN(text_forms, lines, ethers_file)
