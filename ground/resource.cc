// The system-wide resource "kelto.resource": the registry of the programs
// that have the library open and of their children, the socket-name map, the
// shared fallback context, the IPC tables and the processor facts.
#include "ground.h"

namespace {

static_assert(sizeof(process_entry) == 60, "process entry is 60 bytes");
static_assert(sizeof(child_entry) == 16, "child entry is 16 bytes");

// Only the uuid is the key, so a lookup by process id has to walk the map, as entry_of does. The
// second seed is not used.
uint64 process_entry_hash(const void *element, uint64 seed_a, uint64)
{
    const char *uuid = static_cast<const process_entry *>(element)->uuid;
    return __hashmap_xxhash64(uuid, kelto::ground::text_length(uuid), seed_a);
}

int32 process_entry_compare(const void *a, const void *b, void *)
{
    return kelto::ground::text_compare(static_cast<const process_entry *>(a)->uuid,
                                       static_cast<const process_entry *>(b)->uuid);
}

uint64 socket_path_hash(const void *element, uint64 seed_a, uint64)
{
    const char *path = static_cast<const socket_path_entry *>(element)->path;
    return __hashmap_xxhash64(path, kelto::ground::text_length(path), seed_a);
}

int32 socket_path_compare(const void *a, const void *b, void *)
{
    return kelto::ground::text_compare(static_cast<const socket_path_entry *>(a)->path,
                                       static_cast<const socket_path_entry *>(b)->path);
}

// Lays the pid out highest byte first, so that the hash does not depend on the machine's byte
// order: pid 258 becomes 0, 0, 1, 2.
uint64 child_entry_hash(const void *element, uint64 seed_a, uint64)
{
    int32 pid = static_cast<const child_entry *>(element)->pid;
    uint8 bytes[4] = {static_cast<uint8>(pid >> 24), static_cast<uint8>(pid >> 16),
                      static_cast<uint8>(pid >> 8), static_cast<uint8>(pid)};
    return __hashmap_xxhash64(bytes, 4, seed_a);
}

int32 child_entry_compare(const void *a, const void *b, void *)
{
    return static_cast<const child_entry *>(a)->pid - static_cast<const child_entry *>(b)->pid;
}

// Capacity 0 gives 16 buckets, doubled when a tenth child is added. There is no free function, so
// the map never releases a child's user_data.
hashmap *new_child_map()
{
    return __hashmap_new(sizeof(child_entry), 0, 0, 0, child_entry_hash, child_entry_compare,
                         nullptr, nullptr);
}

// Holds resource_lock for the duration of one map operation.
class resource_guard {
  public:
    explicit resource_guard(runtime_resource *r) : r_(r)
    {
        IExec->ObtainSemaphore(IExec, &r_->resource_lock);
    }
    // Releasing here means that every early return under a guard gives the lock back.
    ~resource_guard() { IExec->ReleaseSemaphore(IExec, &r_->resource_lock); }
    resource_guard(const resource_guard &) = delete;
    resource_guard &operator=(const resource_guard &) = delete;

  private:
    runtime_resource *r_;
};

// The first registry entry of a process id, under the lock.
process_entry *entry_of(runtime_resource *r, int32 pid)
{
    uint32 position = 0;
    void *element;
    // The entry found lies in the map's own buckets: use it only while the lock is held and before
    // process_map changes.
    while (__hashmap_iter(r->process_map, &position, &element)) {
        process_entry *e = static_cast<process_entry *>(element);
        if (e->pid == pid) return e;
    }
    return nullptr;
}

int32 own_pid()
{
    return static_cast<int32>(IDOS->GetPID(IDOS, nullptr, GPID_PROCESS));
}

int32 parent_pid()
{
    return static_cast<int32>(IDOS->GetPID(IDOS, nullptr, GPID_PARENT));
}

} // namespace

// ---------------------------------------------------------------------------
// The IPC id tables: the resource only creates and frees their locks.

extern "C" void __ipc_table_init(ipc_table *table)
{
    // An existing lock marks a table that is already set up, which is then left alone, entries
    // included.
    if (table->table_lock) return;
    table->used_slots = table->capacity = table->next_sequence = table->live_count = 0;
    table->entries = nullptr;
    table->table_lock = __create_semaphore();
}

extern "C" void __ipc_table_free(ipc_table *table)
{
    if (!table->table_lock) return;
    __delete_semaphore(table->table_lock);
    table->table_lock = nullptr;
}

// ---------------------------------------------------------------------------

