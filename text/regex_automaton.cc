// Position sets and the construction of the transition table. Every
// character-reading leaf has a position, and each position becomes a state:
// being in it means the next character must be that position's. For every
// node the first and last positions of its matches are computed, with the
// tags and assertions met on the way; linking every last position of one
// part to every first position of the part that may follow gives the
// transitions.
#include "text/regex_internal.h"

using namespace kelto::regex;

namespace {

// A set larger than this many items cannot be sized in 32 bits.
constexpr size_t max_set_items = 0x3FFFFFF;
// Nor a table larger than this many slots.
constexpr size_t max_slots = 0x3FFFFFF;

size_t set_size(const regex_position *s)
{
    size_t n = 0;
    while (s[n].position >= 0) n++;
    return n;
}

void end_item(regex_position *p)
{
    p->position = -1;
    p->char_low = -1;
    p->char_high = -1;
    p->backref_group = -1;
}

regex_position *empty_set(regex_arena *arena)
{
    regex_position *s = (regex_position *)__regex_arena_alloc(arena, 1, sizeof(regex_position));
    if (s != nullptr) end_item(s);
    return s;
}

regex_position *one_item(regex_arena *arena, int position, int low, int high, int cls,
                         int *negated, int backref)
{
    regex_position *s = (regex_position *)__regex_arena_alloc(arena, 1, 2 * sizeof(regex_position));
    if (s == nullptr) return nullptr;
    s[0].position = position;
    s[0].char_low = low;
    s[0].char_high = high;
    s[0].char_class = cls;
    s[0].negated_classes = negated;
    s[0].backref_group = backref;
    end_item(&s[1]);
    return s;
}

int tag_list_length(const int *tags)
{
    int n = 0;
    if (tags != nullptr)
        while (tags[n] >= 0) n++;
    return n;
}

int popcount(int v)
{
    int n = 0;
    for (; v != 0; v &= v - 1) n++;
    return n;
}

// The branch of a nullable alternation that the least constrained empty way
// takes: the one with fewer assertions, the left one on a tie.
regex_node *least_branch(const regex_pair *p)
{
    if (!p->left->matches_empty) return p->right;
    if (!p->right->matches_empty) return p->left;
    return popcount(p->left->empty_assertions) <= popcount(p->right->empty_assertions) ? p->left
                                                                                      : p->right;
}

// The choice points of empty ways that empty_walk may take the other way:
// bit i of a flip mask turns the i-th one met.
constexpr int max_flips = 6;

// Walks one way through `node` that matches the empty string: the preferred
// one (an alternation's left branch when it can, a repetition's operand
// when it can), or with `least` the least constrained one (the branch of
// least_branch, skipping every repetition that may occur zero times).
// Without `least`, the choices where the other way has other assertions (an
// alternation of two empty branches, a repetition that may be left out
// around an operand with assertions) are counted in `choices`, and those
// whose bit is set in `flips` go the other way.
int empty_walk(regex_work_stack *stack, regex_node *node, int *tags, int *assertions, int *count,
               bool least, unsigned flips = 0, int *choices = nullptr)
{
    int bottom = stack->depth;
    int met = 0;
    if (count != nullptr) *count = 0;
    int err = regex_push_ptr(stack, node);
    while (err == 0 && stack->depth > bottom) {
        regex_node *n = regex_pop_ptr<regex_node>(stack);
        switch (n->kind) {
        case node_literal: {
            regex_literal *lit = regex_literal_of(n);
            if (lit->char_low == literal_tag && lit->char_high >= 0) {
                if (tags != nullptr) {
                    int i = 0;
                    while (tags[i] >= 0 && tags[i] != lit->char_high) i++;
                    if (tags[i] < 0) {
                        tags[i] = lit->char_high;
                        tags[i + 1] = -1;
                    }
                }
                if (count != nullptr) (*count)++;
            } else if (lit->char_low == literal_assertion && assertions != nullptr) {
                *assertions |= lit->char_high;
            }
            break;
        }
        case node_alternation: {
            regex_pair *p = regex_pair_of(n);
            regex_node *branch = least ? least_branch(p) : p->left->matches_empty ? p->left : p->right;
            if (!least && p->left->matches_empty && p->right->matches_empty &&
                p->left->empty_assertions != p->right->empty_assertions) {
                if (met < max_flips && (flips & (1u << met))) branch = p->right;
                met++;
            }
            err = regex_push_ptr(stack, branch);
            break;
        }
        case node_sequence: {
            regex_pair *p = regex_pair_of(n);
            if ((err = regex_push_ptr(stack, p->left))) break;
            err = regex_push_ptr(stack, p->right);
            break;
        }
        case node_repeat: {
            regex_repeat *r = regex_repeat_of(n);
            if (least && r->min == 0) break;
            if (!least && r->min == 0 && r->operand->matches_empty &&
                r->operand->empty_assertions != 0) {
                bool skip = met < max_flips && (flips & (1u << met));
                met++;
                if (skip) break;
            }
            if (r->operand->matches_empty) err = regex_push_ptr(stack, r->operand);
            break;
        }
        }
    }
    stack->depth = bottom;
    if (choices != nullptr) *choices = met;
    return err;
}

// The tags of one empty way through `node` (-1 ended, malloc'ed) and its
// assertions; `choices` as empty_walk gives it.
int empty_way(regex_work_stack *stack, regex_node *node, bool least, int **tags, int *assertions,
              unsigned flips = 0, int *choices = nullptr)
{
    int count;
    if (int err = empty_walk(stack, node, nullptr, nullptr, &count, least, flips)) return err;
    *tags = (int *)malloc((size_t)(count + 1) * sizeof(int));
    if (*tags == nullptr) return REG_ESPACE;
    (*tags)[0] = -1;
    *assertions = 0;
    return empty_walk(stack, node, *tags, assertions, nullptr, least, flips, choices);
}

bool is_subset(int a, int b) { return (a & ~b) == 0; }

// The union of `first`, with the tags and assertions of the empty way
// through `empty_node` added, and `second`. When that way holds assertions
// and a less constrained empty way exists (as in (a$)?b, where b may also
// follow without the group), the items of `first` are also added with that
// way's tags and assertions after the preferred ones, so that a failed
// assertion does not also close the way around it.
//
// Other empty ways whose assertions are not a superset of those of a way
// already added (as the ^ of $|^) are added between the two, in the order
// of the choices they turn, so that every way that may hold is open.
int union_with_empty_path(regex_arena *arena, regex_work_stack *stack, regex_node *empty_node,
                          const regex_position *first, const regex_position *second,
                          regex_position **out)
{
    constexpr int max_ways = 1 << max_flips;
    int *way_tags[max_ways + 1];
    int way_assertions[max_ways + 1];
    int choices = 0;
    way_tags[0] = nullptr;
    way_assertions[0] = 0;
    int err = empty_way(stack, empty_node, false, &way_tags[0], &way_assertions[0], 0, &choices);
    int ways = 1;
    // Takes a way unless a way taken needs no more than its assertions.
    auto keep = [&](int *tags, int assertions, bool useful) {
        for (int i = 0; useful && i < ways; i++)
            if (is_subset(way_assertions[i], assertions)) useful = false;
        if (useful) {
            way_tags[ways] = tags;
            way_assertions[ways++] = assertions;
        } else {
            free(tags);
        }
    };
    if (err == 0 && way_assertions[0] != 0) {
        if (choices > max_flips) choices = max_flips;
        for (unsigned flips = 1; err == 0 && flips < (1u << choices); flips++) {
            int *tags = nullptr, assertions = 0, met = 0;
            err = empty_way(stack, empty_node, false, &tags, &assertions, flips, &met);
            if (err != 0) {
                free(tags);
                break;
            }
            // A flip of a choice that this way does not meet repeats another.
            keep(tags, assertions, met >= max_flips || (flips >> met) == 0);
        }
        if (err == 0 && empty_node->empty_assertions != way_assertions[0]) {
            int *tags = nullptr, assertions = 0;
            err = empty_way(stack, empty_node, true, &tags, &assertions);
            if (err != 0) free(tags);
            else keep(tags, assertions, true);
        }
    }
    // The ways in order of preference, each before the ones after it.
    const regex_position *rest = second;
    for (int i = ways - 1; err == 0 && i >= 0; i--) {
        rest = __regex_position_union(arena, first, rest, way_tags[i], way_assertions[i]);
        if (rest == nullptr) err = REG_ESPACE;
    }
    if (err == 0) *out = (regex_position *)rest;
    for (int i = 0; i < ways; i++) free(way_tags[i]);
    return err;
}

// Two set items that lead into their position the same way.
bool same_entry(const regex_position *x, const regex_position *y)
{
    if (x->position != y->position || x->assertion_bits != y->assertion_bits) return false;
    int n = tag_list_length(x->tag_list);
    if (n != tag_list_length(y->tag_list)) return false;
    for (int i = 0; i < n; i++)
        if (x->tag_list[i] != y->tag_list[i]) return false;
    return true;
}

enum { positions_visit, positions_after };

int positions_of_node(regex_arena *arena, regex_work_stack *stack, regex_node *node,
                      bool empty_last_pass)
{
    switch (node->kind) {
    case node_literal: {
        regex_literal *lit = regex_literal_of(node);
        if (lit->char_low == literal_backref) {
            node->matches_empty = 0;
            node->first_positions = one_item(arena, lit->position, 0, char_max, 0, nullptr, -1);
            node->last_positions =
                one_item(arena, lit->position, 0, char_max, 0, nullptr, lit->char_high);
        } else if (lit->char_low < 0) {
            node->matches_empty = 1;
            node->empty_assertions = lit->char_low == literal_assertion ? lit->char_high : 0;
            node->first_positions = empty_set(arena);
            node->last_positions = empty_set(arena);
        } else {
            node->matches_empty = 0;
            node->first_positions =
                one_item(arena, lit->position, lit->char_low, lit->char_high, 0, nullptr, -1);
            node->last_positions = one_item(arena, lit->position, lit->char_low, lit->char_high,
                                            lit->char_class, lit->negated_classes, -1);
        }
        break;
    }
    case node_alternation: {
        regex_pair *p = regex_pair_of(node);
        node->matches_empty = p->left->matches_empty || p->right->matches_empty;
        if (node->matches_empty) node->empty_assertions = least_branch(p)->empty_assertions;
        node->first_positions = __regex_position_union(arena, p->left->first_positions,
                                                       p->right->first_positions, nullptr, 0);
        node->last_positions = __regex_position_union(arena, p->left->last_positions,
                                                      p->right->last_positions, nullptr, 0);
        break;
    }
    case node_sequence: {
        regex_pair *p = regex_pair_of(node);
        node->matches_empty = p->left->matches_empty && p->right->matches_empty;
        node->empty_assertions = p->left->empty_assertions | p->right->empty_assertions;
        if (p->left->matches_empty) {
            if (int err = union_with_empty_path(arena, stack, p->left, p->right->first_positions,
                                                p->left->first_positions, &node->first_positions))
                return err;
        } else {
            node->first_positions = p->left->first_positions;
        }
        if (p->right->matches_empty) {
            if (int err = union_with_empty_path(arena, stack, p->right, p->left->last_positions,
                                                p->right->last_positions, &node->last_positions))
                return err;
        } else {
            node->last_positions = p->right->last_positions;
        }
        break;
    }
    case node_repeat: {
        regex_repeat *r = regex_repeat_of(node);
        node->matches_empty = r->min == 0 || r->operand->matches_empty;
        node->empty_assertions = r->min == 0 ? 0 : r->operand->empty_assertions;
        node->first_positions = r->operand->first_positions;
        node->last_positions = r->operand->last_positions;
        // With back references, an unbounded repetition of an operand that
        // can match the empty string may have to end with an empty pass
        // after a non-empty one (as in \(a*\)*x\1 on "ax", where only
        // the empty last pass of the group at 1 lets the reference match):
        // its last positions are also left through the operand's empty
        // ways, with their tags and assertions, after the plain ones.
        // Without tags or assertions on the way that adds nothing. Without
        // back references an empty last pass decides no match, and the
        // groups report the last non-empty pass.
        if (empty_last_pass && r->max == -1 && r->operand->matches_empty) {
            int *tags = nullptr, assertions = 0;
            int err = empty_way(stack, r->operand, false, &tags, &assertions);
            bool adds = err == 0 && (tags[0] >= 0 || assertions != 0);
            free(tags);
            if (err != 0) return err;
            if (adds) {
                regex_position *none = empty_set(arena), *empty_pass = nullptr;
                if (none == nullptr) return REG_ESPACE;
                if ((err = union_with_empty_path(arena, stack, r->operand,
                                                 r->operand->last_positions, none, &empty_pass)))
                    return err;
                node->last_positions = __regex_position_union(
                    arena, r->operand->last_positions, empty_pass, nullptr, 0);
            }
        }
        break;
    }
    }
    if (node->first_positions == nullptr || node->last_positions == nullptr) return REG_ESPACE;
    return 0;
}

} // namespace

