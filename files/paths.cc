// Translation between Unix names and AmigaDOS names, the recorded Unix name
// of the current directory, and the rule every call that takes a name
// follows in Unix path mode.
#include <errno.h>
#include <string.h>

#include "files_internal.h"

namespace {

constexpr uint32 name_limit = 1024; // bytes of a translated name, with its NUL

bool starts_with(const char *s, const char *prefix)
{
    while (*prefix)
        if (*s++ != *prefix++) return false;
    return true;
}

// Whether `s` is `word` alone or `word` followed by '/'.
bool is_component(const char *s, const char *word, uint32 length)
{
    // The character after the word decides, so "tmpfile" is not taken for "tmp". It is read only
    // once all `length` characters have matched, hence never beyond the NUL of a shorter s.
    return strncmp(s, word, length) == 0 && (s[length] == '\0' || s[length] == '/');
}

void remove_at(char *s, uint32 &length, uint32 at, uint32 count)
{
    // The + 1 carries the NUL along with the tail; at + count must not exceed length.
    memmove(s + at, s + at + count, length - at - count + 1);
    length -= count;
}

// Replaces [at, at + count) of s with `with`; false when the result would
// not fit the record.
bool replace_at(char *s, uint32 &length, uint32 at, uint32 count, const char *with)
{
    uint32 n = static_cast<uint32>(strlen(with));
    if (length - count + n >= name_limit) return false;
    // The tail moves first, since a longer replacement would otherwise overwrite its beginning.
    memmove(s + at + n, s + at + count, length - at - count + 1);
    memcpy(s + at, with, n);
    length = length - count + n;
    return true;
}

} // namespace

// Works in place and returns the new length. A component followed by two slashes is cut out
// together with them, so "a/b//c" becomes "a/c" and "vol:a//b" becomes "vol:b". Slashes that lead
// the part after the last colon stay, because no component stands before them to cancel.
extern "C" uint32 __collapse_parent_steps(char *name, uint32 length)
{
    if (length < 2) return length;
    uint32 start = 0;
    for (uint32 i = 0; i < length; i++)
        if (name[i] == ':') start = i + 1;
    // A cut can bring a new pair together, so the scan begins again after each one: "a/b///c"
    // becomes "a//c" and then "c".
    for (bool again = true; again;) {
        again = false;
        for (uint32 i = start; i < length; i++) {
            if (name[i] == '/' || (i > start && name[i - 1] != '/')) continue;
            uint32 j = i;
            while (j < length && name[j] != '/' && name[j] != ':') j++;
            if (j + 1 < length && name[j] == '/' && name[j + 1] == '/') {
                // "name//": the component and one parent step cancel.
                remove_at(name, length, i, j + 2 - i);
                again = true;
                break;
            }
            i = j;
        }
    }
    return length;
}