extern "C" runtime_resource *__resource_create(ExecIFace *iexec)
{
    // The maps allocate through the global IExec and the start time comes from ITimer, so both
    // must be set before this runs, even though `iexec` is passed in.
    runtime_resource *r = static_cast<runtime_resource *>(
        iexec->AllocVecTags(iexec, RUNTIME_RESOURCE_SIZE, AVT_Type, MEMF_SHARED,
                            AVT_ClearWithValue, 0, AVT_Lock, TRUE, TAG_DONE));
    if (!r) return nullptr;
    r->header.node.type = NT_RESOURCE;
    r->header.node.name = RESOURCE_NAME;
    r->header.version = 2;
    r->header.revision = 0;
    r->header.id_string = RESOURCE_NAME;
    r->resource_size = RUNTIME_RESOURCE_SIZE;
    iexec->InitSemaphore(iexec, &r->resource_lock);

    r->process_map = __hashmap_new(sizeof(process_entry), 0, 0, 0, process_entry_hash,
                                   process_entry_compare, nullptr, nullptr);
    r->socket_path_map = __hashmap_new(sizeof(socket_path_entry), 0, 0, 0, socket_path_hash,
                                       socket_path_compare, nullptr, nullptr);
    if (r->process_map && r->socket_path_map) {
        r->shared_context = static_cast<runtime_context *>(iexec->AllocVecTags(
            iexec, RUNTIME_CONTEXT_SIZE, AVT_Type, MEMF_SHARED, AVT_ClearWithValue, 0, TAG_DONE));
        if (r->shared_context && !kelto::core::init_context(r->shared_context))
            r->shared_context = nullptr;
    }
    // __hashmap_free accepts null, so this path serves whichever of the three is missing.
    if (!r->process_map || !r->socket_path_map || !r->shared_context) {
        __hashmap_free(r->socket_path_map);
        __hashmap_free(r->process_map);
        iexec->FreeVec(iexec, r);
        return nullptr;
    }
    runtime_context *shared = r->shared_context;
    shared->owner_process = reinterpret_cast<Process *>(iexec->FindTask(iexec, nullptr));
    shared->break_checks_enabled = 1;
    TimeVal now;
    ITimer->GetSysTime(ITimer, &now);
    shared->start_time[0] = now.seconds;
    shared->start_time[1] = now.microseconds;

    __ipc_table_init(&r->shm_table);
    r->shm_bytes_used = 0;
    r->shm_byte_limit = 0x800000;
    __ipc_table_init(&r->msg_table);
    __ipc_table_init(&r->sem_table);

    iexec->GetCPUInfoTags(iexec, GCIT_VectorUnit, &r->vector_unit, GCIT_Family, &r->cpu_family,
                          TAG_DONE);
    // Added last: once it is listed, other programs can find the resource, so its lock, maps,
    // context and tables must be ready by now.
    iexec->AddResource(iexec, r);
    return r;
}

// The roof has freed the IPC objects of the tables first.
extern "C" void __resource_destroy(runtime_resource *r)
{
    __ipc_table_free(&r->shm_table);
    __ipc_table_free(&r->msg_table);
    __ipc_table_free(&r->sem_table);
    __hashmap_free(r->socket_path_map);
    // Child maps of entries left behind by programs that never closed.
    uint32 position = 0;
    // process_map has no free function and its entries hold the pointers to the child maps, so
    // these are freed before it.
    void *element;
    while (__hashmap_iter(r->process_map, &position, &element))
        __hashmap_free(static_cast<process_entry *>(element)->child_map);
    __hashmap_free(r->process_map);
    __free_context(r->shared_context);
    IExec->RemResource(IExec, r);
    IExec->FreeVec(IExec, r);
}

// ---------------------------------------------------------------------------
// Registration of the openers.

extern "C" const char *__register_opener(int32 pid, int32 parent, char *uuid_out)
{
    process_entry entry;
    entry.pid = pid;
    entry.parent_pid = parent;
    __generate_uuid(entry.uuid);
    entry.undo_list = nullptr;
    entry.child_map = new_child_map();
    // Copies 36 characters and the closing zero, so uuid_out needs room for 37. The caller gets
    // its uuid even when the process is not recorded below.
    for (int i = 0; i < 37; i++) uuid_out[i] = entry.uuid[i];
    runtime_resource *r = kelto::core::find_resource();
    if (!r || !entry.child_map) {
        __hashmap_free(entry.child_map);
        return uuid_out;
    }
    resource_guard guard(r);
    // Null from the set means a new entry or a failed growth, and the lookup under the same lock
    // tells which. Once recorded, the child map belongs to the registry entry.
    if (!__hashmap_set(r->process_map, &entry) && __hashmap_get(r->process_map, &entry) == nullptr)
        __hashmap_free(entry.child_map); // the map could not grow: not recorded
    return uuid_out;
}

