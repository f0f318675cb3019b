// Submatch tags and the expansion of bounded repetitions. Tags are markers
// between characters whose slots receive the subject offset when a match
// passes them; a group's offsets are read from the slots of its open and
// close tags. After the tags are placed, every bounded repetition becomes
// copies of its operand, so the automaton only has to know unbounded
// repetition and optional parts.
#include "text/regex_internal.h"

namespace {

// The work items of the insertion walk.
enum insert_step {
    step_visit,
    step_group_end,
    step_after_left,
    step_after_sequence,
    step_after_repeat,
    step_after_left_branch,
    step_after_alternation,
};

// State of one walk over the tree, which runs in two passes. With a null arena it counts tags and
// stores tags_below in the nodes; with an arena it uses those counts to number the tags and puts
// them into the tree. Marks must be added and cleared alike in both passes, or the totals would
// differ.
struct insert_walk {
    regex_arena *arena;     // NULL in the counting pass
    regex_work_stack *stack;
    regex_automaton *automaton;
    int *marks;             // pending marks, -1 ended: 2g start, 2g+1 end of group g
    int floor;              // entries below it are hidden
    int *open_groups;       // -1 ended, outermost first
    // `tag` is the number the next placed tag will get, `next_tag` the first one not yet handed
    // out. They are separate because sequences and alternations reserve numbers ahead of use.
    int tag;
    int next_tag;
    int total;
    int preference;

    bool filling() const { return arena != nullptr; }
    bool mark_visible() const { return marks[floor] >= 0; }

    void append_mark(int m)
    {
        int i = floor;
        while (marks[i] >= 0) i++;
        marks[i] = m;
        marks[i + 1] = -1;
    }

    void pin(int t)
    {
        regex_group_info *groups = automaton->groups;
        // Mark 5 is the end of group 2: 5 / 2 gives the group, and the odd remainder selects
        // close_tag. Several marks may be pinned to one tag.
        for (int i = floor; marks[i] >= 0; i++) {
            int g = marks[i] / 2;
            if (marks[i] % 2 == 0) groups[g].open_tag = t;
            else groups[g].close_tag = t;
        }
        marks[floor] = -1;
    }

    // Pins the visible marks to a branch's marker tag (filling pass).
    void settle_branch(int marker)
    {
        // The marks are cleared in the counting pass too, so that both passes find the same marks
        // visible later.
        if (filling()) pin(marker);
        marks[floor] = -1;
    }

