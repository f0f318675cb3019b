// On processors with a vector unit the installed setjmp/longjmp keep the
// non-volatile vector registers v20-v31: values held there come back
// across the jump.
#include <setjmp.h>

#include "../../platform/include/os/exec.h"
#include "kelto_test.h"

extern "C" ExecIFace *__sdk_IExec;

// vector_jump_check(env, fn): fills v20-v31 with vspltisw 20-k patterns,
// calls setjmp(env) through the slot, clobbers them on the direct return and
// calls fn(env), which longjmps back with 5; returns the number of vector
// registers that did not come back times 1000, plus the value.
extern "C" int vector_jump_check(void *env, void (*fn)(void *));
__asm__(
    "\t.text\n\t.align 2\n\t.machine push\n\t.machine altivec\n"
    "\t.globl vector_jump_check\n\t.type vector_jump_check,@function\n"
    "vector_jump_check:\n"
    "\tstwu 1,-32(1)\n\tmflr 0\n\tstw 0,36(1)\n"
    "\tstw 3,8(1)\n\tstw 4,12(1)\n"
    "\t.irp n,20,21,22,23,24,25,26,27,28,29,30,31\n"
    "\tvspltisw \\n,(\\n-25)\n"
    "\t.endr\n"
    "\tbl setjmp\n"
    "\tcmpwi 3,0\n\tbne 1f\n"
    "\t.irp n,20,21,22,23,24,25,26,27,28,29,30,31\n"
    "\tvxor \\n,\\n,\\n\n\tvnor \\n,\\n,\\n\n"
    "\t.endr\n"
    "\tlwz 3,8(1)\n\tlwz 0,12(1)\n\tmtctr 0\n\tbctrl\n"
    "\tli 3,-1\n\tb 2f\n"
    "1:\tmr 6,3\n\tli 3,0\n"
    "\t.irp n,20,21,22,23,24,25,26,27,28,29,30,31\n"
    "\tvspltisw 0,(\\n-25)\n\tvcmpequw. 0,0,\\n\n\tblt 6,3f\n\taddi 3,3,1\n3:\n"
    "\t.endr\n"
    "\tmulli 3,3,1000\n\tadd 3,3,6\n"
    "2:\tlwz 0,36(1)\n\tmtlr 0\n\taddi 1,1,32\n\tblr\n"
    "\t.size vector_jump_check,.-vector_jump_check\n\t.machine pop\n");

namespace {

void jump5(void *env)
{
    longjmp(static_cast<int *>(env), 5);
}

bool has_vector_unit()
{
    uint32 unit = 0, family = 0;
    __sdk_IExec->GetCPUInfoTags(__sdk_IExec, GCIT_VectorUnit, &unit, GCIT_Family, &family,
                                TAG_DONE);
    return unit != VECTORTYPE_NONE && family != CPUFAMILY_4XX;
}

} // namespace

KT_TEST(vector_registers_restored)
{
    if (!has_vector_unit()) {
        kt_note("no vector unit on this processor: nothing to check");
        KT_CHECK(1);
        return;
    }
    // the buffer at 0, 4, 8 and 12 modulo 16
    static union {
        double align[64];
        char bytes[sizeof(jmp_buf) + 32];
    } storage;
    for (int offset = 0; offset < 16; offset += 4)
        KT_EQ_INT(vector_jump_check(storage.bytes + 16 + offset, jump5), 5);
}

KT_MAIN(vector_registers_restored)
