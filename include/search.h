/* Hash tables, linear search and binary search trees. */
#ifndef _SEARCH_H
#define _SEARCH_H

#include <kelto/cdefs.h>
#define __need_size_t
#include <stddef.h>

typedef struct entry {
    char *key;
    void *data;
} ENTRY;

typedef enum { FIND = 0, ENTER = 1 } ACTION;

/* twalk visits a node with children three times, as preorder, postorder and endorder, and a
   childless node once, as leaf. */
typedef enum { preorder = 0, postorder = 1, endorder = 2, leaf = 3 } VISIT;

/* A hash table owned by the caller, zeroed before the first hcreate_r. */
struct hsearch_data {
    struct __kelto_hsearch_node **buckets;
    unsigned int bucket_count;
};

__KELTO_BEGIN_DECLS

int hcreate(size_t nel);
void hdestroy(void);
/* With FIND only item.key is used; with ENTER an existing entry for the key is returned with its
   old data kept. */
ENTRY *hsearch(ENTRY item, ACTION action);
int hcreate_r(size_t nel, struct hsearch_data *tab);
void hdestroy_r(struct hsearch_data *tab);
int hsearch_r(ENTRY item, ACTION action, ENTRY **retval, struct hsearch_data *tab);

void *lfind(const void *key, const void *base, size_t *nelp, size_t width,
            int (*compar)(const void *, const void *));
/* Unlike lfind, appends a missing key and increments *nelp, so the array needs room for one more
   element. */
void *lsearch(const void *key, void *base, size_t *nelp, size_t width,
              int (*compar)(const void *, const void *));

/* An empty tree is a NULL *rootp. The result points to a node, whose first member is the key
   pointer. */
void *tsearch(const void *key, void **rootp, int (*compar)(const void *, const void *));
void *tfind(const void *key, void *const *rootp, int (*compar)(const void *, const void *));
void *tdelete(const void *__KELTO_RESTRICT key, void **__KELTO_RESTRICT rootp,
              int (*compar)(const void *, const void *));
void tdestroy(void *root, void (*free_node)(void *));
void twalk(const void *root, void (*action)(const void *, VISIT, int));

__KELTO_END_DECLS

#endif
