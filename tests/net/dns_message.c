/* DNS message encoding and parsing: names with compression both ways, the
 * section walk of ns_initparse/ns_parserr, and malformed messages (pointer
 * loops, pointers past the end, truncated records, counts larger than the
 * message, overlong names), the parser also fuzzed with random mutations of
 * valid messages. A read past the message's end is caught by parsing every
 * message twice with different bytes after it: the results must agree. */
#include <arpa/nameser.h>
#include <errno.h>
#include <resolv.h>
#include <string.h>

#include "kelto_test.h"

KT_TEST(fields)
{
    unsigned char b[4];
    ns_put16(0xBEEF, b);
    KT_EQ_UINT(b[0], 0xBE);
    KT_EQ_UINT(b[1], 0xEF);
    KT_EQ_UINT(ns_get16(b), 0xBEEF);
    ns_put32(0xDEADBEEFUL, b);
    KT_EQ_UINT(ns_get32(b), 0xDEADBEEFUL);
    KT_EQ_UINT(b[3], 0xEF);
}

KT_TEST(compress_and_expand)
{
    unsigned char msg[512];
    unsigned char *dnptrs[8] = {msg, NULL};
    unsigned char **last = dnptrs + 8;
    memset(msg, 0, sizeof msg);
    unsigned char *p = msg + 12;
    int n = dn_comp("d.b.c", p, 100, dnptrs, last);
    KT_EQ_INT(n, 7);
    static const unsigned char first[] = {1, 'd', 1, 'b', 1, 'c', 0};
    KT_EQ_MEM(p, first, 7);
    KT_CHECK(dnptrs[1] == p && dnptrs[2] == NULL);
    p += n;
    /* a.b.c shares b.c: the label a and a pointer to offset 14. */
    n = dn_comp("a.b.c.", p, 100, dnptrs, last);
    KT_EQ_INT(n, 4);
    static const unsigned char second[] = {1, 'a', 0xC0, 14};
    KT_EQ_MEM(p, second, 4);
    KT_CHECK(dnptrs[2] == p);
    unsigned char *q = p + n;
    /* The whole name matches: a pointer alone, not listed. */
    n = dn_comp("d.b.c", q, 2, dnptrs, last);
    KT_EQ_INT(n, 2);
    KT_EQ_UINT(q[0], 0xC0);
    KT_EQ_UINT(q[1], 12);
    KT_CHECK(dnptrs[3] == NULL);
    /* Too little space for a partial match. */
    KT_EQ_INT(dn_comp("x.b.c", q, 3, dnptrs, last), -1);
    KT_EQ_INT(dn_comp("x.b.c", q, 4, dnptrs, last), 4);
    KT_CHECK(dnptrs[3] == q);
    q += 4;

    char name[300];
    KT_EQ_INT(dn_expand(msg, q, msg + 12, name, sizeof name), 7);
    KT_EQ_STR(name, "d.b.c");
    KT_EQ_INT(dn_expand(msg, q, p, name, sizeof name), 4);
    KT_EQ_STR(name, "a.b.c");
    KT_EQ_INT(dn_skipname(p, q), 4);
    KT_EQ_INT(dn_skipname(msg + 12, q), 7);
    /* Space for the text: exactly its length plus the NUL. */
    KT_EQ_INT(dn_expand(msg, q, p, name, 6), 4);
    KT_EQ_INT(dn_expand(msg, q, p, name, 5), -1);

    /* Names dn_comp refuses, and the root. */
    unsigned char out[300];
    KT_EQ_INT(dn_comp("a..b", out, sizeof out, NULL, NULL), -1);
    char label64[80];
    memset(label64, 'x', 64);
    label64[64] = 0;
    KT_EQ_INT(dn_comp(label64, out, sizeof out, NULL, NULL), -1);
    label64[63] = 0;
    KT_EQ_INT(dn_comp(label64, out, sizeof out, NULL, NULL), 65);
    KT_EQ_INT(dn_comp("", out, sizeof out, NULL, NULL), 1);
    KT_EQ_UINT(out[0], 0);
    KT_EQ_INT(dn_comp(".", out, sizeof out, NULL, NULL), 1);
    KT_EQ_INT(dn_comp("abc", out, 4, NULL, NULL), -1);
    KT_EQ_INT(dn_comp("abc", out, 5, NULL, NULL), 5);
    KT_EQ_INT(dn_comp("abc", out, 0, NULL, NULL), -1);
    char longname[300];
    for (int i = 0; i < 254; i++) longname[i] = (i % 2) ? '.' : 'a';
    longname[253] = 'a';
    longname[254] = 0; /* 254 characters, the last label "aa" */
    KT_EQ_INT(dn_comp(longname, out, sizeof out, NULL, NULL), -1);
    longname[253] = '.'; /* 253 and a trailing dot: 127 labels */
    KT_EQ_INT(dn_comp(longname, out, sizeof out, NULL, NULL), 255);
    longname[253] = 0;
    KT_EQ_INT(dn_comp(longname, out, sizeof out, NULL, NULL), 255);
    KT_EQ_INT(dn_comp(longname, out, 254, NULL, NULL), -1);
}

