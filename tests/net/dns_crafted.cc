/* The resolver against a name server that lies (crafted_dns.py on
 * 127.0.54.1, started by run_crafted_dns.sh): PTR names that are no host
 * names or belong to another address, address records of another type,
 * class or owner, a CNAME to a bad target, a forged reply from another
 * port; and the families of gethostbyname2 and getaddrinfo with IPv6
 * literals and AAAA answers. */
#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>

#include "kelto_test.h"

namespace {

void write_file(const char *file, const char *text)
{
    FILE *f = fopen(file, "w");
    KT_CHECK(f != NULL);
    if (!f) return;
    fputs(text, f);
    fclose(f);
}

void configure()
{
    write_file("Devs:Internet/name_resolution", "nameserver 127.0.54.1\noptions timeout:2 attempts:1\n");
    write_file("Devs:Internet/hosts", "127.0.0.1 localhost\n");
}

sockaddr_in address_of(const char *text)
{
    sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    inet_aton(text, &sa.sin_addr);
    return sa;
}

KT_TEST(ptr_names_that_are_no_host_names)
{
    configure();
    /* A blank; ';' and a newline; a NUL inside a label; a dot inside a
       label; the PTR record of another address. */
    static const char *const refused[] = {"10.9.0.1", "10.9.0.2", "10.9.0.3", "10.9.0.4", "10.9.0.5"};
    KT_FOR_CASES(i, refused) {
        sockaddr_in sa = address_of(refused[i]);
        char host[256] = "unchanged";
        KT_EQ_INT(getnameinfo((sockaddr *)&sa, sizeof sa, host, sizeof host, NULL, 0, NI_NAMEREQD),
                  EAI_NONAME);
        /* Without NI_NAMEREQD, and through gethostbyaddr, the address has
           no name: its numeric text stands for it. */
        KT_EQ_INT(getnameinfo((sockaddr *)&sa, sizeof sa, host, sizeof host, NULL, 0, 0), 0);
        KT_EQ_STR(host, refused[i]);
        hostent *h = gethostbyaddr(&sa.sin_addr, 4, AF_INET);
        KT_CHECK(h != NULL);
        if (h) KT_EQ_STR(h->h_name, refused[i]);
    }
    /* A good name, and one reached through a CNAME (a classless
       delegation). */
    static const struct {
        const char *address, *name;
    } good[] = {{"10.9.0.6", "good.hostile.test"}, {"10.9.0.7", "delegated.hostile.test"}};
    KT_FOR_CASES(i, good) {
        sockaddr_in sa = address_of(good[i].address);
        char host[256];
        KT_EQ_INT(getnameinfo((sockaddr *)&sa, sizeof sa, host, sizeof host, NULL, 0, NI_NAMEREQD), 0);
        KT_EQ_STR(host, good[i].name);
        hostent *h = gethostbyaddr(&sa.sin_addr, 4, AF_INET);
        KT_CHECK(h != NULL);
        if (h) KT_EQ_STR(h->h_name, good[i].name);
    }
}

KT_TEST(address_records_that_answer_another_question)
{
    configure();
    /* Type 257, class CH, another owner, an AAAA record for an A question,
       and an A record behind a CNAME whose target is no host name. */
    static const char *const refused[] = {"type257.hostile.test", "chaos.hostile.test",
                                          "stranger.hostile.test", "aaaa-for-a.hostile.test",
                                          "badcname.hostile.test"};
    KT_FOR_CASES(i, refused) {
        h_errno = 0;
        KT_CHECK(gethostbyname2(refused[i], AF_INET) == NULL);
        KT_EQ_INT(h_errno, HOST_NOT_FOUND);
        hostent he, *res = &he;
        char buf[512];
        int err = 0;
        KT_EQ_INT(gethostbyname_r(refused[i], &he, buf, sizeof buf, &res, &err), ENOENT);
        KT_CHECK(res == NULL);
        KT_EQ_INT(err, HOST_NOT_FOUND);
    }
    /* Of a reply holding all of those and one true record, only the true
       one is taken. */
    static const struct {
        const char *name, *canonical;
        unsigned char last;
    } good[] = {{"good.hostile.test", "good.hostile.test", 1},
                {"alias.hostile.test", "good.hostile.test", 1},
                {"mixed.hostile.test", "mixed.hostile.test", 2},
                /* a forged reply from another port comes first */
                {"wrongport.hostile.test", "wrongport.hostile.test", 3}};
    KT_FOR_CASES(i, good) {
        hostent *h = gethostbyname2(good[i].name, AF_INET);
        KT_CHECK(h != NULL);
        if (!h) continue;
        KT_EQ_STR(h->h_name, good[i].canonical);
        KT_EQ_INT(h->h_length, 4);
        const unsigned char want[4] = {10, 1, 1, good[i].last};
        KT_EQ_MEM(h->h_addr_list[0], want, 4);
        KT_CHECK(h->h_addr_list[1] == NULL);
    }
}

KT_TEST(families_of_the_host_calls)
{
    configure();
    static const unsigned char six[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5};
    static const unsigned char loopback6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    /* gethostbyname2: an answer of the family asked for, or none. */
    static const struct {
        const char *name;
        int af;
        const unsigned char *want; /* NULL: HOST_NOT_FOUND */
    } host_cases[] = {
        {"six.hostile.test", AF_INET6, six},
        {"::1", AF_INET6, loopback6},
        {"2001:db8::5", AF_INET6, six},
        {"10.1.2.3", AF_INET6, NULL},
        {"localhost", AF_INET6, NULL}, /* the hosts file holds IPv4 only */
        {"::1", AF_INET, NULL},
        {"good.hostile.test", AF_INET6, NULL},
    };
    KT_FOR_CASES(i, host_cases) {
        h_errno = 0;
        hostent *h = gethostbyname2(host_cases[i].name, host_cases[i].af);
        if (!host_cases[i].want) {
            KT_CHECK(h == NULL);
            KT_EQ_INT(h_errno, HOST_NOT_FOUND);
            continue;
        }
        KT_CHECK(h != NULL);
        if (!h) continue;
        KT_EQ_INT(h->h_addrtype, AF_INET6);
        KT_EQ_INT(h->h_length, 16);
        KT_EQ_MEM(h->h_addr_list[0], host_cases[i].want, 16);
    }

    /* getaddrinfo: IPv6 literals without the name server, and the family of
       the hints. */
    static const struct {
        const char *node;
        int family;   /* of the hints */
        int result;
        int got;      /* the family of the answer */
        const unsigned char *v6;
    } info_cases[] = {
        {"::1", AF_UNSPEC, 0, AF_INET6, loopback6},
        {"2001:db8::5", AF_UNSPEC, 0, AF_INET6, six},
        {"2001:db8::5", AF_INET6, 0, AF_INET6, six},
        {"six.hostile.test", AF_INET6, 0, AF_INET6, six},
        {"six.hostile.test", AF_UNSPEC, 0, AF_INET6, six},
        {"good.hostile.test", AF_INET, 0, AF_INET, NULL},
        {"good.hostile.test", AF_UNSPEC, 0, AF_INET, NULL},
        {"good.hostile.test", AF_INET6, EAI_NONAME, 0, NULL},
        {"10.1.2.3", AF_INET6, EAI_ADDRFAMILY, 0, NULL},
        {"::1", AF_INET, EAI_ADDRFAMILY, 0, NULL},
    };
    KT_FOR_CASES(i, info_cases) {
        addrinfo hints, *ai = NULL;
        memset(&hints, 0, sizeof hints);
        hints.ai_family = info_cases[i].family;
        hints.ai_socktype = SOCK_STREAM;
        KT_EQ_INT(getaddrinfo(info_cases[i].node, "80", &hints, &ai), info_cases[i].result);
        if (info_cases[i].result || !ai) continue;
        KT_EQ_INT(ai->ai_family, info_cases[i].got);
        if (info_cases[i].got == AF_INET6) {
            const sockaddr_in6 *a = (const sockaddr_in6 *)ai->ai_addr;
            KT_EQ_INT(ai->ai_addrlen, 28);
            KT_EQ_INT(a->sin6_family, AF_INET6);
            KT_EQ_UINT(a->sin6_port, 80);
            KT_EQ_MEM(&a->sin6_addr, info_cases[i].v6, 16);
        } else {
            const sockaddr_in *a = (const sockaddr_in *)ai->ai_addr;
            KT_EQ_INT(ai->ai_addrlen, 16);
            KT_EQ_UINT(a->sin_addr.s_addr, 0x0a010101);
        }
        freeaddrinfo(ai);
    }
    /* The passive address of the family asked for. */
    addrinfo hints, *ai = NULL;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET6;
    hints.ai_flags = AI_PASSIVE;
    KT_EQ_INT(getaddrinfo(NULL, "80", &hints, &ai), 0);
    if (ai) {
        KT_EQ_INT(ai->ai_family, AF_INET6);
        static const unsigned char any6[16] = {0};
        KT_EQ_MEM(&((const sockaddr_in6 *)ai->ai_addr)->sin6_addr, any6, 16);
        freeaddrinfo(ai);
    }
}

} // namespace

KT_MAIN(ptr_names_that_are_no_host_names, address_records_that_answer_another_question,
        families_of_the_host_calls)
