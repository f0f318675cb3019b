/* Address conversions: the inet_aton forms (octal, hex, one to four parts,
 * trailing text, parts too large for their place), the strict inet_pton
 * forms, IPv6 texts with "::" compression both ways, the classful split. */
#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <string.h>
#include <sys/socket.h>

#include "kelto_test.h"

/* Runs tables of address texts through the conversion calls and compares each result, the errno
   and the contents of the output buffer with the row's expectation. Output buffers are mostly
   filled with a pattern first, so a call that writes too little, or writes after refusing a text,
   shows up. IPv4 addresses are compared as plain numbers such as 0x01020304 with no ntohl, which
   holds only where the host's byte order is big-endian. The IPv6 tests write their expectations as
   eight 16-bit groups and share to_bytes to turn them into network-order bytes. */
KT_TEST(aton_forms)
{
    /* The last part fills all the bytes that the parts before it leave free. In "1.2" the 1 takes
       the top byte and the 2 the low 24 bits, giving 0x01000002; so "1.16777215" just fits and
       "1.16777216" is refused. A leading 0 means octal ("010" is 8), yet "09" is accepted as 9. */
    static const struct {
        const char *text;
        int ok;
        unsigned long addr;
    } cases[] = {
        {"1", 1, 0x00000001},
        {"1.2", 1, 0x01000002},
        {"1.2.3", 1, 0x01020003},
        {"1.2.3.4", 1, 0x01020304},
        {"0x7f.1", 1, 0x7f000001},
        {"0X7F.0.0.1", 1, 0x7f000001},
        {"010.0.0.1", 1, 0x08000001},
        {"09", 1, 0x00000009},
        {"0x", 0, 0},
        {"", 0, 0},
        {"1.2.3.4 trailing text", 1, 0x01020304},
        {"1.2.3.4\tx", 1, 0x01020304},
        {"4294967295", 1, 0xffffffff},
        {"0xffffffff", 1, 0xffffffff},
        {"037777777777", 1, 0xffffffff},
        {"1.16777215", 1, 0x01ffffff},
        {"1.2.65535", 1, 0x0102ffff},
        {"255.255.255.255", 1, 0xffffffff},
        {"1.2.3.4.5", 0, 0},
        {"256.1.1.1", 0, 0},
        {"1.2.3.256", 0, 0},
        {"1.16777216", 0, 0},
        {"1.2.65536", 0, 0},
        {"1.2.3.4x", 0, 0},
        {"0x1g", 0, 0},
        {"1a", 0, 0},
        /* Parts that overflow 32 bits are refused, not wrapped. */
        {"4294967296", 0, 0},
        {"4294967297", 0, 0},
        {"0x100000001", 0, 0},
        {"1.0x100000002", 0, 0},
        {"99999999999999999999", 0, 0},
        {"040000000001", 0, 0},
        {"1.2.3.4294967300", 0, 0},
    };
    KT_FOR_CASES(i, cases) {
        struct in_addr a;
        /* A pattern no row expects: a refused text must leave the caller's address as it was. */
        a.s_addr = 0x5a5a5a5a;
        KT_EQ_INT(inet_aton(cases[i].text, &a), cases[i].ok);
        if (cases[i].ok) KT_EQ_UINT(a.s_addr, cases[i].addr);
        else KT_EQ_UINT(a.s_addr, 0x5a5a5a5a);
        /* Cleared for each row, because a successful inet_addr is also expected to leave errno at
           0. */
        errno = 0;
        in_addr_t v = inet_addr(cases[i].text);
        KT_EQ_UINT(v, cases[i].ok ? cases[i].addr : 0xffffffffUL);
        KT_EQ_INT(errno, cases[i].ok ? 0 : EFAULT);
        /* inet_network is held to inet_addr's value for refused rows and short forms too, so "1.2"
           gives 0x01000002 here as well and not 0x0102. */
        KT_EQ_UINT(inet_network(cases[i].text), v);
    }
    struct in_addr a;
    errno = 0;
    /* A null text and a null result pointer are both reported as failure with EFAULT, not
       dereferenced. errno is reset before each call so that an earlier EFAULT cannot satisfy the
       check. */
    KT_EQ_INT(inet_aton(NULL, &a), 0);
    KT_EQ_INT(errno, EFAULT);
    errno = 0;
    KT_EQ_INT(inet_aton("1.2.3.4", NULL), 0);
    KT_EQ_INT(errno, EFAULT);
    errno = 0;
    KT_EQ_UINT(inet_addr(NULL), 0xffffffffUL);
    KT_EQ_INT(errno, EFAULT);
}

