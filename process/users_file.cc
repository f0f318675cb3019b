// getpwnam_r and getpwuid_r over the local users file "Devs:Internet/users":
// one entry a line of KEY=value fields (NAME, PASSWORD, UID, GID, GECOS,
// DIR, SHELL), "#" starting a comment line. The entry's strings are stored
// in the caller's buffer.
#include "process_internal.h"

#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace kelto::process {

namespace {

constexpr uint32 value_max = 64;

// The value of the first "KEY=" in the line: blanks after the "=" skipped,
// up to the next blank, at most 64 characters. False when the key is absent.
bool field(const char *line, const char *key, const char *&value, uint32 &length) {
    const uint32 key_length = static_cast<uint32>(strlen(key));
    for (const char *p = line; (p = strstr(p, key)) != nullptr; p++) {
        if (p[key_length] != '=')
            continue;
        const char *v = p + key_length + 1;
        while (*v == ' ' || *v == '\t')
            v++;
        uint32 n = 0;
        while (v[n] && v[n] != ' ' && v[n] != '\t' && n < value_max)
            n++;
        value = v;
        length = n;
        return true;
    }
    return false;
}

// Stores the entry's strings in buf; false when they do not fit.
struct packer {
    char *at;
    char *end;
    char *put(const char *text, uint32 length) {
        if (static_cast<uint32>(end - at) < length + 1)
            return nullptr;
        char *start = at;
        memcpy(at, text, length);
        at[length] = 0;
        at += length + 1;
        return start;
    }
};

bool fill_entry(const char *line, struct passwd *pwd, char *buf, size_t size) {
    packer pack{buf, buf + size};
    const char *v;
    uint32 n;
    auto text = [&](const char *key, const char *fallback, uint32 fallback_length) {
        return field(line, key, v, n) ? pack.put(v, n) : pack.put(fallback, fallback_length);
    };
    pwd->pw_name = text("NAME", "anonymous", 9);
    if (!pwd->pw_name)
        return false;
    pwd->pw_passwd = text("PASSWORD", "*", 1);
    pwd->pw_uid = field(line, "UID", v, n) ? static_cast<uid_t>(atoi(v)) : 0;
    pwd->pw_gid = field(line, "GID", v, n) ? static_cast<gid_t>(atoi(v)) : 0;
    pwd->pw_gecos = text("GECOS", pwd->pw_name, static_cast<uint32>(strlen(pwd->pw_name)));
    pwd->pw_dir = text("DIR", "/sys", 4);
    pwd->pw_shell = text("SHELL", "CLI", 3);
    return pwd->pw_passwd && pwd->pw_gecos && pwd->pw_dir && pwd->pw_shell;
}

// Reads the users file for the first entry that `match` accepts.
template <typename Match>
int find_entry(Match match, struct passwd *pwd, char *buf, size_t size, struct passwd **result) {
    runtime_context *ctx = get_runtime_context();
    if (!pwd || !buf || !result) {
        if (result)
            *result = nullptr;
        __set_errno_r(ctx, EFAULT);
        return EFAULT;
    }
    *result = nullptr;
    FILE *f = fopen("Devs:Internet/users", "r");
    if (!f)
        return ctx->errno_value;
    char *line = nullptr;
    size_t capacity = 0;
    int error = ESRCH;
    for (;;) {
        const ssize_t got = getline(&line, &capacity, f);
        if (got < 0) {
            if (ferror(f))
                error = ctx->errno_value;
            break;
        }
        if (got > 0 && line[got - 1] == '\n')
            line[got - 1] = 0;
        if (line[0] == '#')
            continue;
        struct passwd entry;
        // The name and uid first (from the line), the strings into buf only
        // for the entry that matches.
        if (!fill_entry(line, &entry, buf, size)) {
            // Too small even to tell: look at the entry in a local buffer.
            char probe[8 * (value_max + 1)];
            if (!fill_entry(line, &entry, probe, sizeof probe) || !match(entry))
                continue;
            error = ERANGE;
            break;
        }
        if (!match(entry))
            continue;
        *pwd = entry;
        *result = pwd;
        error = 0;
        break;
    }
    free(line);
    fclose(f);
    if (error)
        __set_errno_r(ctx, error);
    return error;
}

} // namespace

} // namespace kelto::process

using namespace kelto::process;

extern "C" {

int getpwnam_r(const char *name, struct passwd *pwd, char *buf, size_t size,
               struct passwd **result) {
    return find_entry(
        [name](const struct passwd &e) { return name && strcmp(e.pw_name, name) == 0; }, pwd, buf,
        size, result);
}

int getpwuid_r(uid_t uid, struct passwd *pwd, char *buf, size_t size, struct passwd **result) {
    return find_entry([uid](const struct passwd &e) { return e.pw_uid == uid; }, pwd, buf, size,
                      result);
}

} // extern "C"
