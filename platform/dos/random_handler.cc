// The "RANDOM:" handler: every read gives bytes from the host's random
// source; writes are taken and dropped (the source needs no seed).
#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "dos_internal.h"

namespace plat {

namespace {
bool random_withheld = false;
}

void withhold_random_handler()
{
    random_withheld = true;
}

bool is_random_name(const char *name)
{
    return !random_withheld && is_device_name(name, "RANDOM");
}

BPTR random_open(int32 mode)
{
    auto *rec = new FileRec;
    rec->type = FileRec::Type::random;
    rec->mode = mode;
    return new_file(rec);
}

int32 random_read(APTR buffer, int32 length)
{
    char *p = static_cast<char *>(buffer);
    int32 done = 0;
    while (done < length) {
        ssize_t n = getrandom(p + done, std::size_t(length - done), 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            set_ioerr(error_from_errno(errno));
            return done ? done : -1;
        }
        done += static_cast<int32>(n);
    }
    set_ioerr(0);
    return done;
}

} // namespace plat
