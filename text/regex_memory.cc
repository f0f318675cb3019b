// The arena and the work stack of regular-expression compilation. The arena
// hands out memory by moving a pointer through malloc'ed blocks and frees
// them all in one walk; the work stack holds the pending work of the tree
// walks, which never recurse on the tree.
#include "text/regex_internal.h"

namespace {

constexpr size_t min_block = 1024;

} // namespace

regex_arena *__regex_arena_create()
{
    return (regex_arena *)calloc(1, sizeof(regex_arena));
}

void *__regex_arena_alloc(regex_arena *arena, int zero, size_t size)
{
    if (arena->failed) return nullptr;
    if (arena->bytes_left < size) {
        // A block of eight times the request, at least 1024 bytes; a
        // request too large for that to be computed fails like a failed
        // allocation.
        if (size > ((size_t)-1 - 8) / 8) {
            arena->failed = 1;
            return nullptr;
        }
        size_t block_size = size * 8 >= min_block ? size * 8 : min_block;
        regex_arena_node *node = (regex_arena_node *)malloc(sizeof(regex_arena_node));
        if (node == nullptr) {
            arena->failed = 1;
            return nullptr;
        }
        void *block = malloc(block_size);
        if (block == nullptr) {
            free(node);
            arena->failed = 1;
            return nullptr;
        }
        node->data = block;
        node->next = nullptr;
        if (arena->current != nullptr) arena->current->next = node;
        else arena->blocks = node;
        arena->current = node;
        arena->next_free = (char *)block;
        arena->bytes_left = block_size;
    }
    // Keep the next pointer 4-aligned. Blocks start aligned and every size
    // handed out is a multiple of 4, so the padded request still fits.
    size_t rem = ((regex_word)arena->next_free + size) % 4;
    if (rem != 0) size += 4 - rem;
    void *result = arena->next_free;
    arena->next_free += size;
    arena->bytes_left -= size;
    if (zero) memset(result, 0, size);
    return result;
}

void __regex_arena_destroy(regex_arena *arena)
{
    regex_arena_node *node = arena->blocks;
    while (node != nullptr) {
        regex_arena_node *next = node->next;
        free(node->data);
        free(node);
        node = next;
    }
    free(arena);
}

int __regex_work_push(regex_work_stack *stack, regex_word word)
{
    for (;;) {
        if (stack->depth < stack->capacity) {
            stack->items[stack->depth++] = word;
            return 0;
        }
        if (stack->capacity >= stack->max_capacity) return REG_ESPACE;
        int capacity = stack->capacity + stack->growth;
        if (capacity > stack->max_capacity) capacity = stack->max_capacity;
        regex_word *items =
            (regex_word *)realloc(stack->items, (size_t)capacity * sizeof(regex_word));
        if (items == nullptr) return REG_ESPACE;
        stack->items = items;
        stack->capacity = capacity;
    }
}
