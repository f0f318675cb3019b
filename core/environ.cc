// The environment: a private copy of the shell's variables made at Open,
// changed only by the program itself, under a recursive mutex.
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "core_internal.h"
#include "../memory/memory_internal.h"

// Programs reach their environment through the `environ` macro of
// <unistd.h> (an accessor slot); here the name is the context's field.
#undef environ

namespace {

// Keeps the program's environment as a null-terminated array of "NAME=value" strings in its
// runtime context. __env_import fills the array through a scan that calls __env_import_hook, and
// creates the mutex last; later lookups and changes run under environ_guard. Imported strings live
// in ctx->env_pool, while those added by setenv come from __malloc_r, so the two kinds cannot be
// freed the same way. putenv ends in setenv, and __env_free drops the pool, the mutex and the
// array at Close.
constexpr uint32 array_step = 4096; // bytes: 1,024 entries

struct import_state {
    uint32 next;      // next free index
    uint32 capacity;  // array size in bytes
    runtime_context *ctx;
};

// Holds the mutex for a scope, so early returns release it too. The mutex has to be recursive,
// because setenv and unsetenv hold it while __env_find takes it again. With a null lock both ends
// do nothing.
class environ_guard {
  public:
    explicit environ_guard(runtime_context *ctx) : lock_(ctx->environ_lock)
    {
        if (lock_) IExec->MutexObtain(IExec, lock_);
    }
    ~environ_guard()
    {
        if (lock_) IExec->MutexRelease(IExec, lock_);
    }
    environ_guard(const environ_guard &) = delete;
    environ_guard &operator=(const environ_guard &) = delete;

  private:
    APTR lock_;
};

// Length of the name part: the characters before the first '=' or the end.
uint32 key_length(const char *name)
{
    uint32 n = 0;
    while (name[n] && name[n] != '=') n++;
    return n;
}

// The size covers name, '=', value and NUL: "TZ" with "UTC" takes 2 + 3 + 2 = 7 bytes. The key
// need not end at keylen.
char *make_entry(runtime_context *ctx, const char *key, uint32 keylen, const char *value)
{
    uint32 vlen = strlen(value);
    char *entry = static_cast<char *>(__malloc_r(ctx, keylen + vlen + 2));
    if (!entry) return nullptr;
    for (uint32 i = 0; i < keylen; i++) entry[i] = key[i];
    entry[keylen] = '=';
    for (uint32 i = 0; i <= vlen; i++) entry[keylen + 1 + i] = value[i];
    return entry;
}

} // namespace

// Appends one variable to the array. It returns 0 for a variable it skips as well as for one it
// stores, and 1 when memory runs out; the entries stored so far stay valid.
extern "C" uint32 __env_import_hook(Hook *hook, APTR object, APTR message)
{
    (void)hook;
    import_state *state = static_cast<import_state *>(object);
    const ScanVarsMsg *msg = static_cast<const ScanVarsMsg *>(message);
    if (!msg || !msg->name || !msg->name[0]) return 0;
    if (msg->dir_name && strlen(msg->dir_name) > 4) return 0;
    runtime_context *ctx = state->ctx;
    // Room for the entry and the array's NULL terminator.
    if ((state->next + 2) * sizeof(char *) > state->capacity) {
        // With 4-byte pointers, 4096 bytes hold 1023 entries and the terminator. At next = 1023
        // the test sees 1025 * 4 = 4100, and the array grows to 8192.
        uint32 grown_size = state->capacity + array_step;
        char **grown = static_cast<char **>(realloc(ctx->environ, grown_size));
        if (!grown) return 1;
        // realloc does not clear the added part, and only these zeros mark the end of the list.
        for (uint32 i = state->capacity / sizeof(char *); i < grown_size / sizeof(char *); i++)
            grown[i] = nullptr;
        ctx->environ = grown;
        state->capacity = grown_size;
    }
    uint32 nlen = strlen(msg->name);
    char *entry = static_cast<char *>(
        IExec->AllocPooled(IExec, ctx->env_pool, nlen + msg->value_length + 3));
    if (!entry) return 1;
    IUtility->SNPrintf(IUtility, entry, nlen + msg->value_length + 2, "%s=%s", msg->name,
                       msg->value ? msg->value : "");
    ctx->environ[state->next++] = entry;
    return 0;
}

extern "C" void __env_import(runtime_context *ctx)
{
    char local_only[8];
    uint32 flags = 0;
    // Any non-empty value counts, even "0", and limits the scan to local variables.
    if (IDOS->GetVar(IDOS, "EXEC_IMPORT_LOCAL", local_only, sizeof local_only, GVF_LOCAL_ONLY) > 0 &&
        local_only[0])
        flags = GVF_LOCAL_ONLY;

    // Zeroed memory is a valid empty list at once, so a missing pool or hook still leaves a usable
    // environment. If this allocation fails, environ stays null and __lib_open puts a static empty
    // array in its place.
    ctx->environ = static_cast<char **>(__calloc_r(ctx, 1, array_step));
    if (ctx->environ) {
        ctx->env_pool = IExec->AllocSysObjectTags(IExec, ASOT_MEMPOOL, ASOPOOL_Puddle, 4096,
                                                  ASOPOOL_Threshold, 4096, TAG_DONE);
        import_state state = {0, array_step, ctx};
        Hook *hook = static_cast<Hook *>(IExec->AllocSysObjectTags(
            IExec, ASOT_HOOK, ASOHOOK_Entry, &__env_import_hook, ASOHOOK_Data, &state, TAG_DONE));
        if (ctx->env_pool && hook) IDOS->ScanVars(IDOS, hook, flags | GVF_SCAN_TOPLEVEL, &state);
        if (hook) IExec->FreeSysObject(IExec, ASOT_HOOK, hook);
    }
    ctx->environ_lock = __create_recursive_mutex();
}

