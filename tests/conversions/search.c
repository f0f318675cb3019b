/* The search-header functions: the hash tables (the library-wide one of
 * hcreate/hsearch/hdestroy and a caller's own through the _r forms),
 * linear search, and the unbalanced binary trees. */
#include <errno.h>
#include <search.h>
#include <stdlib.h>
#include <string.h>

#include "kelto_test.h"

static char keys[1000][8];

static void make_keys(void)
{
    for (int i = 0; i < 1000; i++) {
        int v = i;
        keys[i][0] = 'k';
        for (int d = 4; d >= 1; d--) {
            keys[i][d] = (char)('0' + v % 10);
            v /= 10;
        }
        keys[i][5] = '\0';
    }
}

KT_TEST(hcreate_r_bucket_counts)
{
    static const struct {
        size_t nel;
        unsigned int buckets;
    } cases[] = {{0, 16},   {1, 16},     {16, 16},     {17, 32},      {100, 128},
                 {1024, 1024}, {1025, 2048}, {100000000, 67108864}};
    KT_FOR_CASES(i, cases)
    {
        struct hsearch_data tab;
        memset(&tab, 0, sizeof tab);
        /* The largest table is 256 MB of bucket heads: skip it when the
           system cannot give that much. */
        errno = 0;
        int r = hcreate_r(cases[i].nel, &tab);
        if (!r && cases[i].buckets > 1000000 && errno == ENOMEM) continue;
        KT_EQ_INT(r, 1);
        KT_EQ_UINT(tab.bucket_count, cases[i].buckets);
        KT_CHECK(tab.buckets != NULL);
        hdestroy_r(&tab);
        KT_CHECK(tab.buckets == NULL);
    }
}

KT_TEST(hsearch_r_enter_and_find)
{
    make_keys();
    struct hsearch_data tab;
    memset(&tab, 0, sizeof tab);
    KT_EQ_INT(hcreate_r(50, &tab), 1);
    /* A second create keeps the first table and fails with EINVAL. */
    errno = 0;
    KT_EQ_INT(hcreate_r(10, &tab), 0);
    KT_EQ_INT(errno, EINVAL);
    KT_EQ_UINT(tab.bucket_count, 64);

    ENTRY item, *found;
    for (int i = 0; i < 1000; i++) {
        item.key = keys[i];
        item.data = &keys[i][6];
        found = NULL;
        KT_EQ_INT(hsearch_r(item, ENTER, &found, &tab), 1);
        KT_CHECK(found != NULL && found->key == keys[i] && found->data == &keys[i][6]);
    }
    for (int i = 0; i < 1000; i++) {
        char copy[8];
        memcpy(copy, keys[i], sizeof copy);
        item.key = copy; /* compared by text, not by address */
        item.data = NULL;
        found = NULL;
        KT_EQ_INT(hsearch_r(item, FIND, &found, &tab), 1);
        KT_CHECK(found != NULL && found->key == keys[i] && found->data == &keys[i][6]);
    }
    /* ENTER of a present key returns the old entry with its old data. */
    item.key = keys[7];
    item.data = (void *)1;
    KT_EQ_INT(hsearch_r(item, ENTER, &found, &tab), 1);
    KT_CHECK(found->data == &keys[7][6]);
    /* FIND of an absent key: 0, NULL, errno untouched. */
    item.key = "absent";
    errno = 4321;
    found = (ENTRY *)1;
    KT_EQ_INT(hsearch_r(item, FIND, &found, &tab), 0);
    KT_EQ_PTR(found, NULL);
    KT_EQ_INT(errno, 4321);
    hdestroy_r(&tab);
    hdestroy_r(&tab); /* no table: nothing happens */
    KT_CHECK(tab.buckets == NULL);
}

KT_TEST(library_wide_table)
{
    make_keys();
    KT_EQ_INT(hcreate(10), 1);
    ENTRY item, *e;
    for (int i = 0; i < 200; i++) {
        item.key = keys[i];
        item.data = (void *)(long)(i + 1);
        e = hsearch(item, ENTER);
        KT_CHECK(e != NULL && e->data == (void *)(long)(i + 1));
    }
    item.key = keys[150];
    item.data = NULL;
    e = hsearch(item, FIND);
    KT_CHECK(e != NULL && e->data == (void *)151);
    item.key = keys[500];
    errno = 99;
    KT_EQ_PTR(hsearch(item, FIND), NULL);
    KT_EQ_INT(errno, 99);
    /* Only one table at a time. */
    errno = 0;
    KT_EQ_INT(hcreate(10), 0);
    KT_EQ_INT(errno, EINVAL);
    hdestroy();
    /* After hdestroy a new table starts empty. */
    KT_EQ_INT(hcreate(10), 1);
    item.key = keys[150];
    KT_EQ_PTR(hsearch(item, FIND), NULL);
    hdestroy();
}

struct seen {
    const void *element;
    const void *key;
};
static struct seen last_call;