    // Places the tag `tag` before the node (filling pass) and pins the
    // visible marks to it; called only when a mark is visible.
    int add_tag(regex_node *node)
    {
        if (filling()) {
            if (int err = __regex_tag_before(arena, node, tag)) return err;
            automaton->tag_preferences[tag] = preference;
            pin(tag);
        } else if (node->kind == node_literal) {
            // Only a literal gets its count here. Repetitions and alternations get theirs after
            // their children, from the visibility flag that visit pushed.
            node->tags_below = 1;
        }
        marks[floor] = -1;
        tag = next_tag;
        next_tag++;
        total++;
        return 0;
    }
};

// The step goes on top of its item, so the loop pops the step first. Extra values a step needs are
// pushed before this pair and so lie beneath it.
int push2(regex_work_stack *s, regex_word a, int step)
{
    if (int err = __regex_work_push(s, a)) return err;
    return regex_push_int(s, step);
}

int visit(insert_walk &w, regex_node *node)
{
    regex_work_stack *s = w.stack;
    // Read before the switch, where add_tag may rewrite the node in place.
    int group = node->group_index;
    int err;
    if (group >= 0) {
        // Opening a group places no tag yet; the mark waits for the next one. In ((a)) the start
        // marks 0, 2 and 4 are all pinned to the single tag before a.
        w.append_mark(2 * group);
        if (w.filling()) {
            int n = 0;
            while (w.open_groups[n] >= 0) n++;
            // A group outside all others keeps a null list. Otherwise the automaton receives its
            // own copy, terminator included, because open_groups changes as the walk goes on.
            int *enclosing = nullptr;
            if (n > 0) {
                enclosing = (int *)malloc((size_t)(n + 1) * sizeof(int));
                if (enclosing == nullptr) return REG_ESPACE;
                for (int i = 0; i <= n; i++) enclosing[i] = w.open_groups[i];
            }
            w.automaton->groups[group].enclosing_groups = enclosing;
        }
        // Pushed before the children, so it is popped once the whole content of the group has been
        // walked.
        if ((err = push2(s, (regex_word)group, step_group_end))) return err;
    }
    switch (node->kind) {
    case node_literal:
        // Leaves that consume nothing leave the marks pending, so a tag is not spent on them.
        if (regex_consumes(regex_literal_of(node)) && w.mark_visible())
            if ((err = w.add_tag(node))) return err;
        break;
    case node_sequence: {
        regex_pair *pair = regex_pair_of(node);
        // With tag 0, next_tag 1, two tags on the left and one on the right, 1 is reserved and
        // `after` is 3. The left side uses 0 and 2, the right side gets 1, and numbering goes on
        // from 3. The counting pass has not filled the children's counts yet, but there the
        // numbers do not matter.
        int after = w.next_tag + pair->left->tags_below;
        int reserved = -1;
        if (pair->left->tags_below > 0 && pair->right->tags_below > 0) reserved = w.next_tag++;
        // Pushed in reverse of the order of work: left side, step_after_left, right side,
        // step_after_sequence.
        if ((err = push2(s, (regex_word)node, step_after_sequence)) ||
            (err = push2(s, (regex_word)pair->right, step_visit)) ||
            (err = regex_push_int(s, after)) || (err = push2(s, (regex_word)reserved, step_after_left)) ||
            (err = push2(s, (regex_word)pair->left, step_visit)))
            return err;
        break;
    }
    case node_repeat: {
        regex_repeat *r = regex_repeat_of(node);
        // The flag must be pushed before add_tag clears the marks; step_after_repeat adds it to
        // the count.
        if ((err = regex_push_int(s, w.mark_visible())) ||
            (err = push2(s, (regex_word)node, step_after_repeat)) ||
            (err = push2(s, (regex_word)r->operand, step_visit)))
            return err;
        if (w.mark_visible())
            if ((err = w.add_tag(node))) return err;
        // Set after add_tag, so the tag in front of the repetition still gets the preference that
        // held outside.
        w.preference = tag_prefer_smaller;
        break;
    }
    case node_alternation: {
        regex_pair *pair = regex_pair_of(node);
        bool visible = w.mark_visible();
        // The numbers anticipate the changes made below. With a visible mark, tag 0 and next_tag
        // 1, tag 0 goes before the alternation, the markers are 1 and 2, and the branches start
        // with tag 3.
        int left_marker = visible ? w.next_tag : w.tag;
        int right_marker = visible ? w.next_tag + 1 : w.next_tag;
        if ((err = regex_push_int(s, right_marker)) || (err = regex_push_int(s, left_marker)) ||
            (err = regex_push_int(s, w.floor)) || (err = regex_push_int(s, visible)) ||
            (err = regex_push_ptr(s, pair)) || (err = push2(s, (regex_word)node, step_after_alternation)) ||
            (err = push2(s, (regex_word)pair->right, step_visit)) ||
            (err = push2(s, (regex_word)(node->groups_below > 0 ? left_marker : -1),
                         step_after_left_branch)) ||
            (err = push2(s, (regex_word)pair->left, step_visit)))
            return err;
        if (visible)
            if ((err = w.add_tag(node))) return err;
        if (node->groups_below > 0) {
            // Two numbers reserved for the markers after the branches.
            w.next_tag++;
            w.tag = w.next_tag;
            w.next_tag++;
        }
        break;
    }
    }
    if (group >= 0) {
        // The group joins the open list only now, after its own enclosing list was copied, so it
        // is not listed as enclosing itself. Its children are walked later and do see it.
        int n = 0;
        while (w.open_groups[n] >= 0) n++;
        w.open_groups[n] = group;
        w.open_groups[n + 1] = -1;
    }
    return 0;
}

int insert_walk_run(insert_walk &w, regex_node *tree)
{
    regex_work_stack *s = w.stack;
    // The stack may already hold a caller's items, so the walk ends at the depth it started from,
    // not at zero.
    int bottom = s->depth;
    int err = push2(s, (regex_word)tree, step_visit);
    while (err == 0 && s->depth > bottom) {
        int step = regex_pop_int(s);
        regex_word item = regex_pop(s);
        switch (step) {
        case step_visit: err = visit(w, (regex_node *)item); break;
        case step_group_end: {
            // The end mark waits like a start mark, until the next tag or the marker of the branch
            // takes it.
            w.append_mark(2 * (int)item + 1);
            int n = 0;
            while (w.open_groups[n] >= 0) n++;
            // Groups close innermost first, so the last entry is this one.
            w.open_groups[n - 1] = -1;
            break;
        }
        case step_after_left: {
            int reserved = (int)item;
            w.next_tag = regex_pop_int(s);
            if (reserved >= 0) w.tag = reserved;
            break;
        }
        case step_after_sequence:
            // Both children are finished by now, so their counts can be added up.
            if (!w.filling()) {
                regex_node *node = (regex_node *)item;
                regex_pair *pair = regex_pair_of(node);
                node->tags_below = pair->left->tags_below + pair->right->tags_below;
            }
            break;
        case step_after_repeat: {
            regex_node *node = (regex_node *)item;
            int added = regex_pop_int(s);
            if (!w.filling()) node->tags_below = regex_repeat_of(node)->operand->tags_below + added;
            else w.preference = tag_prefer_larger;
            break;
        }
        // For (a)|b tag 0 precedes the alternation and opens group 0, and tag 3 precedes a and
        // opens group 1. The end of group 1 is pinned here to marker 1, placed after a, while
        // marker 2 goes after b. That makes four tags, and the end of group 0 is pinned to number
        // 4 when the walk is over.
        case step_after_left_branch:
            // The marks of groups that end the left branch belong to it:
            // they are pinned to its marker, which is passed only when the
            // branch is taken (a group of a branch not taken has no part).
            if ((int)item >= 0) w.settle_branch((int)item);
            while (w.marks[w.floor] >= 0) w.floor++;
            break;
        case step_after_alternation: {
            regex_node *node = (regex_node *)item;
            // Popped from the stack, not read from the node: in the filling pass add_tag may have
            // given the node a new payload.
            regex_pair *pair = regex_pop_ptr<regex_pair>(s);
            int added = regex_pop_int(s);
            int floor = regex_pop_int(s);
            int left_marker = regex_pop_int(s);
            int right_marker = regex_pop_int(s);
            bool groups_inside = node->groups_below > 0;
            // The same for the marks that end the right branch.
            if (groups_inside) w.settle_branch(right_marker);
            w.floor = floor;
            if (!w.filling())
                node->tags_below = pair->left->tags_below + pair->right->tags_below + added +
                                   (groups_inside ? 2 : 0);
            // The markers are inserted only after both branches have been walked, so the walk does
            // not meet the rewritten nodes.
            if (groups_inside) {
                if (w.filling()) {
                    if ((err = __regex_tag_after(w.arena, pair->left, left_marker))) break;
                    w.automaton->tag_preferences[left_marker] = tag_prefer_larger;
                    if ((err = __regex_tag_after(w.arena, pair->right, right_marker))) break;
                    w.automaton->tag_preferences[right_marker] = tag_prefer_larger;
                }
                w.total += 2;
            }
            w.preference = tag_prefer_larger;
            break;
        }
        }
    }
    // An error can leave items behind; they are dropped here so the caller finds its stack as it
    // was.
    s->depth = bottom;
    return err;
}

// Turns `node` into a sequence of a tag and a new node with its old kind and
// payload, the tag first or last.
int tag_beside(regex_arena *arena, regex_node *node, int tag, bool before)
{
    // Works in place, so a parent's pointer to `node` stays valid. The three allocations are
    // checked before the node is touched, and failure leaves the tree as it was.
    regex_node *tag_leaf = __regex_new_literal(arena, literal_tag, tag, -1);
    regex_node *moved = (regex_node *)__regex_arena_alloc(arena, 1, sizeof(regex_node));
    regex_pair *pair = (regex_pair *)__regex_arena_alloc(arena, 1, sizeof(regex_pair));
    if (tag_leaf == nullptr || moved == nullptr || pair == nullptr) return REG_ESPACE;
    moved->kind = node->kind;
    moved->payload = node->payload;
    moved->matches_empty = -1;
    // The outer node keeps the group index and the counts. The inner one must not repeat the
    // index, or the group would be marked twice.
    moved->group_index = -1;
    pair->left = before ? tag_leaf : moved;
    pair->right = before ? moved : tag_leaf;
    node->kind = node_sequence;
    node->payload = pair;
    return 0;
}

} // namespace