/* Texts beside the answers of the host's C library (inet_aton's result and
   address, inet_addr's value). */
KT_TEST(aton_beside_glibc)
{
    static const struct {
        const char *text;
        int ok;
        /* Two columns, since the calls report failure differently: 0 in aton, all ones in addr.
           For refused rows the aton value is not what the loop compares. */
        unsigned long aton, addr;
    } cases[] = {
        {"", 0, 0x00000000u, 0xffffffffu},
        {".", 0, 0x00000000u, 0xffffffffu},
        {" 1.2.3.4", 0, 0x00000000u, 0xffffffffu},
        {"0x", 0, 0x00000000u, 0xffffffffu},
        {"1..2", 0, 0x00000000u, 0xffffffffu},
        {"1.2.3.4", 1, 0x01020304u, 0x01020304u},
        {"1", 1, 0x00000001u, 0x00000001u},
        {"1.2", 1, 0x01000002u, 0x01000002u},
        {"1.2.3", 1, 0x01020003u, 0x01020003u},
        {"0x7f.1", 1, 0x7f000001u, 0x7f000001u},
        {"010.0.0.1", 1, 0x08000001u, 0x08000001u},
        {"1.2.3.4 junk", 1, 0x01020304u, 0x01020304u},
        {"1.2.3.4.5", 0, 0x00000000u, 0xffffffffu},
        {"256.1.1.1", 0, 0x00000000u, 0xffffffffu},
        {"1.2.3.256", 0, 0x00000000u, 0xffffffffu},
        {"1.", 0, 0x00000000u, 0xffffffffu},
        {"1.2.3.", 0, 0x00000000u, 0xffffffffu},
        {".1", 0, 0x00000000u, 0xffffffffu},
        {"0x.1", 0, 0x00000000u, 0xffffffffu},
        {"0X1F", 1, 0x0000001fu, 0x0000001fu},
        {"0", 1, 0x00000000u, 0x00000000u},
        {"00", 1, 0x00000000u, 0x00000000u},
        {"4294967295", 1, 0xffffffffu, 0xffffffffu},
        {"4294967296", 0, 0x00000000u, 0xffffffffu},
        {"1.16777215", 1, 0x01ffffffu, 0x01ffffffu},
        {"1.16777216", 0, 0x00000000u, 0xffffffffu},
        {"1.2.65535", 1, 0x0102ffffu, 0x0102ffffu},
        {"1.2.65536", 0, 0x00000000u, 0xffffffffu},
        {"1.2.3.4\t", 1, 0x01020304u, 0x01020304u},
        {"x", 0, 0x00000000u, 0xffffffffu},
        {"1.2.3.4\n", 1, 0x01020304u, 0x01020304u},
        {"0xg", 0, 0x00000000u, 0xffffffffu},
        {"1.0x", 0, 0x00000000u, 0xffffffffu},
        {"255.255.255.255", 1, 0xffffffffu, 0xffffffffu},
        {"1.2.3.4x", 0, 0x00000000u, 0xffffffffu},
        {"0x100000000", 0, 0x00000000u, 0xffffffffu},
        {"-1", 0, 0x00000000u, 0xffffffffu},
        {"+1", 0, 0x00000000u, 0xffffffffu},
        {"1 ", 1, 0x00000001u, 0x00000001u},
        {"1.2.3.4 5", 1, 0x01020304u, 0x01020304u},
    };
    KT_FOR_CASES(i, cases) {
        struct in_addr a;
        a.s_addr = 0x5a5a5a5a;
        KT_EQ_INT(inet_aton(cases[i].text, &a), cases[i].ok);
        /* On refusal the struct must still hold the fill pattern, so the table's 0 is replaced
           here. */
        KT_EQ_UINT(a.s_addr, cases[i].ok ? cases[i].aton : 0x5a5a5a5a);
        KT_EQ_UINT(inet_addr(cases[i].text), cases[i].addr);
    }
    /* Through the resolver: "." is no address (and no name). */
    h_errno = 0;
    /* A lone dot must fail both as an address text and as a host name; h_errno was cleared so that
       HOST_NOT_FOUND has to come from this call. */
    KT_CHECK(gethostbyname2(".", AF_INET) == NULL);
    KT_EQ_INT(h_errno, HOST_NOT_FOUND);
}

