// Exec lists: a header whose head and tail sentinels overlap.
#include <cstring>

#include "exec_internal.h"
#include "exec_methods.h"

namespace plat::exec {

void NewList(ExecIFace *, List *list)
{
    list->head = reinterpret_cast<Node *>(&list->tail);
    list->tail = nullptr;
    list->tail_pred = reinterpret_cast<Node *>(&list->head);
}

void AddHead(ExecIFace *, List *list, Node *node)
{
    Node *first = list->head;
    node->succ = first;
    node->pred = reinterpret_cast<Node *>(&list->head);
    first->pred = node;
    list->head = node;
}

void AddTail(ExecIFace *, List *list, Node *node)
{
    Node *last = list->tail_pred;
    node->succ = reinterpret_cast<Node *>(&list->tail);
    node->pred = last;
    last->succ = node;
    list->tail_pred = node;
}

void Remove(ExecIFace *, Node *node)
{
    node->pred->succ = node->succ;
    node->succ->pred = node->pred;
}

Node *RemHead(ExecIFace *self, List *list)
{
    Node *first = list->head;
    if (!first->succ) return nullptr;
    Remove(self, first);
    return first;
}

Node *RemTail(ExecIFace *self, List *list)
{
    Node *last = list->tail_pred;
    if (!last->pred) return nullptr;
    Remove(self, last);
    return last;
}

void Insert(ExecIFace *self, List *list, Node *node, Node *pred)
{
    if (!pred) {
        AddHead(self, list, node);
        return;
    }
    if (!pred->succ) { // the tail sentinel: add at the end
        AddTail(self, list, node);
        return;
    }
    node->succ = pred->succ;
    node->pred = pred;
    pred->succ->pred = node;
    pred->succ = node;
}

void Enqueue(ExecIFace *self, List *list, Node *node)
{
    // After every node of the same or a higher priority.
    Node *n = list->head;
    while (n->succ && n->pri >= node->pri) n = n->succ;
    Insert(self, list, node, n->pred);
}

Node *FindName(ExecIFace *, List *list, const char *name)
{
    // The search starts after `list`'s first word: given a node, it goes on
    // after that node.
    if (!name) return nullptr;
    for (Node *n = list->head; n && n->succ; n = n->succ)
        if (n->name && std::strcmp(n->name, name) == 0) return n;
    return nullptr;
}

} // namespace plat::exec