int __regex_tag_before(regex_arena *arena, regex_node *node, int tag)
{
    return tag_beside(arena, node, tag, true);
}

int __regex_tag_after(regex_arena *arena, regex_node *node, int tag)
{
    return tag_beside(arena, node, tag, false);
}

// Meant to run first with a null arena and then with a real one. The counting pass needs just
// group_count from the automaton; the filling pass also writes its groups and tag_preferences,
// which must have room by then.
int __regex_insert_tags(regex_arena *arena, regex_work_stack *stack, regex_node *tree,
                        regex_automaton *automaton)
{
    size_t groups = automaton->group_count;
    insert_walk w;
    w.arena = arena;
    w.stack = stack;
    w.automaton = automaton;
    // Each group adds at most a start and an end mark, plus one entry for the terminator.
    w.marks = (int *)malloc((2 * groups + 1) * sizeof(int));
    w.open_groups = (int *)malloc((groups + 1) * sizeof(int));
    int err = REG_ESPACE;
    if (w.marks != nullptr && w.open_groups != nullptr) {
        w.marks[0] = -1;
        w.open_groups[0] = -1;
        w.floor = 0;
        w.tag = 0;
        w.next_tag = 1;
        w.total = 0;
        w.preference = tag_prefer_smaller;
        err = insert_walk_run(w, tree);
        if (err == 0) {
            // Marks still pending at the end, among them the end of group 0, have no later
            // character to stand before. They get the number that follows the placed tags.
            if (w.filling()) w.pin(w.tag);
            automaton->tag_count = w.total;
            automaton->match_end_tag = w.total;
        }
    }
    free(w.marks);
    free(w.open_groups);
    return err;
}

