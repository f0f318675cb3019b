// exec memory: types, alignments, fills, pools, the accounting and the
// memory limit.
#include "platform_test.h"

namespace plat::test {
namespace {

class ExecMemory : public Platform {};

TEST_F(ExecMemory, AlignmentsArePowersOfTwoAndHonoured)
{
    const uint32 alignments[] = {1, 2, 16, 32, 64, 256, 4096, 65536};
    for (uint32 a : alignments) {
        // A size of 0 also has to give an aligned, non-null pointer that FreeVec accepts; the
        // memset then writes nothing.
        for (uint32 size : {0u, 1u, 13u, 4096u}) {
            void *p = IExec()->AllocVecTags(IExec(), size, AVT_Type, MEMF_SHARED, AVT_Alignment, a,
                                            TAG_DONE);
            ASSERT_NE(p, nullptr) << "alignment " << a << " size " << size;
            EXPECT_EQ(reinterpret_cast<uintptr>(p) % a, 0u) << "alignment " << a;
            std::memset(p, 0xA5, size);
            IExec()->FreeVec(IExec(), p);
        }
    }
    // 48 is 32 + 16 and no power of two. The request is refused with null instead of being rounded
    // up to 64.
    EXPECT_EQ(IExec()->AllocVecTags(IExec(), 16, AVT_Alignment, 48, TAG_DONE), nullptr);
}

TEST_F(ExecMemory, ClearWithValueFillsAndPlainAllocationIsSeparate)
{
    uint8 *a = static_cast<uint8 *>(
        IExec()->AllocVecTags(IExec(), 300, AVT_Type, MEMF_SHARED, AVT_ClearWithValue, 0x5C,
                              AVT_Lock, TRUE, TAG_DONE));
    ASSERT_NE(a, nullptr);
    // ASSERT stops at the first wrong byte and prints its index, where EXPECT could report 300 of
    // them.
    for (int i = 0; i < 300; i++) ASSERT_EQ(a[i], 0x5C) << i;
    // The first block is still held here, so the second cannot reuse its memory.
    uint8 *b = static_cast<uint8 *>(IExec()->AllocVec(IExec(), 300, MEMF_CLEAR));
    ASSERT_NE(b, nullptr);
    for (int i = 0; i < 300; i++) ASSERT_EQ(b[i], 0) << i;
    // The two ranges are separate if one ends at or before the start of the other.
    EXPECT_TRUE(b + 300 <= a || a + 300 <= b);
    IExec()->FreeVec(IExec(), a);
    IExec()->FreeVec(IExec(), b);
}

TEST_F(ExecMemory, AccountingReturnsToWhereItWas)
{
    // Use is compared with a snapshot and not with zero, so blocks that are already held do not
    // matter.
    const MemoryUse before = memory_in_use();
    const uint32 free_before = IExec()->AvailMem(IExec(), MEMF_ANY);
    void *blocks[10];
    for (int i = 0; i < 10; i++) blocks[i] = IExec()->AllocVecTags(IExec(), 1000, TAG_DONE);
    MemoryUse during = memory_in_use();
    EXPECT_EQ(during.blocks, before.blocks + 10);
    // The accounting counts the requested sizes: ten blocks of 1000 add exactly 10000 bytes, with
    // nothing for headers or rounding. AvailMem falls by the same amount.
    EXPECT_EQ(during.bytes, before.bytes + 10000);
    EXPECT_EQ(IExec()->AvailMem(IExec(), MEMF_ANY), free_before - 10000);
    for (void *b : blocks) IExec()->FreeVec(IExec(), b);
    IExec()->FreeVec(IExec(), nullptr); // ignored
    EXPECT_EQ(memory_in_use().blocks, before.blocks);
    EXPECT_EQ(memory_in_use().bytes, before.bytes);
    EXPECT_EQ(IExec()->AvailMem(IExec(), MEMF_ANY), free_before);
}

TEST_F(ExecMemory, FreeingAPoolFreesEveryBlockInIt)
{
    const MemoryUse before = memory_in_use();
    APTR pool = IExec()->AllocSysObjectTags(IExec(), ASOT_MEMPOOL, ASOPOOL_Puddle, 4096,
                                            ASOPOOL_Threshold, 4096, TAG_DONE);
    ASSERT_NE(pool, nullptr);
    char *kept[50];
    // The sizes run from 10 to 4910 and so fall on both sides of the 4096 threshold: i = 40 gives
    // 4010, i = 41 gives 4110.
    for (int i = 0; i < 50; i++) {
        kept[i] = static_cast<char *>(IExec()->AllocPooled(IExec(), pool, 10 + i * 100));
        ASSERT_NE(kept[i], nullptr);
        std::memset(kept[i], i, 10 + i * 100);
    }
    // Block 3 was allocated with 10 + 3 * 100 = 310 bytes, and FreePooled has to be given that
    // same size.
    IExec()->FreePooled(IExec(), pool, kept[3], 310);
    // The pool itself counts as one block, and each of the 49 allocations left in it as another,
    // whatever the puddle size.
    EXPECT_EQ(memory_in_use().blocks, before.blocks + 1 + 49);
    // None of the 49 blocks is freed by hand; the counts below return to the snapshot only if the
    // pool releases them.
    IExec()->FreeSysObject(IExec(), ASOT_MEMPOOL, pool);
    EXPECT_EQ(memory_in_use().blocks, before.blocks);
    EXPECT_EQ(memory_in_use().bytes, before.bytes);
}

// The real system relies on the size given to FreePooled, so a size other
// than the allocated one is reported on the debug output (the block is
// freed all the same); the right size is not.
TEST_F(ExecMemory, FreePooledWithAnotherSizeIsReported)
{
    const std::string log = root() + "/T/debug-freepooled.txt";
    // Removes the log of an earlier run, whose text could otherwise satisfy or spoil the searches
    // below.
    std::filesystem::remove(log);
    set_debug_output(log);
    APTR pool = IExec()->AllocSysObjectTags(IExec(), ASOT_MEMPOOL, TAG_DONE);
    ASSERT_NE(pool, nullptr);
    APTR right = IExec()->AllocPooled(IExec(), pool, 64);
    APTR wrong = IExec()->AllocPooled(IExec(), pool, 64);
    // Taken after the pool and both blocks exist, so the two frees have to bring the count down by
    // exactly 2, the one with the wrong size included.
    const MemoryUse before = memory_in_use();
    IExec()->FreePooled(IExec(), pool, right, 64);
    IExec()->FreePooled(IExec(), pool, wrong, 32);
    set_debug_output("");
    EXPECT_EQ(memory_in_use().blocks, before.blocks - 2);
    const std::string text = read_file(log);
    char want[96];
    // The message names the block by its address in eight hex digits, which ties the report to
    // this block and not to the other one.
    std::snprintf(want, sizeof want, "FreePooled: 0x%08lx freed with size 32, allocated with 64",
                  static_cast<unsigned long>(reinterpret_cast<uintptr>(wrong)));
    EXPECT_NE(text.find(want), std::string::npos) << text;
    // The comma matters: the expected report ends in "allocated with 64" but never contains "size
    // 64,", which only a report about the correct free would.
    EXPECT_EQ(text.find("size 64,"), std::string::npos) << text;
    IExec()->FreeSysObject(IExec(), ASOT_MEMPOOL, pool);
}

TEST_F(ExecMemory, TheLimitMakesAllocationsFailAndRecoverableAlertsReturn)
{
    const MemoryUse use = memory_in_use();
    // The limit is set relative to the present use and leaves room for exactly 900 bytes.
    set_memory_limit(use.bytes + 900);
    // Fills the room completely. Reaching the limit is allowed, and one byte more is not.
    void *ok = IExec()->AllocVecTags(IExec(), 900, TAG_DONE);
    void *too_much = IExec()->AllocVecTags(IExec(), 1, TAG_DONE);
    // A pool needs memory for itself, so creating one fails too, even before anything is allocated
    // from it.
    void *pool = IExec()->AllocSysObjectTags(IExec(), ASOT_MEMPOOL, TAG_DONE);
    // The limit is lifted before the results are checked, so the checks themselves run without it.
    set_memory_limit(0);
    EXPECT_NE(ok, nullptr);
    EXPECT_EQ(too_much, nullptr);
    EXPECT_EQ(pool, nullptr);
    EXPECT_EQ(IExec()->AvailMem(IExec(), MEMF_ANY) > 1000000u, true);
    IExec()->FreeVec(IExec(), ok);
    // A recoverable alert (no memory, exec) is reported and returns.
    IExec()->Alert(IExec(), AG_NoMemory | AO_ExecLib);
    // Reaching this line is the check: an alert that did not return would never get here.
    SUCCEED();
}

TEST_F(ExecMemory, CopyMemCopiesAndSystemObjectsAreCounted)
{
    char src[64], dst[64];
    // The values go up to 63 * 3 = 189, so bytes with the top bit set are copied as well.
    for (int i = 0; i < 64; i++) src[i] = static_cast<char>(i * 3);
    IExec()->CopyMem(IExec(), src, dst, 64);
    EXPECT_EQ(std::memcmp(src, dst, 64), 0);

    const MemoryUse before = memory_in_use();
    // Entry and data are plain numbers that are only stored and read back; the hook is never
    // called.
    Hook *hook = static_cast<Hook *>(IExec()->AllocSysObjectTags(
        IExec(), ASOT_HOOK, ASOHOOK_Entry, 0x1234, ASOHOOK_Data, 0x5678, TAG_DONE));
    ASSERT_NE(hook, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr>(hook->entry), 0x1234u);
    EXPECT_EQ(reinterpret_cast<uintptr>(hook->data), 0x5678u);
    List *list = static_cast<List *>(IExec()->AllocSysObjectTags(IExec(), ASOT_LIST, TAG_DONE));
    ASSERT_NE(list, nullptr);
    // In an empty exec list head points to the end marker and is not null itself, so its succ can
    // be read and is null.
    EXPECT_EQ(list->head->succ, nullptr); // empty
    Node *node = static_cast<Node *>(IExec()->AllocSysObjectTags(
        IExec(), ASOT_NODE, ASONODE_Name, "a node", ASONODE_Pri, -3, TAG_DONE));
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(node->name, "a node");
    EXPECT_EQ(node->pri, -3);
    // How many blocks each object takes is left open here; only the return to the starting count
    // is exact.
    EXPECT_GT(memory_in_use().blocks, before.blocks);
    IExec()->FreeSysObject(IExec(), ASOT_NODE, node);
    IExec()->FreeSysObject(IExec(), ASOT_LIST, list);
    IExec()->FreeSysObject(IExec(), ASOT_HOOK, hook);
    EXPECT_EQ(memory_in_use().blocks, before.blocks);
}

TEST_F(ExecMemory, ListsKeepOrderAndPriority)
{
    List list;
    IExec()->NewList(IExec(), &list);
    // The nodes are linked into the list and not copied, so the addresses found and removed below
    // are those of this array.
    Node n[5] = {};
    const int8 pri[5] = {0, 5, -5, 5, 0};
    const char *names[5] = {"a", "b", "c", "d", "e"};
    for (int i = 0; i < 5; i++) {
        n[i].pri = pri[i];
        n[i].name = names[i];
        // Enqueue puts a node behind those of equal or higher priority: a, then ba, bac, bdac and
        // at last bdaec.
        IExec()->Enqueue(IExec(), &list, &n[i]);
    }
    std::string order;
    // The loop ends at the node without a successor, the end marker, so the marker's name is never
    // read.
    for (Node *x = list.head; x->succ; x = x->succ) order += x->name;
    EXPECT_EQ(order, "bdaec"); // by priority, then first come first
    EXPECT_EQ(IExec()->FindName(IExec(), &list, "e"), &n[4]);
    EXPECT_EQ(IExec()->RemHead(IExec(), &list), &n[1]);
    EXPECT_EQ(IExec()->RemTail(IExec(), &list), &n[2]);
    // AddHead ignores the priority: c with -5 goes in front of d with 5. The list is then cdae,
    // and cde once a is removed.
    IExec()->AddHead(IExec(), &list, &n[2]);
    IExec()->Remove(IExec(), &n[0]);
    order.clear();
    for (Node *x = list.head; x->succ; x = x->succ) order += x->name;
    EXPECT_EQ(order, "cde");
    // RemHead returns null on an empty list, which ends the loop; RemTail has to do the same.
    while (IExec()->RemHead(IExec(), &list)) {
    }
    EXPECT_EQ(IExec()->RemTail(IExec(), &list), nullptr);
}

} // namespace
} // namespace plat::test