KT_TEST(ntoa_and_classes)
{
    struct in_addr a;
    a.s_addr = 0xc0a80107;
    /* The pointer is kept to show that the next inet_ntoa call reuses its storage. A caller that
       needs two texts at once has to copy the first. */
    char *text = inet_ntoa(a);
    KT_EQ_STR(text, "192.168.1.7");
    a.s_addr = 0xffffffff;
    KT_CHECK(inet_ntoa(a) == text); /* one buffer, overwritten */
    KT_EQ_STR(text, "255.255.255.255");
    a.s_addr = 0;
    KT_EQ_STR(inet_ntoa(a), "0.0.0.0");

    /* The leading bits choose the split: below 0x80000000 the network is 8 bits, below 0xc0000000
       it is 16, and from there on 24. Thus 0xac100504 gives network 0xac10 and host 0x0504. Rows
       0x7fffffff and 0xbfff0001 sit near the upper ends of the first two ranges. */
    static const struct {
        unsigned long addr, net, host;
    } classes[] = {
        {0x0a010203, 0x0a, 0x010203},     /* A */
        {0x7fffffff, 0x7f, 0xffffff},
        {0xac100504, 0xac10, 0x0504},     /* B: 172.16.5.4 */
        {0xbfff0001, 0xbfff, 0x0001},
        {0xc0a80107, 0xc0a801, 0x07},     /* C: 192.168.1.7 */
        {0xe0000001, 0xe00000, 0x01},     /* and above */
    };
    KT_FOR_CASES(i, classes) {
        a.s_addr = classes[i].addr;
        KT_EQ_UINT(inet_netof(a), classes[i].net);
        KT_EQ_UINT(inet_lnaof(a), classes[i].host);
    }
    /* The size of the network number decides how far it is shifted: 10 fits one byte and moves up
       24 bits, 300 (0x012c) needs two and moves 16, 0xc0a801 needs three and moves 8. */
    KT_EQ_UINT(inet_makeaddr(10, 1).s_addr, 0x0a000001);
    KT_EQ_UINT(inet_makeaddr(300, 1).s_addr, 0x012c0001);
    KT_EQ_UINT(inet_makeaddr(0xc0a801, 7).s_addr, 0xc0a80107);
    KT_EQ_UINT(inet_makeaddr(0xac10, 0x0504).s_addr, 0xac100504);
}

