/* Unix-domain sockets: names bound in one program reached by path from
 * another over the loopback interface, the ports given to names, the
 * registry cleaned when the socket closes or its program ends, and a path
 * nobody listens on. */
#include <arpa/inet.h>
#include <errno.h>
#include <stdio.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "kelto_test.h"
#include "net_peer.h"

namespace {

sockaddr_un unix_address(const char *path)
{
    sockaddr_un a;
    memset(&a, 0, sizeof a);
    a.sun_family = AF_UNIX;
    strcpy(a.sun_path, path);
    return a;
}

int bound(const char *path)
{
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a = unix_address(path);
    if (s < 0 || bind(s, (sockaddr *)&a, sizeof a) < 0) return -1;
    return s;
}

unsigned port_of(int s)
{
    sockaddr_in a;
    socklen_t len = sizeof a;
    if (getsockname(s, (sockaddr *)&a, &len) < 0) return 0;
    return ntohs(a.sin_port);
}

int connect_path(const char *path)
{
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a = unix_address(path);
    if (connect(s, (sockaddr *)&a, sizeof a) == 0) return s;
    int e = errno;
    close(s);
    errno = e;
    return -1;
}

// --- peer roles

int peer_client(const char *path)
{
    int s = connect_path(path);
    if (s < 0) return 10;
    write(s, "ping", 4);
    char buf[8];
    ssize_t n = read(s, buf, sizeof buf);
    close(s);
    return n == 4 && !memcmp(buf, "pong", 4) ? 0 : 5;
}

/* Serves one connection and ends without closing its sockets: the
 * program's end closes them. */
int peer_server(const char *path)
{
    int l = bound(path);
    if (l < 0 || listen(l, 1) < 0) return 10;
    int s = accept(l, NULL, NULL);
    if (s < 0) return 11;
    write(s, "hi", 2);
    char c;
    read(s, &c, 1);
    return 0;
}

// --- tests

KT_TEST(ports_of_names)
{
    int a = bound("/tmp/a");
    int b = bound("/tmp/b");
    KT_CHECK(a >= 0 && b >= 0);
    KT_EQ_UINT(port_of(a), 30000);
    KT_EQ_UINT(port_of(b), 30001);
    KT_EQ_INT(close(a), 0);
    int c = bound("/tmp/c");
    KT_EQ_UINT(port_of(c), 30000);
    /* Binding a registered name again moves it to the new socket. */
    int d = bound("/tmp/c");
    KT_CHECK(d >= 0);
    KT_EQ_UINT(port_of(d), 30002);
    KT_EQ_UINT(port_of(c), 30000);
    KT_EQ_INT(listen(d, 1), 0);
    int e = connect_path("/tmp/c");
    KT_CHECK(e >= 0);
    int f = accept(d, NULL, NULL);
    KT_CHECK(f >= 0);
    close(e);
    close(f);
    close(c); /* no entry of its own any more */
    int g = connect_path("/tmp/c");
    KT_CHECK(g >= 0);
    close(g);
    close(d);
    errno = 0;
    KT_EQ_INT(connect_path("/tmp/c"), -1);
    KT_EQ_INT(errno, ENOTCONN);
    close(b);
}

KT_TEST(between_programs)
{
    int l = bound("/tmp/server");
    KT_CHECK(l >= 0);
    KT_EQ_INT(listen(l, 1), 0);
    KT_CHECK(peer::start("client /tmp/server"));
    int s = accept(l, NULL, NULL);
    KT_CHECK(s >= 0);
    char buf[8];
    KT_EQ_INT(read(s, buf, 4), 4);
    KT_EQ_MEM(buf, "ping", 4);
    KT_EQ_INT(write(s, "pong", 4), 4);
    close(s);
    close(l);
    errno = 0;
    KT_EQ_INT(connect_path("/tmp/server"), -1);
    KT_EQ_INT(errno, ENOTCONN);
}

KT_TEST(registry_cleaned_at_program_end)
{
    KT_CHECK(peer::start("server /tmp/ending"));
    int s = -1;
    for (int i = 0; i < 3000 && s < 0; i++) {
        s = connect_path("/tmp/ending");
        if (s < 0) {
            /* Until the server has bound the name it is unknown; between its
               bind and its listen the port refuses. */
            KT_CHECK(errno == ENOTCONN || errno == ECONNREFUSED);
            if (errno != ENOTCONN && errno != ECONNREFUSED) break;
            peer::delay(1);
        }
    }
    KT_CHECK(s >= 0);
    char buf[4];
    KT_EQ_INT(read(s, buf, 2), 2);
    KT_EQ_MEM(buf, "hi", 2);
    KT_EQ_INT(write(s, "x", 1), 1);
    /* The server's program ends; its name goes with it. */
    int gone = 0;
    for (int i = 0; i < 3000 && !gone; i++) {
        int t = connect_path("/tmp/ending");
        if (t < 0 && errno == ENOTCONN) gone = 1;
        else {
            if (t >= 0) close(t);
            peer::delay(1);
        }
    }
    KT_CHECK(gone);
    close(s);
}

KT_TEST(addresses_and_errors)
{
    errno = 0;
    KT_EQ_INT(connect_path("/tmp/nobody"), -1);
    KT_EQ_INT(errno, ENOTCONN);
    /* An address with its length in byte 0 is an AF_INET one. */
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_len = 16;
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    KT_EQ_INT(bind(s, (sockaddr *)&a, sizeof a), 0);
    KT_CHECK(port_of(s) != 0);
    close(s);
    /* A path that does not end within the registry's 1024 bytes. */
    static char big[1100];
    big[0] = AF_UNIX;
    memset(big + 1, 'p', sizeof big - 2);
    s = socket(AF_UNIX, SOCK_STREAM, 0);
    errno = 0;
    KT_EQ_INT(bind(s, (sockaddr *)big, sizeof big), -1);
    KT_EQ_INT(errno, ENAMETOOLONG);
    errno = 0;
    KT_EQ_INT(connect(s, (sockaddr *)big, sizeof big), -1);
    KT_EQ_INT(errno, ENAMETOOLONG);
    close(s);
}

/* Serves one connection to itself through a Unix-domain name: bind,
   listen, connect by the name, exchange a byte. */
bool serves_itself(int l, const char *path)
{
    if (l < 0 || listen(l, 1) < 0) return false;
    int c = connect_path(path);
    if (c < 0) return false;
    int s = accept(l, NULL, NULL);
    char byte = 0;
    bool ok = s >= 0 && write(c, "u", 1) == 1 && read(s, &byte, 1) == 1 && byte == 'u';
    if (s >= 0) close(s);
    close(c);
    return ok;
}

KT_TEST(loopback_port_taken_on_the_host)
{
    /* The port the next name would get is taken by a listening socket that
       is not one of the registry's (it could as well be another host
       program's): the name takes the next free port. */
    int probe = bound("/tmp/probe");
    KT_CHECK(probe >= 0);
    const unsigned taken = port_of(probe);
    close(probe);
    int other = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    KT_EQ_INT(setsockopt(other, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one), 0);
    sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = htons((unsigned short)taken);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    KT_EQ_INT(bind(other, (sockaddr *)&a, sizeof a), 0);
    KT_EQ_INT(listen(other, 1), 0);
    int l = bound("/tmp/moved");
    KT_CHECK(l >= 0);
    KT_CHECK(port_of(l) != taken && port_of(l) >= 30000);
    KT_CHECK(serves_itself(l, "/tmp/moved"));
    close(l);
    close(other);

    /* A host socket bound to the port with address reuse but not yet
       listening shares the bind; when it listens first, the name's listen
       moves the name to another port (as between two systems that bind at
       the same moment). */
    probe = bound("/tmp/probe");
    KT_CHECK(probe >= 0);
    const unsigned shared = port_of(probe);
    close(probe);
    other = socket(AF_INET, SOCK_STREAM, 0);
    KT_EQ_INT(setsockopt(other, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one), 0);
    a.sin_port = htons((unsigned short)shared);
    KT_EQ_INT(bind(other, (sockaddr *)&a, sizeof a), 0);
    l = bound("/tmp/raced");
    KT_CHECK(l >= 0);
    KT_EQ_UINT(port_of(l), shared);
    KT_EQ_INT(listen(other, 1), 0);
    KT_CHECK(serves_itself(l, "/tmp/raced"));
    KT_CHECK(port_of(l) != shared && port_of(l) >= 30000);
    close(l);
    close(other);
    /* A socket without a name keeps the host's refusal. */
    int first = socket(AF_INET, SOCK_STREAM, 0), plain = socket(AF_INET, SOCK_STREAM, 0);
    KT_EQ_INT(setsockopt(first, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one), 0);
    KT_EQ_INT(setsockopt(plain, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one), 0);
    a.sin_port = 0;
    KT_EQ_INT(bind(first, (sockaddr *)&a, sizeof a), 0);
    a.sin_port = htons((unsigned short)port_of(first));
    KT_EQ_INT(bind(plain, (sockaddr *)&a, sizeof a), 0);
    KT_EQ_INT(listen(first, 1), 0);
    errno = 0;
    KT_EQ_INT(listen(plain, 1), -1);
    KT_EQ_INT(errno, EADDRINUSE);
    close(plain);
    close(first);
}

/* One of two simulated systems running at once (run_unix_systems.sh): both
   bind the same name in their own registry, listen, and wait until the
   other holds its listener too, then each serves itself. The host file
   DIR/readyN tells the other that system N listens. */
int two_systems(const char *dir, const char *self, const char *other)
{
    int l = bound("/tmp/shared-name");
    if (l < 0 || listen(l, 1) < 0) return 10;
    char path[300];
    snprintf(path, sizeof path, "HOST:%s/ready%s", dir + 1, self);
    FILE *f = fopen(path, "w");
    if (!f) return 11;
    fclose(f);
    snprintf(path, sizeof path, "HOST:%s/ready%s", dir + 1, other);
    bool both = false;
    for (int i = 0; i < 1000 && !both; i++) {
        FILE *o = fopen(path, "r");
        if (o) {
            fclose(o);
            both = true;
        } else {
            peer::delay(1);
        }
    }
    if (!both) return 12;
    if (!serves_itself(l, "/tmp/shared-name")) return 13;
    close(l);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    peer::self_path = argv[0];
    if (argc >= 3 && !strcmp(argv[1], "client")) return peer_client(argv[2]);
    if (argc >= 3 && !strcmp(argv[1], "server")) return peer_server(argv[2]);
    if (argc >= 5 && !strcmp(argv[1], "system")) return two_systems(argv[2], argv[3], argv[4]);
    static const kt_fn fns[] = {ports_of_names, between_programs, registry_cleaned_at_program_end,
                                addresses_and_errors, loopback_port_taken_on_the_host};
    return kt_run(fns, sizeof fns / sizeof fns[0],
                  "ports_of_names, between_programs, registry_cleaned_at_program_end, "
                  "addresses_and_errors, loopback_port_taken_on_the_host");
}