// ---------------------------------------------------------------------------
// Copying and expansion.

namespace {

// The first turns tags into empty leaves; the second changes the preference of the first tag met
// in the copy.
enum { copy_drop_tags = 1, copy_prefer_first_tag = 2 };
enum { copy_node, copy_set_destination };
enum { expand_visit, expand_after_repeat };

} // namespace

// Copies without recursion. Characters are moved by *position_offset, which then grows by the
// number of consuming leaves copied, so successive calls shift further each time. The two leaves
// of a REG_ICASE letter both count, though they share a position.
int __regex_copy_tree(regex_arena *arena, regex_work_stack *stack, regex_node *subtree, int flags,
                      int *position_offset, int *preferences, regex_node **result,
                      int *highest_position)
{
    int bottom = stack->depth;
    int copied = 0;
    bool first_tag = true;
    // The address where the next copied node is stored. It starts at the caller's result and moves
    // to a child slot as the copy descends.
    regex_node **destination = result;
    int err = push2(stack, (regex_word)subtree, copy_node);
    while (err == 0 && stack->depth > bottom) {
        int step = regex_pop_int(stack);
        regex_word item = regex_pop(stack);
        if (step == copy_set_destination) {
            destination = (regex_node **)item;
            continue;
        }
        regex_node *node = (regex_node *)item;
        regex_node *copy = nullptr;
        switch (node->kind) {
        case node_literal: {
            regex_literal *lit = regex_literal_of(node);
            int low = lit->char_low, high = lit->char_high, pos = lit->position;
            if (regex_consumes(lit)) {
                pos += *position_offset;
                copied++;
            } else if (low == literal_tag && (flags & copy_drop_tags)) {
                low = literal_empty;
                high = pos = -1;
            } else if (low == literal_tag && (flags & copy_prefer_first_tag) && first_tag) {
                // For a tag leaf `high` is the tag number. `preferences` may be null when this
                // flag is not given.
                preferences[high] = tag_prefer_larger;
                first_tag = false;
            }
            // Copies carry no group index, since the node constructor sets -1; the groups are
            // represented by their tags by now.
            copy = __regex_new_literal(arena, low, high, pos);
            if (copy != nullptr) {
                regex_literal *c = regex_literal_of(copy);
                c->char_class = lit->char_class;
                c->negated_classes = lit->negated_classes;
            }
            if (pos > *highest_position) *highest_position = pos;
            *destination = copy;
            break;
        }
        case node_sequence:
        case node_alternation: {
            regex_pair *src = regex_pair_of(node);
            regex_pair *pair = (regex_pair *)__regex_arena_alloc(arena, 1, sizeof(regex_pair));
            copy = __regex_new_node(arena, node->kind, pair);
            if (copy == nullptr) break;
            *destination = copy;
            // The left child is popped next and fills this slot. The right slot's address waits
            // below it, because copying the left subtree changes `destination`.
            destination = &pair->left;
            if ((err = push2(stack, (regex_word)src->right, copy_node)) ||
                (err = push2(stack, (regex_word)&pair->right, copy_set_destination)) ||
                (err = push2(stack, (regex_word)src->left, copy_node)))
                break;
            break;
        }
        case node_repeat: {
            regex_repeat *src = regex_repeat_of(node);
            regex_repeat *r = (regex_repeat *)__regex_arena_alloc(arena, 1, sizeof(regex_repeat));
            copy = __regex_new_node(arena, node_repeat, r);
            if (copy == nullptr) break;
            r->min = src->min;
            r->max = src->max;
            *destination = copy;
            destination = &r->operand;
            err = push2(stack, (regex_word)src->operand, copy_node);
            break;
        }
        }
        if (copy == nullptr && err == 0) err = REG_ESPACE;
    }
    stack->depth = bottom;
    *position_offset += copied;
    return err;
}