KT_TEST(pton4)
{
    /* Only four decimal parts are accepted here. Short forms, hex, a leading zero as in "04" and
       trailing blanks, all of which inet_aton takes, are refused. */
    static const struct {
        const char *text;
        int ok;
        unsigned char b[4];
    } cases[] = {
        {"0.0.0.0", 1, {0, 0, 0, 0}},
        {"192.168.1.1", 1, {192, 168, 1, 1}},
        {"255.255.255.255", 1, {255, 255, 255, 255}},
        {"1.2.3.04", 0, {0}},
        {"1.2.3", 0, {0}},
        {"1.2.3.4.5", 0, {0}},
        {"1.2.3.256", 0, {0}},
        {"1..2.3", 0, {0}},
        {"1.2.3.4 ", 0, {0}},
        {"0x1.2.3.4", 0, {0}},
        {"", 0, {0}},
        {"1.2.3.", 0, {0}},
        {"1.2.3.99999999999", 0, {0}},
    };
    KT_FOR_CASES(i, cases) {
        /* No accepted row contains a 9, so a call that returns 1 without storing its bytes fails
           the comparison. */
        unsigned char out[4] = {9, 9, 9, 9};
        KT_EQ_INT(inet_pton(AF_INET, cases[i].text, out), cases[i].ok);
        if (cases[i].ok) KT_EQ_MEM(out, cases[i].b, 4);
    }
    unsigned char out[16];
    errno = 0;
    /* An unsupported family gives -1 with errno set, distinct from the 0 for a malformed text. The
       text is valid IPv4, so only the family can cause the failure. */
    KT_EQ_INT(inet_pton(AF_UNIX, "1.2.3.4", out), -1);
    KT_EQ_INT(errno, EAFNOSUPPORT);
}

KT_TEST(ntop4)
{
    const unsigned char a[4] = {192, 168, 1, 1};
    char buf[16];
    errno = 0;
    KT_CHECK(inet_ntop(AF_INET, a, buf, 11) == NULL);
    KT_EQ_INT(errno, ENOSPC);
    KT_CHECK(inet_ntop(AF_INET, a, buf, 12) == buf);
    KT_EQ_STR(buf, "192.168.1.1");
    errno = 0;
    KT_CHECK(inet_ntop(99, a, buf, sizeof buf) == NULL);
    KT_EQ_INT(errno, EAFNOSUPPORT);
}

static const struct {
    const char *text;       /* canonical text */
    unsigned short g[8];
} v6[] = {
    {"::", {0, 0, 0, 0, 0, 0, 0, 0}},
    {"::1", {0, 0, 0, 0, 0, 0, 0, 1}},
    {"1::", {1, 0, 0, 0, 0, 0, 0, 0}},
    {"1:0:0:2::3", {1, 0, 0, 2, 0, 0, 0, 3}},
    {"1::2:0:0:3:4", {1, 0, 0, 2, 0, 0, 3, 4}},
    {"1:0:2:0:3:0:4:0", {1, 0, 2, 0, 3, 0, 4, 0}},
    {"::ffff:10.0.0.1", {0, 0, 0, 0, 0, 0xffff, 0x0a00, 1}},
    {"::10.0.0.1", {0, 0, 0, 0, 0, 0, 0x0a00, 1}},
    {"2001:db8::ff00:42:8329", {0x2001, 0xdb8, 0, 0, 0, 0xff00, 0x42, 0x8329}},
    {"fe80::1:2", {0xfe80, 0, 0, 0, 0, 0, 1, 2}},
    {"1:2:3:4:5:6:7:8", {1, 2, 3, 4, 5, 6, 7, 8}},
    {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff",
     {0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff}},
    {"1:2:3:4:5:6::", {1, 2, 3, 4, 5, 6, 0, 0}},
    {"0:2:3:4:5:6:7:8", {0, 2, 3, 4, 5, 6, 7, 8}}, /* one zero group stays */
    {"1:2:3:4:5:6:0:8", {1, 2, 3, 4, 5, 6, 0, 8}},
    {"::ffff:0.0.0.0", {0, 0, 0, 0, 0, 0xffff, 0, 0}},
};

/* Stores the high byte first by shifting, whatever the host's byte order: 0x2001 becomes 0x20,
   0x01. The target must have room for 16 bytes. */
