// argz and envz vectors: a list of strings in one allocated buffer, each
// entry followed by its NUL; an envz vector's entries are "name=value" or a
// bare name. Every buffer comes from malloc/realloc and the caller may free
// it. When an allocation fails the vector is left as it was (a failed
// realloc keeps the old buffer and length) and ENOMEM is returned.
#include "string_internal.h"

#include <argz.h>
#include <envz.h>

namespace {

constexpr error_t enomem = 12;
constexpr error_t einval = 22;

// Grows the vector by extra bytes; returns the address of the old end, or
// nullptr (vector unchanged) when the new length cannot be allocated.
char *grow(char **argz, size_t *len, size_t extra)
{
    if (extra > (size_t)-1 - *len) return nullptr; // the length would wrap
    char *p = static_cast<char *>(realloc(*argz, *len + extra));
    if (p == nullptr) return nullptr;
    char *end = p + *len;
    *argz = p;
    *len += extra;
    return end;
}

// Shrinks the buffer to len bytes (the contents are already in place); a
// failed realloc keeps the larger buffer, which still holds the vector.
void shrink(char **argz, size_t len)
{
    char *p = static_cast<char *>(realloc(*argz, len));
    if (p != nullptr) *argz = p;
}

// An envz entry matches a name when it is the name or begins with the name
// followed by '='.
bool matches(const char *entry, const char *name)
{
    size_t i = 0;
    for (; name[i] != '\0'; i++)
        if (entry[i] != name[i]) return false;
    return entry[i] == '\0' || entry[i] == '=';
}

// Removes the entry at e from the vector without resizing the buffer.
void cut_entry(char *argz, size_t *len, char *e)
{
    const size_t size = strlen(e) + 1;
    char *after = e + size;
    memmove(e, after, (size_t)(argz + *len - after));
    *len -= size;
}

} // namespace