/* A name of 300 characters in a message: dn_expand writes at most 253 plus
 * the NUL whatever space it is given. */
KT_TEST(expand_limits)
{
    unsigned char msg[400];
    int pos = 0;
    for (int i = 0; i < 30; i++) {
        msg[pos++] = 9;
        memset(msg + pos, 'a' + i % 26, 9);
        pos += 9;
    }
    msg[pos++] = 0;
    char name[600];
    memset(name, 0x55, sizeof name);
    KT_EQ_INT(dn_expand(msg, msg + pos, msg, name, sizeof name), -1);
    KT_CHECK((unsigned char)name[254] == 0x55);
    /* 25 labels: 249 characters fit. */
    msg[250] = 0;
    KT_EQ_INT(dn_expand(msg, msg + 251, msg, name, sizeof name), 251);
    KT_EQ_INT((int)strlen(name), 249);

    /* A pointer to itself, and a loop of two pointers. */
    unsigned char loop[20] = {0};
    loop[12] = 0xC0;
    loop[13] = 12;
    KT_EQ_INT(dn_expand(loop, loop + 14, loop + 12, name, sizeof name), -1);
    loop[12] = 0xC0; loop[13] = 14; loop[14] = 0xC0; loop[15] = 12;
    KT_EQ_INT(dn_expand(loop, loop + 16, loop + 12, name, sizeof name), -1);
    /* A pointer past the end, and a pointer cut by the end. */
    loop[12] = 0xC0; loop[13] = 16;
    KT_EQ_INT(dn_expand(loop, loop + 16, loop + 12, name, sizeof name), -1);
    KT_EQ_INT(dn_expand(loop, loop + 13, loop + 12, name, sizeof name), -1);
    KT_EQ_INT(dn_skipname(loop + 12, loop + 13), -1);
    /* A label running past the end. */
    loop[12] = 5; loop[13] = 'a';
    KT_EQ_INT(dn_expand(loop, loop + 16, loop + 12, name, sizeof name), -1);
    KT_EQ_INT(dn_skipname(loop + 12, loop + 16), -1);
    KT_EQ_INT(dn_expand(loop, loop + 16, loop + 16, name, sizeof name), -1);
    KT_EQ_INT(dn_expand(loop, loop + 16, loop + 12, name, 0), -1);
}

/* A reply to "www.example.com A": a CNAME, two A records, an MX in the
 * authority section and a TXT in the additional one, with compression. */
static int build_reply(unsigned char *m)
{
    static const unsigned char reply[] = {
        0x12, 0x34, 0x81, 0x80, 0, 1, 0, 3, 0, 1, 0, 1,
        /* question at 12: www.example.com A IN */
        3, 'w', 'w', 'w', 7, 'e', 'x', 'a', 'm', 'p', 'l', 'e', 3, 'c', 'o', 'm', 0, 0, 1, 0, 1,
        /* CNAME www -> web.example.com (at 45) */
        0xC0, 12, 0, 5, 0, 1, 0, 0, 0x0e, 0x10, 0, 6, 3, 'w', 'e', 'b', 0xC0, 16,
        /* A web -> 10.0.0.1, 10.0.0.2 */
        0xC0, 45, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 10, 0, 0, 1,
        0xC0, 45, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 10, 0, 0, 2,
        /* MX example.com 10 mail.example.com */
        0xC0, 16, 0, 15, 0, 1, 0, 0, 1, 0, 0, 9, 0, 10, 4, 'm', 'a', 'i', 'l', 0xC0, 16,
        /* TXT example.com "hi" */
        0xC0, 16, 0, 16, 0, 1, 0, 0, 0, 1, 0, 3, 2, 'h', 'i',
    };
    memcpy(m, reply, sizeof reply);
    return (int)sizeof reply;
}