// Removes one entry, the first with this pid, so a process registered twice needs two calls.
extern "C" void __unregister_opener(int32 pid)
{
    runtime_resource *r = kelto::core::find_resource();
    if (!r) return;
    resource_guard guard(r);
    process_entry *e = entry_of(r, pid);
    if (!e) return;
    // The delete releases nothing that an element points to, so the child map is freed while the
    // entry still leads to it.
    __hashmap_free(e->child_map);
    process_entry key;
    kelto::ground::copy_bytes(&key, e, sizeof key);
    __hashmap_delete(r->process_map, &key);
}

// ---------------------------------------------------------------------------
// UUIDs: xorshift128+ seeded from utility's generator over the system time.

extern "C" void __generate_uuid(char *buffer)
{
    TimeVal now;
    ITimer->GetSysTime(ITimer, &now);
    uint32 state[2] = {now.seconds, now.microseconds};
    uint32 v[4];
    // Random updates `state` with each call, so the four draws differ; they are paired into the
    // two 64-bit words of the generator's state.
    for (int i = 0; i < 4; i++) v[i] = IUtility->Random(IUtility, state);
    uint64 s0 = static_cast<uint64>(v[0]) << 32 | v[1];
    uint64 s1 = static_cast<uint64>(v[2]) << 32 | v[3];
    uint8 bytes[16];
    for (int draw = 0; draw < 2; draw++) {
        uint64 x = s0, y = s1;
        s0 = y;
        x ^= x << 23;
        s1 = x ^ y ^ (x >> 18) ^ (y >> 5);
        uint64 out = s1 + y;
        // Each draw gives eight bytes, highest first, so two draws fill the sixteen.
        for (int b = 0; b < 8; b++) bytes[draw * 8 + b] = static_cast<uint8>(out >> (56 - 8 * b));
    }
    static const char hex[] = "0123456789abcdef";
    static const char variant[] = "89ab";
    const char *tmpl = "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx";
    uint32 k = 0;
    char *out = buffer;
    for (const char *t = tmpl; *t; t++) {
        // The low half of a byte is used first: 0x3a gives 'a', then '3'. Only x and y use up a
        // nibble, 31 in all, so `k / 2` stays within the sixteen bytes.
        uint8 nibble = (k & 1) ? bytes[k / 2] >> 4 : bytes[k / 2] & 15;
        if (*t == 'x') {
            *out++ = hex[nibble];
            k++;
        } else if (*t == 'y') {
            *out++ = variant[nibble & 3];
            // Two bits choose among 8, 9, a and b, the variant digits of a version 4 UUID: nibble
            // 13 gives index 1, the digit 9.
            k++;
        } else {
            *out++ = *t;
        }
    }
    *out = 0;
}

// ---------------------------------------------------------------------------
// The child registry.

namespace {

// Records a running child in its parent's map unless it is there already
// (the parent and the child's start hook both record it, whichever comes
// first; the later one must not undo what the first or the exit hook wrote).
void register_child(int32 parent, int32 pid, int32 group_id)
{
    child_entry child = {pid, group_id, CHILD_RUNNING, nullptr};
    runtime_resource *r = kelto::core::find_resource();
    if (!r) return;
    // One guard covers both the lookup and the insertion, so parent and child cannot both find the
    // record missing. A parent that is not registered gets no record.
    resource_guard guard(r);
    process_entry *e = entry_of(r, parent);
    if (e && e->child_map && !__hashmap_get(e->child_map, &child))
        __hashmap_set(e->child_map, &child);
}

} // namespace

// Called in the child: the caller is recorded under its parent's pid, and the counter raised is
// that of the caller's own context.
extern "C" void __child_start_hook(int32 group_id)
{
    register_child(parent_pid(), own_pid(), group_id);
    if (runtime_context *ctx = get_runtime_context()) ctx->spawn_counter++;
}

// Called in the parent, with group id 0. Whichever of the two calls comes first decides the group
// id that is stored.
extern "C" void __child_register(int32 pid)
{
    register_child(own_pid(), pid, 0);
}