int __regex_compute_positions(regex_arena *arena, regex_work_stack *stack, regex_node *tree,
                              int empty_last_pass)
{
    int bottom = stack->depth;
    int err;
    if ((err = regex_push_ptr(stack, tree)) || (err = regex_push_int(stack, positions_visit)))
        return err;
    while (stack->depth > bottom) {
        int step = regex_pop_int(stack);
        regex_node *node = regex_pop_ptr<regex_node>(stack);
        if (step == positions_visit && node->kind != node_literal) {
            if ((err = regex_push_ptr(stack, node)) || (err = regex_push_int(stack, positions_after)))
                break;
            if (node->kind == node_repeat) {
                if ((err = regex_push_ptr(stack, regex_repeat_of(node)->operand)) ||
                    (err = regex_push_int(stack, positions_visit)))
                    break;
            } else {
                regex_pair *p = regex_pair_of(node);
                if ((err = regex_push_ptr(stack, p->right)) ||
                    (err = regex_push_int(stack, positions_visit)) ||
                    (err = regex_push_ptr(stack, p->left)) ||
                    (err = regex_push_int(stack, positions_visit)))
                    break;
            }
            continue;
        }
        if ((err = positions_of_node(arena, stack, node, empty_last_pass != 0))) break;
    }
    stack->depth = bottom;
    return err;
}