KT_TEST(parse_sections)
{
    unsigned char m[512];
    int len = build_reply(m);
    ns_msg h;
    KT_EQ_INT(ns_initparse(m, len, &h), 0);
    KT_EQ_UINT(ns_msg_id(h), 0x1234);
    KT_EQ_INT(ns_msg_count(h, ns_s_an), 3);
    ns_rr rr;
    KT_EQ_INT(ns_parserr(&h, ns_s_qd, 0, &rr), 0);
    KT_EQ_STR(rr.name, "www.example.com");
    KT_EQ_INT(rr.type, ns_t_a);
    KT_CHECK(rr.rdata == NULL && rr.rdlength == 0);
    static const struct {
        const char *name;
        int type;
        int rdlength;
    } answers[] = {{"www.example.com", 5, 6}, {"web.example.com", 1, 4}, {"web.example.com", 1, 4}};
    KT_FOR_CASES(i, answers) {
        KT_EQ_INT(ns_parserr(&h, ns_s_an, -1, &rr), 0);
        KT_EQ_STR(rr.name, answers[i].name);
        KT_EQ_INT(rr.type, answers[i].type);
        KT_EQ_INT(rr.rdlength, answers[i].rdlength);
    }
    KT_EQ_UINT(rr.rdata[3], 2);
    errno = 0;
    KT_EQ_INT(ns_parserr(&h, ns_s_an, -1, &rr), -1);
    KT_EQ_INT(errno, ENODEV);
    /* Back to an earlier record, then one further on. */
    KT_EQ_INT(ns_parserr(&h, ns_s_an, 0, &rr), 0);
    KT_EQ_INT(rr.ttl, 3600);
    KT_EQ_INT(ns_parserr(&h, ns_s_an, 2, &rr), 0);
    KT_EQ_UINT(rr.rdata[3], 2);
    char name[256];
    KT_EQ_INT(ns_parserr(&h, ns_s_ns, 0, &rr), 0);
    KT_EQ_INT(rr.type, ns_t_mx);
    KT_EQ_INT(dn_expand(m, m + len, rr.rdata + 2, name, sizeof name), 7);
    KT_EQ_STR(name, "mail.example.com");
    KT_EQ_INT(ns_parserr(&h, ns_s_ar, 0, &rr), 0);
    KT_EQ_INT(rr.type, ns_t_txt);
    KT_EQ_MEM(rr.rdata, "\2hi", 3);
    errno = 0;
    KT_EQ_INT(ns_parserr(&h, (ns_sect)4, 0, &rr), -1);
    KT_EQ_INT(errno, ENODEV);
    errno = 0;
    KT_EQ_INT(ns_parserr(&h, ns_s_ar, 1, &rr), -1);
    KT_EQ_INT(errno, ENODEV);

    /* Short, trailing garbage, counts larger than the message, a cut
       record. */
    errno = 0;
    KT_EQ_INT(ns_initparse(m, 11, &h), -1);
    KT_EQ_INT(errno, EMSGSIZE);
    errno = 0;
    KT_EQ_INT(ns_initparse(m, len + 1, &h), -1);
    KT_EQ_INT(errno, EMSGSIZE);
    for (int cut = 12; cut < len; cut++) {
        errno = 0;
        KT_EQ_INT(ns_initparse(m, cut, &h), -1);
        KT_EQ_INT(errno, EMSGSIZE);
    }
    m[7] = 200;
    errno = 0;
    KT_EQ_INT(ns_initparse(m, len, &h), -1);
    KT_EQ_INT(errno, EMSGSIZE);
    build_reply(m);
    KT_EQ_INT(ns_skiprr(m + 12, m + len, ns_s_qd, 1), 21);
    errno = 0;
    KT_EQ_INT(ns_skiprr(m + 12, m + 30, ns_s_qd, 1), -1);
    KT_EQ_INT(errno, EMSGSIZE);
    KT_EQ_INT(ns_name_uncompress(m, m + len, m + 12, name, sizeof name), 17);
    errno = 0;
    KT_EQ_INT(ns_name_uncompress(m, m + 20, m + 12, name, sizeof name), -1);
    KT_EQ_INT(errno, EMSGSIZE);
}