// Has to run before the allocator's destructor, since __free_r gives the array back; __lib_close
// calls it ahead of the destructor list. Freeing the pool releases all the imported strings at
// once.
extern "C" void __env_free(runtime_context *ctx)
{
    if (ctx->env_pool) IExec->FreeSysObject(IExec, ASOT_MEMPOOL, ctx->env_pool);
    ctx->env_pool = nullptr;
    __delete_mutex(ctx->environ_lock);
    ctx->environ_lock = nullptr;
    __free_r(ctx, ctx->environ);
    ctx->environ = nullptr;
}

// The result points into the entry itself and is not a copy, which lets setenv overwrite the value
// in place.
extern "C" char *__env_find(runtime_context *ctx, const char *name, int32 *index)
{
    if (!name || !ctx->environ) {
        __set_errno_r(ctx, 14); // EFAULT
        return nullptr;
    }
    environ_guard guard(ctx);
    uint32 keylen = key_length(name);
    for (int32 i = 0; ctx->environ[i]; i++) {
        const char *entry = ctx->environ[i];
        uint32 k = 0;
        while (k < keylen && entry[k] == name[k]) k++;
        // The '=' test rejects mere prefixes: "PA" matches two characters of "PATH=x" but then
        // meets 'T'.
        if (k == keylen && entry[k] == '=') {
            if (index) *index = i;
            return ctx->environ[i] + k + 1;
        }
    }
    return nullptr;
}

extern "C" char *getenv(const char *name)
{
    return __env_find(get_runtime_context(), name, nullptr);
}

extern "C" char *secure_getenv(const char *name)
{
    if (getuid() != geteuid() || getgid() != getegid())
        return nullptr;
    return getenv(name);
}

extern "C" int setenv(const char *name, const char *value, int overwrite)
{
    runtime_context *ctx = get_runtime_context();
    if (!name) {
        __set_errno_r(ctx, 14); // EFAULT
        return -1;
    }
    if (!value) value = "";
    {
        environ_guard guard(ctx);
        if (*value == '=') value++;
        int32 index = -1;
        char *present = __env_find(ctx, name, &index);
        uint32 keylen = key_length(name);
        if (present) {
            if (!overwrite) return 0;
            // A value that fits is written over the old one, so pointers from an earlier getenv
            // see the new text. A longer one gets a new entry, and those pointers keep the old
            // text.
            if (strlen(value) <= strlen(present)) {
                uint32 i = 0;
                do present[i] = value[i];
                while (value[i++]);
            } else {
                char *entry = make_entry(ctx, name, keylen, value);
                if (!entry) return -1;
                ctx->environ[index] = entry;
            }
        } else {
            uint32 n = 0;
            while (ctx->environ && ctx->environ[n]) n++;
            char **array;
            // Room for the old entries, the new one and the terminator: n = 3 needs 5 pointers.
            uint32 size = (n + 2) * sizeof(char *);
            // Until the first addition the array may be the static one from __lib_open, which
            // realloc must not be given; so a fresh array is made and the pointers are copied.
            if (!ctx->environ_grown) {
                array = static_cast<char **>(__malloc_r(ctx, size));
                if (!array) return -1;
                for (uint32 i = 0; i < n; i++) array[i] = ctx->environ[i];
            } else {
                array = static_cast<char **>(realloc(ctx->environ, size));
                if (!array) return -1;
            }
            char *entry = make_entry(ctx, name, keylen, value);
            if (!entry) {
                // The new array holds the old entries; keep it in use.
                array[n] = nullptr;
                if (!ctx->environ_grown) {
                    // A fresh array that nothing refers to yet.
                    __free_r(ctx, array);
                } else {
                    ctx->environ = array;
                }
                return -1;
            }
            array[n] = entry;
            array[n + 1] = nullptr;
            ctx->environ = array;
            ctx->environ_grown = 1;
        }
    }
    // The guard's scope has ended here, so this call no longer holds the mutex while the time zone
    // is set again.
    if (name[0] == 'T' && name[1] == 'Z' && name[2] == 0) tzset();
    return 0;
}

// The text is copied, so later changes to string do not reach the environment. A string without
// '=' gives the name an empty value.
extern "C" int putenv(char *string)
{
    runtime_context *ctx = get_runtime_context();
    __check_break(ctx);
    if (!string) {
        __set_errno_r(ctx, 14); // EFAULT
        return -1;
    }
    uint32 keylen = key_length(string);
    char name[256];
    if (keylen >= sizeof name) {
        // A name too long for the buffer: set it through an entry of its own.
        char *copy = make_entry(ctx, string, keylen, string[keylen] ? string + keylen + 1 : "");
        if (!copy) return -1;
        copy[keylen] = 0;
        return setenv(copy, copy + keylen + 1, 1);
    }
    for (uint32 i = 0; i < keylen; i++) name[i] = string[i];
    name[keylen] = 0;
    return setenv(name, string[keylen] ? string + keylen + 1 : "", 1);
}

extern "C" int unsetenv(const char *name)
{
    runtime_context *ctx = get_runtime_context();
    if (!name) {
        __set_errno_r(ctx, 14); // EFAULT
        return -1;
    }
    environ_guard guard(ctx);
    int32 index;
    // Repeats until no match is left, so duplicates go too. Each pass moves the later pointers
    // down by one, terminator included: A, B, A, null becomes B, A, null and then B, null.
    while (__env_find(ctx, name, &index)) {
        int32 i = index;
        do ctx->environ[i] = ctx->environ[i + 1];
        while (ctx->environ[i++]);
    }
    return 0;
}