int __regex_empty_path(regex_work_stack *stack, regex_node *node, int *tags, int *assertions,
                       int *count)
{
    return empty_walk(stack, node, tags, assertions, count, false);
}

regex_position *__regex_position_union(regex_arena *arena, const regex_position *first,
                                       const regex_position *second, const int *tags,
                                       int assertions)
{
    size_t n1 = set_size(first), n2 = set_size(second);
    if (n1 + n2 >= max_set_items) return nullptr;
    regex_position *s =
        (regex_position *)__regex_arena_alloc(arena, 1, (n1 + n2 + 1) * sizeof(regex_position));
    if (s == nullptr) return nullptr;
    int added = tag_list_length(tags);
    for (size_t i = 0; i < n1; i++) {
        s[i] = first[i];
        s[i].assertion_bits |= assertions;
        if (first[i].tag_list == nullptr && tags == nullptr) continue;
        int own = tag_list_length(first[i].tag_list);
        int *list = (int *)__regex_arena_alloc(arena, 0, (size_t)(own + added + 1) * sizeof(int));
        if (list == nullptr) return nullptr;
        for (int j = 0; j < own; j++) list[j] = first[i].tag_list[j];
        for (int j = 0; j < added; j++) list[own + j] = tags[j];
        list[own + added] = -1;
        s[i].tag_list = list;
    }
    for (size_t i = 0; i < n2; i++) {
        s[n1 + i] = second[i];
        if (second[i].tag_list == nullptr) continue;
        int own = tag_list_length(second[i].tag_list);
        int *list = (int *)__regex_arena_alloc(arena, 0, (size_t)(own + 1) * sizeof(int));
        if (list == nullptr) return nullptr;
        for (int j = 0; j <= own; j++) list[j] = second[i].tag_list[j];
        s[n1 + i].tag_list = list;
    }
    end_item(&s[n1 + n2]);
    return s;
}

