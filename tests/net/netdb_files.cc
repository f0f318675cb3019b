/* The hosts and services files (lookups, comments, overlong lines) and
 * malformed DNS replies from a small fake name server in the test: pointer
 * loops, pointers past the message, truncated records, counts larger than
 * the message, an overlong name and a wrong record length give no address,
 * never a crash or a read outside the reply. */
#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "kelto_test.h"
#include "../files/worker.h"

namespace {

void write_file(const char *name, const char *text)
{
    FILE *f = fopen(name, "w");
    KT_CHECK(f != NULL);
    if (!f) return;
    fputs(text, f);
    fclose(f);
}

void setup_files()
{
    /* DNS is asked only for 127.0.53.3 (the fake server below). */
    write_file("Devs:Internet/name_resolution", "nameserver 127.0.53.3\noptions timeout:1 attempts:1 ndots:1\n");
    static char hosts[2048];
    strcpy(hosts, "# the test's hosts\n127.0.0.1 localhost loghost # comment localhostx\n"
                  "10.0.0.5\tserver.lan server\n::1 v6only\n");
    /* An overlong line whose tail looks like an entry of its own. */
    size_t n = strlen(hosts);
    memset(hosts + n, 'x', 600);
    strcpy(hosts + n + 600, " 10.9.9.9 tailname\n10.0.0.6 after.lan\n");
    write_file("Devs:Internet/hosts", hosts);
    static char services[1024];
    strcpy(services, "# services\nsmtp\t25/tcp mail\ndomain 53/udp\ndomain 53/tcp\n");
    n = strlen(services);
    memset(services + n, 'y', 200);
    strcpy(services + n + 200, " tailserv 7777/tcp\nlate 4444/udp\n");
    write_file("Devs:Internet/services", services);
}

KT_TEST(hosts_file)
{
    hostent *h = gethostbyname("loghost");
    KT_CHECK(h != NULL);
    if (h) {
        KT_EQ_STR(h->h_name, "localhost");
        KT_EQ_UINT(*(const uint32_t *)h->h_addr_list[0], 0x7f000001);
        KT_CHECK(h->h_addr_list[1] == NULL);
    }
    h = gethostbyname("server");
    KT_CHECK(h != NULL && !strcmp(h->h_name, "server.lan"));
    h = gethostbyname("after.lan");
    KT_CHECK(h != NULL);
    /* An IPv6 line gives no address and no DNS lookup. */
    h_errno = 0;
    KT_CHECK(gethostbyname("v6only") == NULL);
    KT_EQ_INT(h_errno, HOST_NOT_FOUND);
    /* Inside a comment, inside a longer word, in the tail of an overlong
       line: not found here (the fake server then refuses the name). */
    KT_CHECK(gethostbyname("localhostx.lan") == NULL);
    KT_CHECK(gethostbyname("tailname.lan") == NULL);
    char host[64];
    sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = 0x0a000005;
    KT_EQ_INT(getnameinfo((sockaddr *)&sa, sizeof sa, host, sizeof host, NULL, 0, 0), 0);
    KT_EQ_STR(host, "server.lan");
    addrinfo *ai = NULL;
    addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_flags = AI_CANONNAME;
    KT_EQ_INT(getaddrinfo("server", "smtp", &hints, &ai), 0);
    if (ai) {
        KT_EQ_UINT(((sockaddr_in *)ai->ai_addr)->sin_port, 25);
        KT_EQ_STR(ai->ai_canonname, "server.lan");
        freeaddrinfo(ai);
    }
}

KT_TEST(services_file)
{
    servent *s = getservbyname("mail", "tcp");
    KT_CHECK(s != NULL);
    if (s) {
        KT_EQ_INT(s->s_port, 25);
        KT_EQ_STR(s->s_proto, "tcp");
        KT_EQ_STR(s->s_name, "mail");
    }
    servent se, *res = &se;
    char buf[64];
    KT_EQ_INT(getservbyname_r("smtp", NULL, &se, buf, sizeof buf, &res), 0);
    KT_EQ_INT(getservbyname_r("smtp", "udp", &se, buf, sizeof buf, &res), ENOENT);
    KT_EQ_INT(getservbyname_r("domain", "udp", &se, buf, sizeof buf, &res), 0);
    KT_EQ_STR(se.s_proto, "udp");
    KT_EQ_INT(getservbyname_r("80", "tcp", &se, buf, sizeof buf, &res), ENOENT);
    KT_EQ_INT(getservbyname_r("smtp", "sctp", &se, buf, sizeof buf, &res), EINVAL);
    KT_EQ_INT(getservbyname_r("tailserv", NULL, &se, buf, sizeof buf, &res), ENOENT);
    KT_EQ_INT(getservbyname_r("late", NULL, &se, buf, sizeof buf, &res), 0);
    KT_EQ_INT(se.s_port, 4444);
    KT_EQ_INT(getservbyport_r(25, NULL, &se, buf, sizeof buf, &res), 0);
    KT_EQ_STR(se.s_name, "smtp");
    KT_EQ_STR(se.s_proto, "tcp");
    KT_EQ_INT(getservbyport_r(53, "udp", &se, buf, sizeof buf, &res), 0);
    KT_EQ_STR(se.s_name, "domain");
    KT_EQ_INT(getservbyport_r(7777, "tcp", &se, buf, sizeof buf, &res), ENOENT);
    char serv[8];
    sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = 53;
    KT_EQ_INT(getnameinfo((sockaddr *)&sa, sizeof sa, NULL, 0, serv, sizeof serv, NI_DGRAM), 0);
    KT_EQ_STR(serv, "domain");
    KT_EQ_INT(getnameinfo((sockaddr *)&sa, sizeof sa, NULL, 0, serv, 6, NI_DGRAM), EAI_OVERFLOW);
    sa.sin_port = 4;
    KT_EQ_INT(getnameinfo((sockaddr *)&sa, sizeof sa, NULL, 0, serv, sizeof serv, 0), 0);
    KT_EQ_STR(serv, "4");
}

// --- the fake name server

const unsigned char question[] = {3, 'b', 'a', 'd', 4, 't', 'e', 's', 't', 0, 0, 1, 0, 1};

/* Builds the reply of case k to a query; returns its length. */
int malformed_reply(int k, const unsigned char *query, unsigned char *r)
{
    memcpy(r, query, 2);
    r[2] = 0x81;
    r[3] = 0x80;
    r[4] = 0; r[5] = 1; r[6] = 0; r[7] = 1; r[8] = r[9] = r[10] = r[11] = 0;
    int n = 12;
    memcpy(r + n, question, sizeof question);
    n += sizeof question;
    static const unsigned char a_tail[] = {0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 10, 0, 0, 1};
    switch (k) {
    case 0: /* the answer's name points at itself */
        r[n] = 0xC0; r[n + 1] = (unsigned char)n; n += 2;
        memcpy(r + n, a_tail, sizeof a_tail); n += sizeof a_tail;
        /* ... and a CNAME whose target loops */
        r[6] = 0; r[7] = 2;
        r[n++] = 0xC0; r[n++] = 12;
        r[n++] = 0; r[n++] = 5; r[n++] = 0; r[n++] = 1; r[n++] = 0; r[n++] = 0; r[n++] = 0; r[n++] = 1;
        r[n++] = 0; r[n++] = 2; r[n] = 0xC0; r[n + 1] = (unsigned char)n; n += 2;
        break;
    case 1: /* a CNAME target pointing past the message */
        r[n++] = 0xC0; r[n++] = 12;
        r[n++] = 0; r[n++] = 5; r[n++] = 0; r[n++] = 1; r[n++] = 0; r[n++] = 0; r[n++] = 0; r[n++] = 1;
        r[n++] = 0; r[n++] = 2; r[n++] = 0xC1; r[n++] = 0xFF;
        break;
    case 2: /* a record cut short */
        r[n++] = 0xC0; r[n++] = 12;
        memcpy(r + n, a_tail, 8); n += 8;
        break;
    case 3: /* counts larger than the message */
        r[6] = 0; r[7] = 40; r[4] = 0; r[5] = 20;
        break;
    case 4: { /* an answer name longer than 255 bytes */
        for (int i = 0; i < 5; i++) {
            r[n++] = 60;
            memset(r + n, 'q', 60);
            n += 60;
        }
        r[n++] = 0;
        memcpy(r + n, a_tail, sizeof a_tail); n += sizeof a_tail;
        break;
    }
    case 5: /* an A record of 5 bytes */
        r[n++] = 0xC0; r[n++] = 12;
        memcpy(r + n, a_tail, sizeof a_tail);
        r[n + 9] = 5;
        n += sizeof a_tail;
        r[n++] = 7;
        break;
    default: /* a record length running past the end */
        r[n++] = 0xC0; r[n++] = 12;
        memcpy(r + n, a_tail, sizeof a_tail);
        r[n + 8] = 0x7F;
        n += sizeof a_tail;
        break;
    }
    return n;
}

constexpr int malformed_cases = 7;
volatile int server_ready, server_fd = -1;

void serve(worker::job *)
{
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = 53;
    a.sin_addr.s_addr = inet_addr("127.0.53.3");
    if (s < 0 || bind(s, (sockaddr *)&a, sizeof a) < 0) {
        server_ready = -1;
        return;
    }
    server_fd = s;
    server_ready = 1;
    for (int k = 0; k < malformed_cases; k++) {
        unsigned char q[512], r[600];
        sockaddr_in from;
        socklen_t len = sizeof from;
        ssize_t n = recvfrom(s, q, sizeof q, 0, (sockaddr *)&from, &len);
        if (n < 12) break;
        const int m = malformed_reply(k, q, r);
        sendto(s, r, (size_t)m, 0, (sockaddr *)&from, len);
    }
    close(s);
}

KT_TEST(malformed_replies)
{
    worker::job j;
    KT_CHECK(worker::start(&j, serve, "fake name server"));
    for (int i = 0; i < 500 && !server_ready; i++) worker::dos()->Delay(worker::dos(), 1);
    KT_EQ_INT(server_ready, 1);
    if (server_ready != 1) return;
    for (int k = 0; k < malformed_cases; k++) {
        {
            char name[32] = "bad.test";
            hostent he, *res = &he;
            static char buf[2048];
            int err = 0;
            int r = gethostbyname_r(name, &he, buf, sizeof buf, &res, &err);
            /* No address comes out of a malformed reply. */
            kt_state.row = k;
            KT_CHECK(r != 0);
            KT_CHECK(res == NULL);
        }
    }
    kt_state.row = -1;
    KT_CHECK(worker::wait(&j));
}

} // namespace

int main(void)
{
    setup_files();
    static const kt_fn fns[] = {hosts_file, services_file, malformed_replies};
    return kt_run(fns, 3, "hosts_file, services_file, malformed_replies");
}