static int cmp_int_record(const void *element, const void *key)
{
    last_call.element = element;
    last_call.key = key;
    return *(const int *)element != *(const int *)key;
}

KT_TEST(lfind_and_lsearch)
{
    int array[10] = {5, 3, 9, 3};
    size_t n = 4;
    int key = 3;
    KT_EQ_PTR(lfind(&key, array, &n, sizeof array[0], cmp_int_record), &array[1]);
    /* The element comes first, the key second. */
    KT_EQ_PTR(last_call.element, &array[1]);
    KT_EQ_PTR(last_call.key, &key);
    key = 7;
    KT_EQ_PTR(lfind(&key, array, &n, sizeof array[0], cmp_int_record), NULL);
    KT_EQ_UINT(n, 4);

    /* lsearch appends what it does not find. */
    KT_EQ_PTR(lsearch(&key, array, &n, sizeof array[0], cmp_int_record), &array[4]);
    KT_EQ_UINT(n, 5);
    KT_EQ_INT(array[4], 7);
    KT_EQ_PTR(lsearch(&key, array, &n, sizeof array[0], cmp_int_record), &array[4]);
    KT_EQ_UINT(n, 5);
    key = 9;
    KT_EQ_PTR(lsearch(&key, array, &n, sizeof array[0], cmp_int_record), &array[2]);

    size_t zero = 0;
    KT_EQ_PTR(lfind(&key, array, &zero, sizeof array[0], cmp_int_record), NULL);
    KT_EQ_PTR(lsearch(&key, array, &zero, sizeof array[0], cmp_int_record), &array[0]);
    KT_EQ_UINT(zero, 1);
}

static int cmp_int(const void *a, const void *b)
{
    int x = *(const int *)a, y = *(const int *)b;
    return x < y ? -1 : x > y;
}

/* A node reads as a pointer to its key. */
static int node_key(const void *node) { return **(const int *const *)node; }

static int values[] = {50, 30, 70, 20, 40, 60, 80, 65, 62, 68, 10};

static void *build(void)
{
    void *root = NULL;
    for (unsigned i = 0; i < KT_COUNT(values); i++) {
        void *node = tsearch(&values[i], &root, cmp_int);
        KT_CHECK(node != NULL && *(int **)node == &values[i]);
    }
    return root;
}

static void free_nothing(void *key) { (void)key; }

static int order[64];
static int order_n;
static void record_free(void *key) { order[order_n++] = *(int *)key; }

KT_TEST(tsearch_tfind_tdelete)
{
    void *root = build();
    /* A present key returns its node; the tree does not grow. */
    int again = 40;
    void *node = tsearch(&again, &root, cmp_int);
    KT_CHECK(node != NULL && *(int **)node == &values[4]);
    for (unsigned i = 0; i < KT_COUNT(values); i++) {
        node = tfind(&values[i], &root, cmp_int);
        KT_CHECK(node != NULL && node_key(node) == values[i]);
    }
    int absent = 45;
    KT_EQ_PTR(tfind(&absent, &root, cmp_int), NULL);
    KT_EQ_PTR(tfind(&absent, NULL, cmp_int), NULL);
    KT_EQ_PTR(tsearch(&absent, NULL, cmp_int), NULL);
    KT_EQ_PTR(tdelete(&absent, &root, cmp_int), NULL);
    KT_EQ_PTR(tdelete(&absent, NULL, cmp_int), NULL);

    /* Deleting a leaf returns its parent. */
    int k = 10;
    void *parent = tdelete(&k, &root, cmp_int);
    KT_CHECK(parent != NULL && node_key(parent) == 20);
    KT_EQ_PTR(tfind(&k, &root, cmp_int), NULL);
    /* A node with one child (20 now has none; 60 has the right child 65). */
    k = 60;
    parent = tdelete(&k, &root, cmp_int);
    KT_CHECK(parent != NULL && node_key(parent) == 70);
    k = 65;
    KT_CHECK(tfind(&k, &root, cmp_int) != NULL);

    /* The root has two children and its right child (70) a left subtree
       (65 -> 62, 68): the leftmost node of that subtree, 62, becomes the
       root. */
    k = 50;
    KT_CHECK(tdelete(&k, &root, cmp_int) != NULL);
    KT_EQ_INT(node_key(root), 62);
    for (unsigned i = 0; i < KT_COUNT(values); i++) {
        int v = values[i];
        int present = v != 10 && v != 60 && v != 50;
        KT_EQ_INT(tfind(&v, &root, cmp_int) != NULL, present);
    }
    tdestroy(root, free_nothing);

    void *empty = NULL;
    KT_EQ_PTR(tdelete(&k, &empty, cmp_int), NULL);
    /* The last node: the root becomes NULL. */
    KT_CHECK(tsearch(&k, &empty, cmp_int) != NULL);
    KT_CHECK(tdelete(&k, &empty, cmp_int) != NULL);
    KT_EQ_PTR(empty, NULL);
}