int __regex_link_positions(const regex_position *from, const regex_position *to,
                           regex_transition *table, int *counts, const int *offsets)
{
    if (table == nullptr) {
        int n = (int)set_size(to);
        for (const regex_position *a = from; a->position >= 0; a++) {
            if (counts[a->position] > (int)max_slots - n) return REG_ESPACE;
            counts[a->position] += n;
        }
        return 0;
    }
    for (const regex_position *a = from; a->position >= 0; a++) {
        for (const regex_position *b = to; b->position >= 0; b++) {
            // The same destination as the item before, with the same
            // conditions and tags, adds nothing. (Items of one position may
            // differ: an optional part with an assertion is entered with it
            // and passed around without it.)
            if (b != to && same_entry(b - 1, b)) continue;
            regex_transition *t = table + offsets[a->position];
            while (t->next_state != nullptr) t++;
            t[1].next_state = nullptr;
            t->char_low = a->char_low;
            t->char_high = a->char_high;
            t->next_state = table + offsets[b->position];
            t->next_state_id = b->position;
            t->assertion_bits = a->assertion_bits | b->assertion_bits |
                                (a->char_class != 0 ? assert_in_class : 0) |
                                (a->negated_classes != nullptr ? assert_not_in_classes : 0);
            if (a->backref_group >= 0) {
                t->class_or_backref = a->backref_group;
                t->assertion_bits |= assert_backref;
            } else {
                t->class_or_backref = a->char_class;
            }
            t->negated_classes = nullptr;
            t->tag_list = nullptr;
            if (a->negated_classes != nullptr) {
                int n = 0;
                while (a->negated_classes[n] != 0) n++;
                t->negated_classes = (int *)malloc((size_t)(n + 1) * sizeof(int));
                if (t->negated_classes == nullptr) return REG_ESPACE;
                for (int i = 0; i <= n; i++) t->negated_classes[i] = a->negated_classes[i];
            }
            int na = tag_list_length(a->tag_list), nb = tag_list_length(b->tag_list);
            if (na + nb > 0) {
                int *list = (int *)malloc((size_t)(na + nb + 1) * sizeof(int));
                if (list == nullptr) return REG_ESPACE;
                int n = 0;
                for (int i = 0; i < na; i++) list[n++] = a->tag_list[i];
                for (int j = 0; j < nb; j++) {
                    bool seen = false;
                    for (int i = 0; i < na && !seen; i++) seen = list[i] == b->tag_list[j];
                    if (!seen) list[n++] = b->tag_list[j];
                }
                list[n] = -1;
                t->tag_list = list;
            }
        }
    }
    return 0;
}