// Rewrites the tree in place, and must come after the tags are inserted, since the copies decide
// which tags to keep. `*position` is raised by the positions added.
int __regex_expand_repeats(regex_arena *arena, regex_work_stack *stack, regex_node *tree,
                           int *position, int *preferences)
{
    int bottom = stack->depth;
    // The offset is what the positions met now are moved by; the total is
    // the sum of the positions that the expansions so far have added.
    int offset = 0;
    int added_total = 0;
    int highest = 0;
    int err = push2(stack, (regex_word)tree, expand_visit);
    while (err == 0 && stack->depth > bottom) {
        int step = regex_pop_int(stack);
        regex_node *node = (regex_node *)regex_pop(stack);
        if (step == expand_visit) {
            switch (node->kind) {
            case node_literal: {
                regex_literal *lit = regex_literal_of(node);
                if (regex_consumes(lit)) {
                    lit->position += offset;
                    if (lit->position > highest) highest = lit->position;
                }
                break;
            }
            case node_sequence:
            case node_alternation: {
                regex_pair *pair = regex_pair_of(node);
                if ((err = push2(stack, (regex_word)pair->right, expand_visit))) break;
                err = push2(stack, (regex_word)pair->left, expand_visit);
                break;
            }
            case node_repeat: {
                regex_repeat *r = regex_repeat_of(node);
                // The values from before the repetition are needed again afterwards, to measure
                // what its operand added.
                if ((err = regex_push_int(stack, added_total)) ||
                    (err = regex_push_int(stack, offset)) ||
                    (err = push2(stack, (regex_word)node, expand_after_repeat)) ||
                    (err = push2(stack, (regex_word)r->operand, expand_visit)))
                    break;
                // The copies below apply the outer offset themselves, so applying it to the
                // operand now would count it twice. Repetitions with both bounds at most 1 or no
                // upper limit are not copied and keep the offset.
                if (r->min > 1 || r->max > 1) offset = 0;
                break;
            }
            }
            continue;
        }

        // After a repetition.
        regex_repeat *r = regex_repeat_of(node);
        offset = regex_pop_int(stack);
        int offset_at_entry = offset;
        // The positions that expansions inside the operand added.
        int inner = added_total - regex_pop_int(stack);
        if (r->min > 1 || r->max > 1) {
            regex_node *mandatory = nullptr, *optional = nullptr;
            int offset_before_last = offset;
            // Mandatory copies before the last lose their tags, so a group's offsets do not come
            // from those early rounds.
            for (int j = 0; j < r->min && err == 0; j++) {
                regex_node *copy;
                int flags = j + 1 < r->min ? copy_drop_tags : copy_prefer_first_tag;
                offset_before_last = offset;
                err = __regex_copy_tree(arena, stack, r->operand, flags, &offset, preferences, &copy,
                                        &highest);
                if (err == 0) {
                    mandatory = __regex_new_sequence(arena, mandatory, copy);
                    if (mandatory == nullptr) err = REG_ESPACE;
                }
            }
            if (err != 0) break;
            // a{2,} becomes aaa*: two mandatory copies and a starred third.
            if (r->max == -1) {
                regex_node *copy;
                offset_before_last = offset;
                err = __regex_copy_tree(arena, stack, r->operand, 0, &offset, nullptr, &copy,
                                        &highest);
                if (err != 0) break;
                optional = __regex_new_repeat(arena, copy, 0, -1);
                if (optional == nullptr) err = REG_ESPACE;
            } else {
                // Optional copies nest from the inside out. For a{2,4} the result is aa followed
                // by (empty|a(empty|a)), so a later copy can match only if the one before it did.
                for (int j = r->min; j < r->max && err == 0; j++) {
                    regex_node *copy;
                    offset_before_last = offset;
                    err = __regex_copy_tree(arena, stack, r->operand, 0, &offset, nullptr, &copy,
                                            &highest);
                    if (err != 0) break;
                    optional = optional == nullptr ? copy : __regex_new_sequence(arena, copy, optional);
                    optional = __regex_new_alternation(arena, __regex_new_literal(arena, literal_empty, -1, -1), optional);
                    if (optional == nullptr) err = REG_ESPACE;
                }
            }
            if (err != 0) break;
            // The original already had room for one copy. With a at position 3, a{2,4} puts its
            // copies at 3, 4, 5 and 6 and the offset drops back from 4 to 3, so a character that
            // stood at 4 moves to 7.
            offset = offset_before_last;
            regex_node *whole = mandatory == nullptr ? optional
                                : optional == nullptr ? mandatory
                                                      : __regex_new_sequence(arena, mandatory, optional);
            if (whole == nullptr) {
                err = REG_ESPACE;
                break;
            }
            // Taking over kind and payload in place leaves the parent's pointer and the node's
            // group index untouched.
            node->kind = whole->kind;
            node->payload = whole->payload;
        }
        // What follows the repetition comes after the last copy, moved also
        // by what the expansions inside the operand added (so that the
        // positions of nested expansions never collide with later ones).
        added_total += offset - offset_at_entry;
        // For (a{2}b){2} the inner expansion adds 1, making three positions. The outer one adds 3
        // more, so the offset becomes 3 + 1 = 4 and a character that stood at 2 moves to 6, just
        // after the copies at 0 to 5.
        offset += inner;
    }
    stack->depth = bottom;
    if (err != 0) return err;
    *position += added_total;
    // Keeps the counter from falling below the highest position actually given out.
    if (highest > *position) *position = highest;
    return 0;
}