/* Deleting a node with two children: its in-order successor takes its
   place, and whatever hangs below the successor stays in the tree. */
KT_TEST(tdelete_keeps_the_successor_subtree)
{
    static const struct {
        int keys[10]; /* inserted in order, ended by 0 */
        int gone;
    } cases[] = {
        {{50, 30, 70, 60, 80, 65, 0}, 50},         /* successor 60 has the right child 65 */
        {{50, 30, 70, 80, 75, 0}, 50},             /* successor 70 is the right child itself */
        {{50, 30, 90, 60, 95, 55, 70, 68, 0}, 50}, /* successor 55 is a leaf deep down */
        {{50, 30, 90, 40, 35, 45, 0}, 30},         /* below the root */
        {{20, 10, 60, 30, 70, 40, 50, 0}, 20},     /* successor 30 has a chain on its right */
    };
    static int keys[10];
    KT_FOR_CASES(i, cases) {
        void *root = NULL;
        int n = 0;
        for (; cases[i].keys[n] != 0; n++) {
            keys[n] = cases[i].keys[n];
            KT_CHECK(tsearch(&keys[n], &root, cmp_int) != NULL);
        }
        int gone = cases[i].gone;
        KT_CHECK(tdelete(&gone, &root, cmp_int) != NULL);
        KT_EQ_PTR(tfind(&gone, &root, cmp_int), NULL);
        for (int k = 0; k < n; k++) {
            if (keys[k] == gone) continue;
            void *node = tfind(&keys[k], &root, cmp_int);
            KT_CHECK(node != NULL && node_key(node) == keys[k]);
        }
        tdestroy(root, free_nothing);
    }
}

struct visit_record {
    int key;
    VISIT which;
    int depth;
};
static struct visit_record visits[64];
static int visit_n;

static void record_visit(const void *node, VISIT which, int depth)
{
    visits[visit_n].key = node_key(node);
    visits[visit_n].which = which;
    visits[visit_n].depth = depth;
    visit_n++;
}

KT_TEST(twalk_orders_and_depths)
{
    void *root = NULL;
    int one = 1;
    tsearch(&one, &root, cmp_int);
    visit_n = 0;
    twalk(root, record_visit);
    KT_EQ_INT(visit_n, 1);
    KT_EQ_INT(visits[0].which, leaf);
    KT_EQ_INT(visits[0].depth, 0);
    tdestroy(root, free_nothing);

    /* 50 (30 (20, -), 70 (-, 80)) */
    static int v[] = {50, 30, 70, 20, 80};
    root = NULL;
    for (int i = 0; i < 5; i++) tsearch(&v[i], &root, cmp_int);
    static const struct visit_record want[] = {
        {50, preorder, 0}, {30, preorder, 1}, {20, leaf, 2},  {30, postorder, 1},
        {30, endorder, 1}, {50, postorder, 0}, {70, preorder, 1}, {70, postorder, 1},
        {80, leaf, 2},     {70, endorder, 1}, {50, endorder, 0},
    };
    visit_n = 0;
    twalk(root, record_visit);
    KT_EQ_INT(visit_n, (int)KT_COUNT(want));
    KT_FOR_CASES(i, want)
    {
        KT_EQ_INT(visits[i].key, want[i].key);
        KT_EQ_INT(visits[i].which, want[i].which);
        KT_EQ_INT(visits[i].depth, want[i].depth);
    }
    visit_n = 0;
    twalk(NULL, record_visit);
    twalk(root, NULL);
    KT_EQ_INT(visit_n, 0);

    /* tdestroy releases in post-order: left subtree, right subtree, node. */
    order_n = 0;
    tdestroy(root, record_free);
    static const int post[] = {20, 30, 80, 70, 50};
    KT_EQ_INT(order_n, 5);
    KT_FOR_CASES(i, post) KT_EQ_INT(order[i], post[i]);
    tdestroy(NULL, record_free);
    KT_EQ_INT(order_n, 5);
}

/* Keys inserted in order make a list-shaped tree: its height is the
   number of nodes, and releasing it must not need a stack that deep. */
KT_TEST(degenerate_tree)
{
    static int v[3000];
    void *root = NULL;
    for (int i = 0; i < 3000; i++) {
        v[i] = i;
        KT_CHECK(tsearch(&v[i], &root, cmp_int) != NULL);
        if (kt_state.failed) break;
    }
    int k = 2999;
    KT_CHECK(tfind(&k, &root, cmp_int) != NULL);
    order_n = 0;
    tdestroy(root, free_nothing);
    KT_EQ_INT(order_n, 0);
}

KT_MAIN(hcreate_r_bucket_counts, hsearch_r_enter_and_find, library_wide_table, lfind_and_lsearch,
        tsearch_tfind_tdelete, tdelete_keeps_the_successor_subtree, twalk_orders_and_depths,
        degenerate_tree)