int __regex_tree_to_transitions(regex_work_stack *stack, regex_node *tree,
                                regex_transition *table, int *counts, const int *offsets)
{
    int bottom = stack->depth;
    int err = regex_push_ptr(stack, tree);
    while (err == 0 && stack->depth > bottom) {
        regex_node *node = regex_pop_ptr<regex_node>(stack);
        switch (node->kind) {
        case node_literal: break;
        case node_alternation:
        case node_sequence: {
            regex_pair *p = regex_pair_of(node);
            if (node->kind == node_sequence &&
                (err = __regex_link_positions(p->left->last_positions, p->right->first_positions,
                                              table, counts, offsets)))
                break;
            if ((err = regex_push_ptr(stack, p->right))) break;
            err = regex_push_ptr(stack, p->left);
            break;
        }
        case node_repeat: {
            regex_repeat *r = regex_repeat_of(node);
            if (r->max == -1 &&
                (err = __regex_link_positions(r->operand->last_positions,
                                              r->operand->first_positions, table, counts, offsets)))
                break;
            err = regex_push_ptr(stack, r->operand);
            break;
        }
        }
    }
    stack->depth = bottom;
    return err;
}

int __regex_build_table(regex_work_stack *stack, regex_node *tree, int positions,
                        regex_automaton *automaton)
{
    size_t n = positions > 0 ? (size_t)positions : 1;
    int *counts = (int *)malloc(n * sizeof(int));
    int *offsets = (int *)malloc(n * sizeof(int));
    int err = REG_ESPACE;
    if (counts != nullptr && offsets != nullptr) {
        memset(counts, 0, n * sizeof(int));
        err = __regex_tree_to_transitions(stack, tree, nullptr, counts, offsets);
    }
    size_t total = 0;
    if (err == 0) {
        for (int p = 0; p < positions; p++) {
            offsets[p] = (int)total;
            total += (size_t)counts[p] + 1;
            counts[p] = 0;
            if (total > max_slots) {
                err = REG_ESPACE;
                break;
            }
        }
    }
    if (err == 0) {
        automaton->transitions = (regex_transition *)calloc(total + 1, sizeof(regex_transition));
        if (automaton->transitions == nullptr) err = REG_ESPACE;
        automaton->transition_count = total;
    }
    if (err == 0) err = __regex_tree_to_transitions(stack, tree, automaton->transitions, counts, offsets);
    if (err == 0) {
        const regex_position *first = tree->first_positions;
        size_t entries = set_size(first);
        automaton->initial_transitions =
            (regex_transition *)calloc(entries + 1, sizeof(regex_transition));
        if (automaton->initial_transitions == nullptr) err = REG_ESPACE;
        for (size_t i = 0; err == 0 && i < entries; i++) {
            regex_transition *t = &automaton->initial_transitions[i];
            t->next_state = automaton->transitions + offsets[first[i].position];
            t->next_state_id = first[i].position;
            t->assertion_bits = first[i].assertion_bits;
            int nt = tag_list_length(first[i].tag_list);
            if (first[i].tag_list != nullptr) {
                t->tag_list = (int *)malloc((size_t)(nt + 1) * sizeof(int));
                if (t->tag_list == nullptr) {
                    err = REG_ESPACE;
                    break;
                }
                for (int j = 0; j <= nt; j++) t->tag_list[j] = first[i].tag_list[j];
            }
        }
    }
    if (err == 0) {
        automaton->final_state = automaton->transitions + offsets[tree->last_positions[0].position];
        automaton->state_count = positions;
    }
    free(counts);
    free(offsets);
    return err;
}
