// Unbalanced binary search trees: tsearch, tfind, tdelete, twalk, tdestroy.

#include "conversions_internal.h"

namespace {

// A tree node: the caller's key first, so that a node pointer reads as a
// pointer to the key.
struct tree_node {
    const void *key;
    tree_node *left;
    tree_node *right;
};

void walk(const tree_node *node, walk_fn action, int depth)
{
    if (node->left == nullptr && node->right == nullptr) {
        action(node, leaf, depth);
        return;
    }
    action(node, preorder, depth);
    if (node->left != nullptr) walk(node->left, action, depth + 1);
    action(node, postorder, depth);
    if (node->right != nullptr) walk(node->right, action, depth + 1);
    action(node, endorder, depth);
}

// Releases a tree in post-order without recursion: on the way down, each
// node's left link holds its parent (the tree is being taken apart, so its
// links are free to reuse), so the walk needs no stack whatever the height.
void destroy(tree_node *root, free_node_fn free_node)
{
    tree_node *parent = nullptr, *node = root;
    for (;;) {
        if (node->left != nullptr) {
            tree_node *child = node->left;
            node->left = parent;
            parent = node;
            node = child;
            continue;
        }
        if (node->right != nullptr) {
            tree_node *child = node->right;
            node->right = nullptr;
            node->left = parent;
            parent = node;
            node = child;
            continue;
        }
        free_node(const_cast<void *>(node->key));
        free(node);
        if (parent == nullptr) return;
        node = parent;
        parent = node->left;
        node->left = nullptr;
    }
}

} // namespace

KELTO_EXTERN void *tsearch(const void *key, void **rootp, compare_fn compar)
{
    if (rootp == nullptr) return nullptr;
    tree_node **link = reinterpret_cast<tree_node **>(rootp);
    while (*link != nullptr) {
        int r = compar(key, (*link)->key);
        if (r == 0) return *link;
        link = r < 0 ? &(*link)->left : &(*link)->right;
    }
    tree_node *node = static_cast<tree_node *>(malloc(sizeof(tree_node)));
    if (node == nullptr) return nullptr;
    node->key = key;
    node->left = nullptr;
    node->right = nullptr;
    *link = node;
    return node;
}

KELTO_EXTERN void *tfind(const void *key, void *const *rootp, compare_fn compar)
{
    if (rootp == nullptr) return nullptr;
    tree_node *node = static_cast<tree_node *>(*rootp);
    while (node != nullptr) {
        int r = compar(key, node->key);
        if (r == 0) return node;
        node = r < 0 ? node->left : node->right;
    }
    return nullptr;
}

KELTO_EXTERN void *tdelete(const void *key, void **rootp, compare_fn compar)
{
    if (rootp == nullptr || *rootp == nullptr) return nullptr;
    tree_node **link = reinterpret_cast<tree_node **>(rootp);
    tree_node *parent = *link;
    int r;
    while ((r = compar(key, (*link)->key)) != 0) {
        parent = *link;
        link = r < 0 ? &(*link)->left : &(*link)->right;
        if (*link == nullptr) return nullptr;
    }

    tree_node *d = *link;
    tree_node *l = d->left;
    tree_node *rt = d->right;
    tree_node *replacement;
    if (l == nullptr) {
        replacement = rt;
    } else if (rt == nullptr) {
        replacement = l;
    } else if (rt->left == nullptr) {
        rt->left = l;
        replacement = rt;
    } else {
        tree_node *above = rt;
        tree_node *s = rt->left;
        while (s->left != nullptr) {
            above = s;
            s = s->left;
        }
        above->left = s->right;
        s->left = l;
        s->right = rt;
        replacement = s;
    }
    free(d);
    *link = replacement;
    // For a deleted root, parent still designates the freed node: a non-NULL
    // value that the caller must not use.
    return parent;
}

KELTO_EXTERN void twalk(const void *root, walk_fn action)
{
    if (root == nullptr || action == nullptr) return;
    walk(static_cast<const tree_node *>(root), action, 0);
}

KELTO_EXTERN void tdestroy(void *root, free_node_fn free_node)
{
    if (root == nullptr) return;
    destroy(static_cast<tree_node *>(root), free_node);
}