extern "C" {

error_t argz_create(char *const argv[], char **argz, size_t *argz_len)
{
    *argz_len = 0;
    if (argv[0] == nullptr) {
        *argz = nullptr;
        return 0;
    }
    size_t len = 0;
    for (size_t i = 0; argv[i] != nullptr; i++) len += strlen(argv[i]) + 1;
    char *buffer = static_cast<char *>(malloc(len));
    if (buffer == nullptr) {
        *argz = nullptr;
        return enomem;
    }
    char *p = buffer;
    for (size_t i = 0; argv[i] != nullptr; i++) p = stpcpy(p, argv[i]) + 1;
    *argz = buffer;
    *argz_len = len;
    return 0;
}

error_t argz_create_sep(const char *string, int sep, char **argz, size_t *argz_len)
{
    *argz_len = 0;
    *argz = nullptr;
    if (string == nullptr) return enomem;
    char *copy = strdup(string);
    if (copy == nullptr) return enomem;
    const char delim[2] = {(char)sep, '\0'};
    // Cutting the copy at every separator turns it into the vector itself:
    // neighbouring separators give empty entries.
    size_t len = 0;
    char *rest = copy;
    while (char *token = strsep(&rest, delim)) len += strlen(token) + 1;
    char *buffer = static_cast<char *>(malloc(len));
    if (buffer == nullptr) {
        free(copy);
        return enomem;
    }
    memcpy(buffer, copy, len);
    free(copy);
    *argz = buffer;
    *argz_len = len;
    return 0;
}

size_t argz_count(const char *argz, size_t argz_len)
{
    size_t count = 0;
    for (size_t i = 0; i < argz_len; i++)
        if (argz[i] == '\0') count++;
    return count;
}

void argz_extract(const char *argz, size_t argz_len, char **argv)
{
    if (argz_len == 0) {
        argv[0] = nullptr;
        return;
    }
    size_t n = 0;
    argv[n++] = const_cast<char *>(argz);
    for (size_t i = 0; i + 1 < argz_len; i++)
        if (argz[i] == '\0') argv[n++] = const_cast<char *>(argz + i + 1);
    argv[n] = nullptr;
}

char *argz_next(const char *argz, size_t argz_len, const char *entry)
{
    if (entry == nullptr) return argz_len != 0 ? const_cast<char *>(argz) : nullptr;
    const char *next = entry + strlen(entry) + 1;
    return next < argz + argz_len ? const_cast<char *>(next) : nullptr;
}

void argz_stringify(char *argz, size_t argz_len, int sep)
{
    if (argz_len < 2) return;
    for (size_t i = 0; i + 1 < argz_len; i++)
        if (argz[i] == '\0') argz[i] = (char)sep;
}

error_t argz_add(char **argz, size_t *argz_len, const char *str)
{
    if (str == nullptr) return 0;
    const size_t size = strlen(str) + 1;
    char *end = grow(argz, argz_len, size);
    if (end == nullptr) return enomem;
    memcpy(end, str, size);
    return 0;
}

error_t argz_append(char **argz, size_t *argz_len, const char *buf, size_t buf_len)
{
    char *end = grow(argz, argz_len, buf_len);
    if (end == nullptr) return enomem;
    memcpy(end, buf, buf_len);
    return 0;
}

error_t argz_add_sep(char **argz, size_t *argz_len, const char *str, int sep)
{
    char *temp = nullptr;
    size_t temp_len = 0;
    argz_create_sep(str, sep, &temp, &temp_len);
    const error_t result = argz_append(argz, argz_len, temp, temp_len);
    free(temp);
    return result;
}

error_t argz_insert(char **argz, size_t *argz_len, char *before, const char *entry)
{
    if (before == nullptr) return argz_add(argz, argz_len, entry);
    if (before < *argz || before >= *argz + *argz_len) return einval;
    // Back to the start of the entry that holds before; the position is
    // kept as an offset across the reallocation.
    while (before > *argz && before[-1] != '\0') before--;
    const size_t offset = (size_t)(before - *argz);
    const size_t size = strlen(entry) + 1;
    const size_t old_len = *argz_len;
    if (grow(argz, argz_len, size) == nullptr) return enomem;
    char *at = *argz + offset;
    memmove(at + size, at, old_len - offset);
    memcpy(at, entry, size);
    return 0;
}

error_t argz_delete(char **argz, size_t *argz_len, char *entry)
{
    if (entry == nullptr) return 0;
    cut_entry(*argz, argz_len, entry);
    if (*argz_len == 0) {
        free(*argz);
        *argz = nullptr;
        return 0;
    }
    char *p = static_cast<char *>(realloc(*argz, *argz_len));
    if (p == nullptr) return enomem;
    *argz = p;
    return 0;
}

error_t argz_replace(char **argz, size_t *argz_len, const char *str, const char *with,
                     unsigned int *replace_count)
{
    unsigned int count = 0;
    if (replace_count != nullptr) *replace_count = 0;
    const size_t str_len = strlen(str), with_len = strlen(with);
    // An empty text occurs nowhere.
    if (str_len == 0) return 0;
    const char *buf = *argz;
    const size_t len = *argz_len;
    // Occurrences from left to right, each searched for after the last.
    auto occurs_at = [&](size_t i) {
        if (buf[i] != str[0] || len - i < str_len) return false;
        for (size_t k = 1; k < str_len; k++)
            if (buf[i + k] != str[k]) return false;
        return true;
    };
    for (size_t i = 0; i < len;) {
        if (occurs_at(i)) {
            count++;
            i += str_len;
        } else {
            i++;
        }
    }
    if (replace_count != nullptr) *replace_count = count;
    if (count == 0) return 0;
    const size_t new_len = len + count * with_len - count * str_len;
    char *temp = static_cast<char *>(malloc(new_len));
    if (temp == nullptr) return enomem;
    char *out = temp;
    for (size_t i = 0; i < len;) {
        if (occurs_at(i)) {
            for (size_t k = 0; k < with_len; k++) *out++ = with[k];
            i += str_len;
        } else {
            *out++ = buf[i++];
        }
    }
    if (new_len == 0) {
        free(*argz);
        *argz = nullptr;
    } else {
        char *p = static_cast<char *>(realloc(*argz, new_len));
        if (p == nullptr) {
            free(temp);
            return enomem;
        }
        memcpy(p, temp, new_len);
        *argz = p;
    }
    *argz_len = new_len;
    free(temp);
    return 0;
}

char *envz_entry(const char *envz, size_t envz_len, const char *name)
{
    for (const char *e = envz; e != nullptr && e < envz + envz_len; e += strlen(e) + 1)
        if (matches(e, name)) return const_cast<char *>(e);
    return nullptr;
}

char *envz_get(const char *envz, size_t envz_len, const char *name)
{
    char *e = envz_entry(envz, envz_len, name);
    if (e == nullptr) return nullptr;
    char *after = e + strlen(name);
    return *after == '=' ? after + 1 : nullptr;
}

void envz_remove(char **envz, size_t *envz_len, const char *name)
{
    char *e = envz_entry(*envz, *envz_len, name);
    if (e == nullptr) return;
    cut_entry(*envz, envz_len, e);
    shrink(envz, *envz_len);
}

error_t envz_add(char **envz, size_t *envz_len, const char *name, const char *value)
{
    envz_remove(envz, envz_len, name);
    if (value == nullptr) return argz_add(envz, envz_len, name);
    const size_t name_len = strlen(name), value_len = strlen(value);
    char *entry = static_cast<char *>(malloc(name_len + value_len + 2));
    if (entry == nullptr) return enomem;
    char *p = stpcpy(entry, name);
    *p++ = '=';
    stpcpy(p, value);
    const error_t result = argz_add(envz, envz_len, entry);
    free(entry);
    return result;
}

error_t envz_merge(char **envz, size_t *envz_len, const char *envz2, size_t envz2_len,
                   int override)
{
    error_t result = 0;
    for (const char *e = envz2; result == 0 && e != nullptr && e < envz2 + envz2_len;
         e += strlen(e) + 1) {
        char *copy = strdup(e);
        if (copy == nullptr) return enomem;
        char *value = strchr(copy, '=');
        if (value != nullptr) *value++ = '\0';
        if (override) result = envz_add(envz, envz_len, copy, value);
        else if (envz_entry(*envz, *envz_len, copy) == nullptr) result = argz_add(envz, envz_len, e);
        free(copy);
    }
    return result;
}

void envz_strip(char **envz, size_t *envz_len)
{
    bool removed = false;
    char *e = *envz;
    // An entry that moves into the place of a removed one is examined next.
    while (e != nullptr && e < *envz + *envz_len) {
        if (strchr(e, '=') == nullptr) {
            cut_entry(*envz, envz_len, e);
            removed = true;
        } else {
            e += strlen(e) + 1;
        }
    }
    if (removed) shrink(envz, *envz_len);
}

} // extern "C"
