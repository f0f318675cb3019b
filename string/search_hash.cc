// The chained hash table of string keys: hcreate/hsearch/hdestroy on the one
// library-wide table, the _r forms on a table the caller owns, and the
// string hash they share with the hashed databases.

#include "conversions_internal.h"

using namespace kelto::string;

// One chain node: the next node of the bucket, then the entry handed out.
struct __kelto_hsearch_node {
    hsearch_chain *next;
    ENTRY entry;
};

KELTO_EXTERN uint32 __default_hash(const void *key, size_t len)
{
    const unsigned char *p = static_cast<const unsigned char *>(key);
    uint32 h = 0;
    for (size_t i = 0; i < len; i++) h = h * 33 + p[i];
    return h;
}

// Set at load and never changed.
uint32 (*const __default_hash_ptr)(const void *key, size_t len) = __default_hash;

// The table of hcreate, hsearch and hdestroy: one for the whole library,
// shared by every program and task.
static constinit hsearch_data __hsearch_table = {nullptr, 0};

namespace {

constexpr size_t min_buckets = 16;
constexpr size_t max_buckets = size_t(1) << 26;

} // namespace

KELTO_EXTERN int hcreate_r(size_t nel, hsearch_data *tab)
{
    if (tab->buckets != nullptr) {
        __set_errno(err_inval);
        return 0;
    }
    size_t count = min_buckets;
    if (nel > max_buckets)
        count = max_buckets;
    else
        while (count < nel) count <<= 1;
    hsearch_chain **buckets =
        static_cast<hsearch_chain **>(malloc(count * sizeof(hsearch_chain *)));
    if (buckets == nullptr) {
        __set_errno(err_nomem);
        return 0;
    }
    for (size_t i = 0; i < count; i++) buckets[i] = nullptr;
    tab->bucket_count = uint32(count);
    tab->buckets = buckets;
    return 1;
}

KELTO_EXTERN int hsearch_r(ENTRY item, ACTION action, ENTRY **retval, hsearch_data *tab)
{
    uint32 bucket = __default_hash_ptr(item.key, strlen(item.key)) & (tab->bucket_count - 1);
    for (hsearch_chain *node = tab->buckets[bucket]; node != nullptr; node = node->next) {
        if (strcmp(node->entry.key, item.key) == 0) {
            *retval = &node->entry;
            return 1;
        }
    }
    if (action == FIND) {
        *retval = nullptr;
        return 0;
    }
    hsearch_chain *node = static_cast<hsearch_chain *>(malloc(sizeof(hsearch_chain)));
    if (node == nullptr) {
        *retval = nullptr;
        return 0;
    }
    node->entry = item;
    node->next = tab->buckets[bucket];
    tab->buckets[bucket] = node;
    *retval = &node->entry;
    return 1;
}

KELTO_EXTERN void hdestroy_r(hsearch_data *tab)
{
    if (tab->buckets == nullptr) return;
    for (uint32 i = 0; i < tab->bucket_count; i++) {
        hsearch_chain *node = tab->buckets[i];
        while (node != nullptr) {
            hsearch_chain *next = node->next;
            free(node);
            node = next;
        }
    }
    free(tab->buckets);
    tab->buckets = nullptr;
}

KELTO_EXTERN int hcreate(size_t nel) { return hcreate_r(nel, &__hsearch_table); }

KELTO_EXTERN ENTRY *hsearch(ENTRY item, ACTION action)
{
    ENTRY *entry = nullptr;
    hsearch_r(item, action, &entry, &__hsearch_table);
    return entry;
}

KELTO_EXTERN void hdestroy(void) { hdestroy_r(&__hsearch_table); }
