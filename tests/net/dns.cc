/* The resolver against a real name server (dnsmasq on 127.0.53.1, started
 * by run_dns.sh): the configuration file, res_query of each record type,
 * res_search and res_querydomain, NXDOMAIN and NODATA; and, run with the
 * argument "silent", a server that never answers, which gives TRY_AGAIN
 * after the configured attempts and time-out. */
#include <arpa/nameser.h>
#include <errno.h>
#include <netdb.h>
#include <resolv.h>
#include <stdio.h>
#include <string.h>
#include <sys/time.h>

#include "kelto_test.h"

namespace {

// Opening with "w" truncates the file, so each call replaces the whole configuration and no
// setting of an earlier test survives it.
void write_config(const char *text)
{
    FILE *f = fopen("Devs:Internet/name_resolution", "w");
    KT_CHECK(f != NULL);
    if (!f) return;
    fputs(text, f);
    fclose(f);
}

/* The first answer of a reply of the given type, or NULL. */
bool first_answer(const unsigned char *reply, int length, int type, ns_rr *rr)
{
    // ns_initparse checks the message and fills h with the section counts and offsets that
    // ns_parserr needs. Records of other types are stepped over, which matters when a CNAME comes
    // before the address. After a false result rr may still hold a record of another type.
    ns_msg h;
    if (ns_initparse(reply, length, &h) < 0) return false;
    for (int i = 0; i < ns_msg_count(h, ns_s_an); i++)
        if (ns_parserr(&h, ns_s_an, i, rr) == 0 && rr->type == type) return true;
    return false;
}

KT_TEST(records_of_each_type)
{
    // This has to run before the first query. The next three tests of the normal run write no
    // configuration of their own and depend on this server, the search domain and ndots.
    write_config("# not a comment, an ignored line\n"
                 "nameserver 127.0.53.1\n"
                 "options timeout:5 attempts:2 ndots:1\n"
                 "search kelto.test\n");
    unsigned char reply[512];
    ns_rr rr;
    int n = res_query("www.kelto.test", C_IN, T_A, reply, sizeof reply);
    // A DNS header takes 12 bytes, so a longer reply carries more than the bare header.
    KT_CHECK(n > 12);
    KT_CHECK(first_answer(reply, n, T_A, &rr));
    KT_EQ_INT(rr.rdlength, 4);
    static const unsigned char www[4] = {10, 1, 2, 3};
    if (rr.rdata) KT_EQ_MEM(rr.rdata, www, 4);
    KT_EQ_STR(rr.name, "www.kelto.test");

    n = res_query("alias.kelto.test", C_IN, T_A, reply, sizeof reply);
    KT_CHECK(n > 12);
    // The question was for an A record, but for an alias the server puts the CNAME into the answer
    // section too, and that is the record picked out here.
    KT_CHECK(first_answer(reply, n, T_CNAME, &rr));
    char name[256];
    // A name inside record data may be compressed, that is, point back to an earlier place in the
    // message. dn_expand therefore gets the start and end of the whole reply besides the record's
    // own data.
    KT_CHECK(dn_expand(reply, reply + n, rr.rdata, name, sizeof name) > 0);
    KT_EQ_STR(name, "www.kelto.test");

    n = res_query("kelto.test", C_IN, T_MX, reply, sizeof reply);
    KT_CHECK(n > 12);
    KT_CHECK(first_answer(reply, n, T_MX, &rr));
    // MX data is a 16-bit preference followed by the exchange's name, which is why the name is
    // expanded from offset 2.
    KT_EQ_UINT(ns_get16(rr.rdata), 10);
    KT_CHECK(dn_expand(reply, reply + n, rr.rdata + 2, name, sizeof name) > 0);
    KT_EQ_STR(name, "mail.kelto.test");

    n = res_query("kelto.test", C_IN, T_TXT, reply, sizeof reply);
    KT_CHECK(n > 12);
    KT_CHECK(first_answer(reply, n, T_TXT, &rr));
    static const char text[] = "hello from the name server";
    // TXT data is a length byte followed by that many characters without a terminator. The text
    // has 26 characters, and sizeof counts its NUL as well, hence the - 1.
    KT_EQ_INT(rr.rdata[0], sizeof text - 1);
    KT_EQ_MEM(rr.rdata + 1, text, sizeof text - 1);

    // A reverse lookup writes the address's octets in reverse order under in-addr.arpa.
    n = res_query("3.2.1.10.in-addr.arpa", C_IN, T_PTR, reply, sizeof reply);
    KT_CHECK(n > 12);
    KT_CHECK(first_answer(reply, n, T_PTR, &rr));
    KT_CHECK(dn_expand(reply, reply + n, rr.rdata, name, sizeof name) > 0);
    KT_EQ_STR(name, "www.kelto.test");

    n = res_querydomain("two", "kelto.test", C_IN, T_A, reply, sizeof reply);
    KT_CHECK(n > 12);
    KT_CHECK(first_answer(reply, n, T_A, &rr));
    KT_EQ_UINT(rr.rdata[3], 4);
    // The trailing dot marks the name as complete, so the search domain is not needed to find it.
    n = res_search("two.kelto.test.", C_IN, T_A, reply, sizeof reply);
    KT_CHECK(n > 12);
}

KT_TEST(errors_of_the_server)
{
    unsigned char reply[512];
    // h_errno is cleared before each query whose code is checked, so that a value left by an
    // earlier call cannot satisfy the check.
    h_errno = 0;
    KT_EQ_INT(res_query("nobody.kelto.test", C_IN, T_A, reply, sizeof reply), -1);
    KT_EQ_INT(h_errno, HOST_NOT_FOUND);
    h_errno = 0;
    // The name exists, as its A record shows, but has no MX record. This must be told apart from
    // an unknown name.
    KT_EQ_INT(res_query("www.kelto.test", C_IN, T_MX, reply, sizeof reply), -1);
    KT_EQ_INT(h_errno, NO_DATA);
    /* Queries that cannot be built. */
    KT_EQ_INT(res_query("a..kelto.test", C_IN, T_A, reply, sizeof reply), -1);
    char long_label[80];
    // A label may have at most 63 bytes, so 64 is the smallest length that must be refused.
    memset(long_label, 'x', 64);
    strcpy(long_label + 64, ".test");
    KT_EQ_INT(res_query(long_label, C_IN, T_A, reply, sizeof reply), -1);
    char big[300];
    // 299 characters without a dot break both the label limit and the limit on the whole name.
    memset(big, 'a', sizeof big);
    big[299] = 0;
    KT_EQ_INT(res_querydomain(big, "kelto.test", C_IN, T_A, reply, sizeof reply), -1);
}

KT_TEST(host_lookups)
{
    /* The search list: "www" has fewer dots than ndots 1 and is tried as
       www.kelto.test; a name with a dot only as it is. */
    hostent *h = gethostbyname("www");
    KT_CHECK(h != NULL);
    if (h) {
        KT_EQ_STR(h->h_name, "www.kelto.test");
        KT_EQ_INT(h->h_addrtype, AF_INET);
        KT_EQ_INT(h->h_length, 4);
        static const unsigned char www[4] = {10, 1, 2, 3};
        KT_EQ_MEM(h->h_addr_list[0], www, 4);
        // The expected order is the full name found through the search list first, then the name
        // as the caller gave it.
        KT_CHECK(h->h_aliases[0] && !strcmp(h->h_aliases[0], "www.kelto.test"));
        KT_CHECK(h->h_aliases[1] && !strcmp(h->h_aliases[1], "www"));
    }
    /* A CNAME gives the canonical name. */
    h = gethostbyname("alias.kelto.test");
    KT_CHECK(h != NULL);
    if (h) KT_EQ_STR(h->h_name, "www.kelto.test");
    h_errno = 0;
    KT_CHECK(gethostbyname("nobody.kelto.test") == NULL);
    KT_EQ_INT(h_errno, HOST_NOT_FOUND);
    /* A numeric text needs no server. */
    h = gethostbyname("10.9.8.7");
    KT_CHECK(h != NULL && !strcmp(h->h_name, "10.9.8.7") && h->h_aliases[0] && !h->h_aliases[1]);
    errno = 0;
    KT_CHECK(gethostbyname(NULL) == NULL);
    KT_EQ_INT(errno, EFAULT);
    /* The re-entrant form with too small a buffer. */
    hostent he, *res = &he;
    // The name alone takes 15 bytes with its NUL, which leaves one byte for the address and the
    // pointer lists.
    char small[16];
    int err = 0;
    KT_EQ_INT(gethostbyname_r("www.kelto.test", &he, small, sizeof small, &res, &err), ERANGE);
    // res started out pointing at he, so NULL here proves that the failing call reset it.
    KT_CHECK(res == NULL);

    /* Reverse: the PTR record, and an address without one. */
    const unsigned char addr[4] = {10, 1, 2, 3};
    h = gethostbyaddr(addr, 4, AF_INET);
    KT_CHECK(h != NULL);
    if (h) KT_EQ_STR(h->h_name, "www.kelto.test");
    const unsigned char other[4] = {127, 53, 9, 9};
    h = gethostbyaddr(other, 4, AF_INET);
    KT_CHECK(h != NULL);
    // Without a PTR record the call still succeeds, with the address as text for a name.
    // NI_NAMEREQD below turns the same case into an error.
    if (h) KT_EQ_STR(h->h_name, "127.53.9.9");

    sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    // The port is stored without htons, which relies on a big-endian machine, where host and
    // network order agree.
    sa.sin_port = 25;
    memcpy(&sa.sin_addr, addr, 4);
    char host[64], serv[16];
    KT_EQ_INT(getnameinfo((sockaddr *)&sa, sizeof sa, host, sizeof host, serv, sizeof serv, 0), 0);
    KT_EQ_STR(host, "www.kelto.test");
    KT_EQ_INT(getnameinfo((sockaddr *)&sa, sizeof sa, host, sizeof host, serv, sizeof serv,
                          NI_NUMERICHOST | NI_NUMERICSERV), 0);
    KT_EQ_STR(host, "10.1.2.3");
    KT_EQ_STR(serv, "25");
    // The numeric text has 8 characters and needs 9 bytes with its NUL, so a size of 8 is one too
    // few.
    KT_EQ_INT(getnameinfo((sockaddr *)&sa, sizeof sa, host, 8, NULL, 0, NI_NUMERICHOST), EAI_OVERFLOW);
    memcpy(&sa.sin_addr, other, 4);
    KT_EQ_INT(getnameinfo((sockaddr *)&sa, sizeof sa, host, sizeof host, NULL, 0, NI_NAMEREQD), EAI_NONAME);
}

KT_TEST(address_info)
{
    addrinfo hints, *ai = NULL;
    memset(&hints, 0, sizeof hints);
    hints.ai_flags = AI_CANONNAME;
    hints.ai_socktype = SOCK_STREAM;
    // Two steps are covered at once: the search list completes "alias", and its CNAME then leads
    // to the canonical name checked below. The socket type in the hints limits the result to a
    // single entry.
    KT_EQ_INT(getaddrinfo("alias", "8080", &hints, &ai), 0);
    if (ai) {
        const sockaddr_in *a = (const sockaddr_in *)ai->ai_addr;
        KT_EQ_INT(ai->ai_family, AF_INET);
        KT_EQ_INT(ai->ai_addrlen, 16);
        KT_EQ_UINT(a->sin_port, 8080);
        KT_EQ_UINT(a->sin_addr.s_addr, 0x0a010203);
        KT_CHECK(ai->ai_canonname && !strcmp(ai->ai_canonname, "www.kelto.test"));
        KT_EQ_INT(ai->ai_socktype, SOCK_STREAM);
        KT_CHECK(ai->ai_next == NULL);
        freeaddrinfo(ai);
    }
    ai = NULL;
    KT_EQ_INT(getaddrinfo("two.kelto.test", NULL, NULL, &ai), 0);
    if (ai) {
        KT_CHECK(ai->ai_canonname == NULL);
        KT_EQ_UINT(((const sockaddr_in *)ai->ai_addr)->sin_addr.s_addr, 0x0a010204);
        freeaddrinfo(ai);
    }
    KT_EQ_INT(getaddrinfo("nobody.kelto.test", NULL, NULL, &ai), EAI_NONAME);
    /* Numeric hosts and the passive address. */
    ai = NULL;
    KT_EQ_INT(getaddrinfo("127.0.0.1", "25", NULL, &ai), 0);
    if (ai) {
        KT_EQ_UINT(((const sockaddr_in *)ai->ai_addr)->sin_port, 25);
        freeaddrinfo(ai);
    }
    // With neither a host nor AI_PASSIVE there is no address to give, and this library is expected
    // to refuse rather than fall back to loopback.
    KT_EQ_INT(getaddrinfo(NULL, "80", NULL, &ai), EAI_NONAME);
    memset(&hints, 0, sizeof hints);
    hints.ai_flags = AI_PASSIVE;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = 17;
    ai = NULL;
    KT_EQ_INT(getaddrinfo(NULL, "80", &hints, &ai), 0);
    if (ai) {
        const sockaddr_in *a = (const sockaddr_in *)ai->ai_addr;
        KT_EQ_UINT(a->sin_addr.s_addr, 0);
        KT_EQ_UINT(a->sin_port, 80);
        KT_EQ_INT(ai->ai_socktype, SOCK_DGRAM);
        KT_EQ_INT(ai->ai_protocol, 17);
        freeaddrinfo(ai);
    }
    hints.ai_flags = 0x4; /* a flag the library does not take */
    KT_EQ_INT(getaddrinfo("127.0.0.1", NULL, &hints, &ai), EAI_BADFLAGS);
    // Each bad value is put back to 0 before the next is tried, so every call has one invalid
    // field and its error code can be matched to it.
    hints.ai_flags = 0;
    hints.ai_socktype = SOCK_RAW;
    KT_EQ_INT(getaddrinfo("127.0.0.1", NULL, &hints, &ai), EAI_SOCKTYPE);
    hints.ai_socktype = 0;
    hints.ai_family = 99;
    KT_EQ_INT(getaddrinfo("127.0.0.1", NULL, &hints, &ai), EAI_FAMILY);
    // 65536 is one above the largest 16-bit port. The next service ends in the letter o, so a
    // number parsed only in part must not be accepted.
    KT_EQ_INT(getaddrinfo("127.0.0.1", "65536", NULL, &ai), EAI_NONAME);
    KT_EQ_INT(getaddrinfo("127.0.0.1", "8o", NULL, &ai), EAI_NONAME);
    freeaddrinfo(NULL);
}

KT_TEST(query_messages)
{
    unsigned char q[300];
    // 12 bytes of header, 1 for the root name and 4 for type and class make 17. For "a.b" the name
    // takes 1+1+1+1+1 = 5 bytes, which gives 21.
    KT_EQ_INT(res_mkquery(0, ".", C_IN, T_A, NULL, 0, NULL, q, sizeof q), 17);
    KT_EQ_INT(res_mkquery(0, "", C_IN, T_A, NULL, 0, NULL, q, sizeof q), 17);
    KT_EQ_INT(res_mkquery(0, "a.b", C_IN, T_MX, NULL, 0, NULL, q, sizeof q), 21);
    static const unsigned char body[] = {0x01, 0x20, 0, 1, 0, 0, 0, 0, 0, 0,
                                         1, 'a', 1, 'b', 0, 0, 15, 0, 1};
    // The comparison starts at offset 2 because the first two bytes are the query's id, which is
    // not fixed.
    KT_EQ_MEM(q + 2, body, sizeof body);
    KT_EQ_INT(res_mkquery(0, "a.b.", C_IN, T_MX, NULL, 0, NULL, q, sizeof q), 21);
    // One trailing dot is accepted, but a second one makes an empty label. The calls after it pass
    // a buffer one byte short of 21, an opcode too big for its 4 bits and a class above 255.
    KT_EQ_INT(res_mkquery(0, "a.b..", C_IN, T_MX, NULL, 0, NULL, q, sizeof q), -1);
    KT_EQ_INT(res_mkquery(0, "a.b", C_IN, T_MX, NULL, 0, NULL, q, 20), -1);
    KT_EQ_INT(res_mkquery(16, "a.b", C_IN, T_MX, NULL, 0, NULL, q, sizeof q), -1);
    KT_EQ_INT(res_mkquery(0, "a.b", 256, T_MX, NULL, 0, NULL, q, sizeof q), -1);
    char name[300];
    // The result is 126 one-letter labels and a last label "aa": 126 * 2 + 3 + 1 = 256 bytes in
    // the message, one over the limit of 255. The message would need 272 bytes, so the 300 of q
    // are not what makes the call fail.
    for (int i = 0; i < 254; i++) name[i] = (i % 2) ? '.' : 'a';
    name[253] = 'a';
    name[254] = 0;
    KT_EQ_INT(res_mkquery(0, name, C_IN, T_A, NULL, 0, NULL, q, sizeof q), -1);
    KT_CHECK(__res_state() == __res_state());
    KT_EQ_INT(res_init(), 0);
}

KT_TEST(silent_server)
{
    /* Nothing listens on 127.0.53.2; the fourth server line is ignored and
       "=" may stand for the blank. */
    write_config("nameserver=127.0.53.2\n"
                 "options timeout:1 attempts:2\n"
                 "nameserver 127.0.53.2\nnameserver 127.0.53.2\nnameserver 127.0.53.1\n");
    unsigned char reply[512];
    timeval t0, t1;
    gettimeofday(&t0, NULL);
    h_errno = 0;
    KT_EQ_INT(res_query("www.kelto.test", C_IN, T_A, reply, sizeof reply), -1);
    gettimeofday(&t1, NULL);
    KT_EQ_INT(h_errno, TRY_AGAIN);
    const long ms = (t1.tv_sec - t0.tv_sec) * 1000 + (t1.tv_usec - t0.tv_usec) / 1000;
    // Two attempts of one second come to about 2000 ms. Waiting a full second for each of three
    // server entries in both attempts would take 6000 ms and fail here.
    KT_CHECK(ms >= 900 && ms < 3000);
    unsigned char q[64];
    int n = res_mkquery(0, "x.test", C_IN, T_A, NULL, 0, NULL, q, sizeof q);
    KT_EQ_INT(res_send(q, n, reply, sizeof reply), -1);
    /* The host calls: a temporary failure, not an unknown name. */
    h_errno = 0;
    KT_CHECK(gethostbyname("www.kelto.test") == NULL);
    KT_EQ_INT(h_errno, TRY_AGAIN);
    addrinfo *ai = NULL;
    KT_EQ_INT(getaddrinfo("www.kelto.test", NULL, NULL, &ai), EAI_AGAIN);
}

} // namespace

// The silent server has a run of its own because its test replaces the configuration the other
// tests need. In the normal run records_of_each_type must stay first, since it writes that
// configuration. The counts and the name strings have to follow the arrays when a test is added.
int main(int argc, char **argv)
{
    if (argc >= 2 && !strcmp(argv[1], "silent")) {
        static const kt_fn fns[] = {silent_server, query_messages};
        return kt_run(fns, 2, "silent_server, query_messages");
    }
    static const kt_fn fns[] = {records_of_each_type, errors_of_the_server, host_lookups, address_info};
    return kt_run(fns, 4, "records_of_each_type, errors_of_the_server, host_lookups, address_info");
}