// Edits a copy in work->translated step by step. The order matters: the volume and ".." steps
// count on single slashes and on no slash at the end. On success *name_pointer is the AmigaDOS
// name and work->untranslated the caller's; on failure neither is written and errno is
// ENAMETOOLONG.
extern "C" int unix_path_to_amiga(const char **name_pointer, path_work_record *work)
{
    runtime_context *ctx = get_runtime_context();
    work->is_root = 0;
    const char *original = *name_pointer;
    // A name with a colon counts as an AmigaDOS name already: the pointer stays as it is and
    // work->translated is not filled.
    if (strchr(original, ':')) {
        work->untranslated = const_cast<char *>(original);
        return 0;
    }
    uint32 length = static_cast<uint32>(strlen(original));
    if (length >= name_limit) {
        __set_errno_r(ctx, ENAMETOOLONG);
        return -1;
    }
    char *t = work->translated;
    memcpy(t, original, length + 1);

    // Runs of slashes become one slash.
    if (length > 2 && strstr(t, "//")) {
        uint32 out = 0;
        // Compacts in place; out never passes i, so no character is overwritten before it has been
        // read.
        for (uint32 i = 0; i < length; i++)
            if (t[i] != '/' || out == 0 || t[out - 1] != '/') t[out++] = t[i];
        t[out] = '\0';
        length = out;
    }
    // Trailing slashes go, but one character stays.
    if (length >= 2)
        while (length > 1 && t[length - 1] == '/') t[--length] = '\0';
    // Leading "./" pairs and inner "/./" go.
    if (length > 2) {
        while (length > 2 && t[0] == '.' && t[1] == '/') remove_at(t, length, 0, 2);
        // Taking two characters leaves the second slash, which may begin the next "/./". The
        // search therefore starts over: "a/././b" goes through "a/./b" to "a/b".
        for (char *p = strstr(t, "/./"); p; p = strstr(t, "/./"))
            remove_at(t, length, static_cast<uint32>(p - t), 2);
    }
    // A trailing "/." goes; "/." alone is the root.
    if (length >= 2 && t[length - 2] == '/' && t[length - 1] == '.') {
        // Cutting both characters here would leave an empty name, which stands for the current
        // directory and not for the root.
        if (length == 2) {
            t[1] = '\0';
            length = 1;
        } else {
            remove_at(t, length, length - 2, 2);
        }
    }

    if (length > 0) {
        if (t[0] == '/') {
            if (length == 1) {
                work->is_root = 1;
                t[0] = ':';
            } else if (is_component(t + 1, "tmp", 3)) {
                // "/tmp" is T:, "/tmp/rest" T:rest.
                uint32 cut = t[4] == '/' ? 5 : 4;
                if (!replace_at(t, length, 0, cut, "T:")) goto too_long;
            } else if (starts_with(t, "/dev/") && is_component(t + 5, "null", 4)) {
                // Anything behind the device name is dropped with it: "/dev/null/x" is NIL: as
                // well.
                strcpy(t, "NIL:");
                length = 4;
            } else if (starts_with(t, "/dev/") &&
                       (is_component(t + 5, "random", 6) || is_component(t + 5, "urandom", 7))) {
                strcpy(t, "RANDOM:");
                length = 7;
            } else {
                // "/vol" is vol:, "/vol/rest" vol:rest.
                char *slash = strchr(t + 1, '/');
                if (slash) {
                    *slash = ':';
                    remove_at(t, length, 0, 1);
                } else {
                    // The colon takes the byte that the leading slash gives up, so the name keeps
                    // its length and still fits.
                    remove_at(t, length, 0, 1);
                    t[length++] = ':';
                    t[length] = '\0';
                }
            }
        }
        // ".." components become parent steps; "." alone is the current
        // directory.
        char *colon = strchr(t, ':');
        uint32 part = colon ? static_cast<uint32>(colon - t) + 1 : 0;
        if (!colon && strcmp(t, ".") == 0) {
            t[0] = '\0';
            length = 0;
        }
        // In "a/../b" the two dots go, which leaves "a//b", and the collapse below turns that into
        // "b". "../../a" becomes "//a", two steps up with no component to cancel.
        for (uint32 i = part; i < length;) {
            bool begins = i == part || t[i - 1] == '/';
            if (begins && t[i] == '.' && t[i + 1] == '.' && (t[i + 2] == '/' || t[i + 2] == '\0')) {
                // A final ".." has no slash behind it to serve as the parent step, so one is
                // written in its place: ".." becomes "/" and "a/.." becomes "a//".
                if (t[i + 2] == '\0') {
                    t[i] = '/';
                    t[i + 1] = '\0';
                    length = i + 1;
                    break;
                }
                remove_at(t, length, i, 2); // the empty component is a parent step
                // Steps over the slash that now stands at i, so that the next component is seen to
                // begin right after it.
                i++;
                continue;
            }
            i++;
        }
        if (strstr(t, "//")) length = __collapse_parent_steps(t, length);
        // A lone parent step behind the colon also counts as the root: "/vol/.." arrives here as
        // "vol:/".
        if (length >= 2 && t[length - 2] == ':' && t[length - 1] == '/') work->is_root = 1;
    }

    work->untranslated = const_cast<char *>(original);
    {
        // Point into the caller's string when nothing but leading "./" pairs
        // was taken away.
        uint32 original_length = static_cast<uint32>(strlen(original));
        uint32 skipped = original_length - length;
        // The length test comes first because skipped wraps around when the result is longer than
        // the original. For "././lib" skipped is 4, the remainder equals t and both pairs are
        // "./", so the result points into the caller's string at offset 4. An unchanged name comes
        // back the same way with skipped 0. The caller's string must therefore live as long as the
        // translated name is used.
        bool only_dots = length <= original_length && skipped % 2 == 0 &&
                         strcmp(original + skipped, t) == 0;
        for (uint32 i = 0; only_dots && i < skipped; i += 2)
            only_dots = original[i] == '.' && original[i + 1] == '/';
        *name_pointer = only_dots ? original + skipped : t;
    }
    return 0;

too_long:
    __set_errno_r(ctx, ENAMETOOLONG);
    return -1;
}