/* A small random generator of the test's own. */
static unsigned long rng_state = 0x2545F491UL;
static unsigned long rnd(void)
{
    rng_state ^= rng_state << 13;
    rng_state ^= rng_state >> 17;
    rng_state ^= rng_state << 5;
    return rng_state & 0xFFFFFFFFUL;
}

/* Everything the parser says about a message, folded into one number; the
 * message sits at the start of buf and fill is written after it. */
static unsigned long digest(unsigned char *buf, int len, unsigned char fill, int *bad)
{
    memset(buf + len, fill, 600 - len);
    unsigned long d = 5381;
    const unsigned char *eom = buf + len;
    ns_msg h;
    int r = ns_initparse(buf, len, &h);
    d = d * 33 + (unsigned long)r;
    if (r == 0) {
        for (int s = 0; s < 4; s++) {
            for (int i = 0; i < ns_msg_count(h, s) && i < 80; i++) {
                ns_rr rr;
                r = ns_parserr(&h, (ns_sect)s, i, &rr);
                d = d * 33 + (unsigned long)r;
                if (r < 0) break;
                size_t n = strlen(rr.name);
                if (n > 253) *bad = 1;
                d = d * 33 + n + rr.type + rr.rdlength;
                if (rr.rdata && (rr.rdata < buf || rr.rdata + rr.rdlength > eom)) *bad = 1;
            }
        }
    }
    char name[300];
    for (int off = 12; off < len && off < 80; off++) {
        int e = dn_expand(buf, eom, buf + off, name, sizeof name);
        d = d * 33 + (unsigned long)e;
        if (e >= 0) {
            if (e > eom - (buf + off) || strlen(name) > 253) *bad = 1;
            d = d * 33 + strlen(name) + (unsigned char)name[0];
        }
        int k = dn_skipname(buf + off, eom);
        if (k > eom - (buf + off)) *bad = 1;
        d = d * 33 + (unsigned long)k;
    }
    return d;
}

KT_TEST(fuzz)
{
    static unsigned char base[512], buf[600];
    int base_len = build_reply(base);
    int mismatches = 0, bad = 0;
    for (long round = 0; round < 100000; round++) {
        int len = base_len;
        memcpy(buf, base, base_len);
        int edits = 1 + (int)(rnd() % 4);
        for (int e = 0; e < edits; e++) {
            unsigned long r = rnd();
            int at = (int)(r % (unsigned long)len);
            switch ((r >> 16) % 6) {
            case 0: buf[at] = (unsigned char)(r >> 8); break;
            case 1: buf[at] ^= (unsigned char)(1u << ((r >> 8) % 8)); break;
            case 2: buf[at] = (unsigned char)(0xC0 | ((r >> 8) & 1)); break; /* a pointer */
            case 3: buf[at] = (unsigned char)((r >> 8) % 64); break;        /* a label */
            case 4: len = at < 12 ? 12 : at; break;                         /* cut */
            default: if (at < 12) buf[4 + (at % 8)] = (unsigned char)(r >> 8); break;
            }
        }
        unsigned long a = digest(buf, len, 0x00, &bad);
        unsigned long b = digest(buf, len, 0xC0, &bad);
        if (a != b) mismatches++;
    }
    KT_EQ_INT(mismatches, 0);
    KT_EQ_INT(bad, 0);
}

KT_MAIN(fields, compress_and_expand, expand_limits, parse_sections, fuzz)