static void to_bytes(const unsigned short *g, unsigned char *b)
{
    for (int i = 0; i < 8; i++) {
        b[2 * i] = (unsigned char)(g[i] >> 8);
        b[2 * i + 1] = (unsigned char)g[i];
    }
}

KT_TEST(ipv6_round_trip)
{
    KT_FOR_CASES(i, v6) {
        unsigned char want[16], got[16];
        char text[64];
        to_bytes(v6[i].g, want);
        KT_CHECK(inet_ntop(AF_INET6, want, text, sizeof text) == text);
        KT_EQ_STR(text, v6[i].text);
        memset(got, 0x77, sizeof got);
        KT_EQ_INT(inet_pton(AF_INET6, v6[i].text, got), 1);
        KT_EQ_MEM(got, want, 16);
        /* The exact size is enough, one less is not. */
        size_t n = strlen(v6[i].text);
        /* The size counts the terminator: "::1" has length 3, so 4 is enough and 3 gives ENOSPC. */
        KT_CHECK(inet_ntop(AF_INET6, want, text, (socklen_t)(n + 1)) == text);
        errno = 0;
        KT_CHECK(inet_ntop(AF_INET6, want, text, (socklen_t)n) == NULL);
        KT_EQ_INT(errno, ENOSPC);
    }
}

KT_TEST(pton6_forms)
{
    /* Accepted rows are spellings inet_ntop would not produce, such as capitals or leading zeros.
       A dotted tail counts as two groups: six groups before it make eight, seven make nine and are
       refused. "::" is also refused beside eight written groups. */
    static const struct {
        const char *text;
        int ok;
        unsigned short g[8];
    } cases[] = {
        {"0:0:0:0:0:0:0:1", 1, {0, 0, 0, 0, 0, 0, 0, 1}},
        {"FE80::ABCD", 1, {0xfe80, 0, 0, 0, 0, 0, 0, 0xabcd}},
        {"::ffff:192.168.1.2", 1, {0, 0, 0, 0, 0, 0xffff, 0xc0a8, 0x0102}},
        {"1:2:3:4:5:6:1.2.3.4", 1, {1, 2, 3, 4, 5, 6, 0x0102, 0x0304}},
        {"0001:0002::", 1, {1, 2, 0, 0, 0, 0, 0, 0}},
        {":1::2", 0, {0}},
        {":", 0, {0}},
        {"1::2::3", 0, {0}},
        {"1:2:3:4:5:6:7:8:9", 0, {0}},
        {"1:2:3:4:5:6:7", 0, {0}},
        {"1:2:3:4:5:6:7:8::", 0, {0}},
        {"::1:2:3:4:5:6:7:8", 0, {0}},
        {"12345::", 0, {0}},
        {"1:2:3:4:5:6:7:", 0, {0}},
        {"1:", 0, {0}},
        {"g::", 0, {0}},
        {"::1.2.3", 0, {0}},
        {"::1.2.3.04", 0, {0}},
        {"1:2:3:4:5:6:7:1.2.3.4", 0, {0}},
        {"", 0, {0}},
        {"1 ::", 0, {0}},
    };
    KT_FOR_CASES(i, cases) {
        unsigned char want[16], got[16];
        to_bytes(cases[i].g, want);
        memset(got, 0x77, sizeof got);
        KT_EQ_INT(inet_pton(AF_INET6, cases[i].text, got), cases[i].ok);
        if (cases[i].ok) KT_EQ_MEM(got, want, 16);
        else {
            /* A refused text must not leave a partial result: "1:2:3:4:5:6:7:" fails only at its
               end, after seven good groups, and all 16 bytes must still be 0x77. */
            unsigned char untouched[16];
            memset(untouched, 0x77, sizeof untouched);
            KT_EQ_MEM(got, untouched, 16);
        }
    }
}

KT_MAIN(aton_forms, aton_beside_glibc, ntoa_and_classes, pton4, ntop4, ipv6_round_trip, pton6_forms)