// Returns how many pids were written, at most `max`, or -1 without a resource or a registry entry
// for the caller; 0 can mean that no child is recorded. The order is that of the buckets, not of
// the starts.
extern "C" int32 __child_pids(int32 *pids, int32 max)
{
    runtime_resource *r = kelto::core::find_resource();
    if (!r) return -1;
    resource_guard guard(r);
    process_entry *e = entry_of(r, own_pid());
    if (!e || !e->child_map) return -1;
    uint32 position = 0;
    void *element;
    int32 n = 0;
    while (n < max && __hashmap_iter(e->child_map, &position, &element))
        pids[n++] = static_cast<child_entry *>(element)->pid;
    return n;
}

// Returns 1 when `pid` is a recorded child of the caller, otherwise 0. It does not wait: a status
// still marked CHILD_RUNNING is handed out too, and `remove` then drops the record of a running
// child.
extern "C" int32 __child_take(int32 pid, uint32 *status, int32 remove)
{
    runtime_resource *r = kelto::core::find_resource();
    if (!r) return 0;
    resource_guard guard(r);
    process_entry *e = entry_of(r, own_pid());
    if (!e || !e->child_map) return 0;
    child_entry key = {pid, 0, 0, nullptr};
    child_entry *c = static_cast<child_entry *>(__hashmap_get(e->child_map, &key));
    if (!c) return 0;
    // Read before the delete, which may move another entry into this bucket or replace the whole
    // table.
    if (status) *status = c->status;
    if (remove) __hashmap_delete(e->child_map, &key);
    return 1;
}

// Called in the ending child, which writes its status into its parent's record of it. Without such
// a record the exit code is not kept.
extern "C" void __child_exit_hook(int32 exit_code)
{
    int32 parent = parent_pid();
    child_entry key = {own_pid(), 0, 0, nullptr};
    runtime_resource *r = kelto::core::find_resource();
    if (!r) return;
    resource_guard guard(r);
    uint32 position = 0;
    void *element;
    while (__hashmap_iter(r->process_map, &position, &element)) {
        process_entry *e = static_cast<process_entry *>(element);
        // A pid can have several registry entries, each with its own child map, so the search goes
        // on until one of them knows this child.
        if (e->pid != parent) continue;
        if (child_entry *c = static_cast<child_entry *>(__hashmap_get(e->child_map, &key))) {
            // CHILD_RUNNING is cleared whatever the exit code holds, because it is what tells a
            // running child from an ended one.
            c->status = static_cast<uint32>(exit_code) & ~CHILD_RUNNING;
            return;
        }
    }
}

namespace {

// The pid doubles as the non-zero answer that ends __hashmap_find.
uint32 child_has_data(const void *element, const void *key)
{
    const child_entry *c = static_cast<const child_entry *>(element);
    return c->user_data == key ? static_cast<uint32>(c->pid) : 0;
}

// Returns the record's address as the answer, which relies on pointers fitting in 32 bits.
uint32 child_has_pid(const void *element, const void *key)
{
    const child_entry *c = static_cast<const child_entry *>(element);
    return c->pid == *static_cast<const int32 *>(key) ? reinterpret_cast<uint32>(c) : 0;
}

} // namespace

// Searches the child maps of all entries with the caller's pid and returns -1 when no child
// carries `key`. Records start with null user_data, so a null key matches a child that has none
// set.
extern "C" int32 __child_pid_of(APTR key)
{
    runtime_resource *r = kelto::core::find_resource();
    if (!r) return -1;
    int32 pid = own_pid();
    resource_guard guard(r);
    uint32 position = 0;
    void *element;
    while (__hashmap_iter(r->process_map, &position, &element)) {
        process_entry *e = static_cast<process_entry *>(element);
        if (e->pid != pid) continue;
        if (uint32 found = __hashmap_find(e->child_map, child_has_data, key))
            return static_cast<int32>(found);
    }
    return -1;
}

// Returns the child's record, or null when the caller has no such child. The pointer leads into
// the child map and holds only until that map next changes.
extern "C" child_entry *__child_set_data(int32 pid, APTR data)
{
    runtime_resource *r = kelto::core::find_resource();
    if (!r) return nullptr;
    resource_guard guard(r);
    process_entry *e = entry_of(r, own_pid());
    if (!e) return nullptr;
    child_entry *c = reinterpret_cast<child_entry *>(__hashmap_find(e->child_map, child_has_pid, &pid));
    // user_data takes no part in the hash or the comparison, so it can be written in place without
    // losing the entry.
    if (c) c->user_data = data;
    return c;
}