// The text is built in a local buffer and copied once it is complete, so a failure leaves
// *name_pointer and the work record as they were. "vol:a/b" becomes "/vol/a/b" and "/a" becomes
// "../a". is_root is not touched.
extern "C" int amiga_path_to_unix(const char **name_pointer, path_work_record *work)
{
    runtime_context *ctx = get_runtime_context();
    const char *name = *name_pointer;
    uint32 length = static_cast<uint32>(strlen(name));
    if (length >= name_limit) {
        __set_errno_r(ctx, ENAMETOOLONG);
        return -1;
    }
    char collapsed[name_limit];
    if (strstr(name, "//")) {
        memcpy(collapsed, name, length + 1);
        length = __collapse_parent_steps(collapsed, length);
        name = collapsed;
    }

    char result[name_limit];
    uint32 n = 0;
    auto append = [&](const char *text, uint32 count) {
        // Keeps one byte for the NUL. An input that fitted can still fail here, because a leading
        // slash grows to three characters.
        if (n + count >= name_limit) return false;
        memcpy(result + n, text, count);
        n += count;
        return true;
    };
    // Tested after the collapse, so "a//" also arrives here empty and becomes ".".
    if (length == 0) {
        result[n++] = '.';
    } else {
        const char *colon = strchr(name, ':');
        const char *rest = colon ? colon + 1 : name;
        if (colon) {
            const char *volume = name;
            uint32 volume_length = static_cast<uint32>(colon - name);
            char device[256];
            if (volume_length == 0) {
                // ":" is the root of the current directory's volume.
                BPTR cwd = IDOS->GetCurrentDir(IDOS);
                if (IDOS->DevNameFromLock(IDOS, cwd, device, sizeof device, 0) &&
                    strlen(device) >= 2) {
                    volume = device;
                    volume_length = static_cast<uint32>(strlen(device)) - 1;
                }
            }
            if (!append("/", 1)) goto too_long;
            // Without a volume name the slash just written is separator enough: ":dir" becomes
            // "/dir".
            if (volume_length > 0) {
                if (!append(volume, volume_length)) goto too_long;
                if (*rest && !append("/", 1)) goto too_long;
            }
        }
        const char *p = rest;
        // Each leading slash is one step up, and the last gets no slash when nothing follows: "//"
        // becomes "../..".
        for (; *p == '/'; p++)
            if (!(p[1] == '\0' ? append("..", 2) : append("../", 3))) goto too_long;
        for (; *p; p++) {
            // Writes the step for the first slash only; the second is copied on the next turn, so
            // "b//c" becomes "b/../c".
            if (*p == '/' && p[1] == '/') {
                if (!append("/..", 3)) goto too_long;
                continue;
            }
            if (!append(p, 1)) goto too_long;
        }
    }
    result[n] = '\0';
    memcpy(work->translated, result, n + 1);
    work->untranslated = const_cast<char *>(*name_pointer);
    *name_pointer = work->translated;
    return 0;

too_long:
    __set_errno_r(ctx, ENAMETOOLONG);
    return -1;
}

// Undoes the pointer change of either translation. It needs one that succeeded, since a failed one
// does not set work->untranslated.
extern "C" void __restore_untranslated_path(const char **name_pointer, path_work_record *work)
{
    *name_pointer = work->untranslated;
}

// Keeps only a name that stands on its own: one that starts with '/' in Unix mode, one with a
// colon otherwise. Other names empty the record. A name too long for the field fails and leaves
// the former record in place.
extern "C" int32 __record_unix_cwd(runtime_context *ctx, const char *name)
{
    uint32 length = static_cast<uint32>(strlen(name));
    if (length + 1 > sizeof ctx->unix_cwd) {
        __set_errno_r(ctx, ENAMETOOLONG);
        return -1;
    }
    bool keep = ctx->unix_paths ? name[0] == '/' : strchr(name, ':') != nullptr;
    if (keep) memcpy(ctx->unix_cwd, name, length + 1);
    else ctx->unix_cwd[0] = '\0';
    return 0;
}

// Outside Unix mode this returns 0 with only is_root written; work->untranslated is not set then.
// An empty name is refused with ENOENT only in Unix mode and only when the caller asks for it.
int32 kelto::files::translate_name(runtime_context *ctx, const char **name,
                                   path_work_record *work, bool refuse_empty)
{
    work->is_root = 0;
    if (!ctx->unix_paths) return 0;
    if (refuse_empty && **name == '\0') {
        __set_errno_r(ctx, ENOENT);
        return -1;
    }
    return unix_path_to_amiga(name, work);
}

// Returns an errno value, or 0 for no objection, and does not set errno itself. unix_name is the
// spelling that may still end in '/', name the one that can be locked. "file/" gives ENOTDIR when
// the object is no directory; "/" alone is exempt through n < 2.
int32 kelto::files::trailing_slash_error(runtime_context *ctx, const char *unix_name,
                                         const char *name)
{
    if (!ctx->unix_paths || !unix_name || strchr(unix_name, ':')) return 0;
    size_t n = strlen(unix_name);
    if (n < 2 || unix_name[n - 1] != '/') return 0;
    BPTR lock = IDOS->Lock(IDOS, name, SHARED_LOCK);
    if (!lock) return __ioerr_to_errno_access(IDOS->IoErr(IDOS));
    ExamineData *data = IDOS->ExamineObjectTags(IDOS, EX_FileLockInput, lock, TAG_DONE);
    int32 error = 0;
    // IoErr is read before the lock is released, as later DOS calls can replace it.
    if (!data) error = __ioerr_to_errno(IDOS->IoErr(IDOS));
    else if ((data->type & 0xFF) != FSO_TYPE_DIRECTORY) error = ENOTDIR;
    if (data) IDOS->FreeDosObject(IDOS, DOS_EXAMINEDATA, data);
    IDOS->UnLock(IDOS, lock);
    return error;
}
