// exec's interface record: every method in the order of ExecIFace.
#include <cstring>

#include "exec_internal.h"
#include "exec_methods.h"

namespace plat {
namespace {

// Returns the count after the increment. exec_init sets it to 1, so the first Obtain returns 2.
uint32 exec_obtain(ExecIFace *self)
{
    return __atomic_add_fetch(&self->data.ref_count, 1, __ATOMIC_SEQ_CST);
}

// Returns the count that is left. Reaching zero frees nothing, as the record is a static object.
uint32 exec_release(ExecIFace *self)
{
    return __atomic_sub_fetch(&self->data.ref_count, 1, __ATOMIC_SEQ_CST);
}

} // namespace

namespace exec {
// Has no copy loop of its own: whatever size and alignment CopyMem accepts is accepted here too.
void CopyMemQuick(ExecIFace *self, const void *src, void *dst, uint32 size)
{
    CopyMem(self, src, dst, size);
}
} // namespace exec

// The entries are matched to the fields of ExecIFace by position alone. Two methods of the same
// signature in swapped places would still compile, and programs would then call the wrong one, so
// a new method has to go into both lists at the same place. The two null slots after exec_release
// have no method behind them and must not be called. The leading InterfaceData stays zero until
// exec_init fills in its name, library, version and count.
ExecIFace exec_iface = {
    InterfaceData{},
    exec_obtain,
    exec_release,
    nullptr,
    nullptr,
    exec::AllocVecTags,
    exec::AllocVecTagList,
    exec::FreeVec,
    exec::AllocVec,
    exec::CopyMem,
    exec::CopyMemQuick,
    exec::AllocPooled,
    exec::FreePooled,
    exec::AvailMem,
    exec::LockMem,
    exec::UnlockMem,
    exec::TypeOfMem,
    exec::AllocSysObjectTags,
    exec::AllocSysObject,
    exec::FreeSysObject,
    exec::NewList,
    exec::AddHead,
    exec::AddTail,
    exec::RemHead,
    exec::RemTail,
    exec::Remove,
    exec::Insert,
    exec::Enqueue,
    exec::FindName,
    exec::FindTask,
    exec::SetTaskPri,
    exec::AllocSignal,
    exec::FreeSignal,
    exec::SetSignal,
    exec::Wait,
    exec::Signal,
    exec::Forbid,
    exec::Permit,
    exec::RemTask,
    exec::SuspendTask,
    exec::RestartTask,
    exec::CreateTaskTags,
    exec::InitSemaphore,
    exec::ObtainSemaphore,
    exec::ObtainSemaphoreShared,
    exec::AttemptSemaphore,
    exec::AttemptSemaphoreShared,
    exec::ReleaseSemaphore,
    exec::AddSemaphore,
    exec::RemSemaphore,
    exec::FindSemaphore,
    exec::MutexObtain,
    exec::MutexAttempt,
    exec::MutexRelease,
    exec::PutMsg,
    exec::GetMsg,
    exec::ReplyMsg,
    exec::WaitPort,
    exec::AddPort,
    exec::RemPort,
    exec::FindPort,
    exec::OpenLibrary,
    exec::CloseLibrary,
    exec::GetInterface,
    exec::DropInterface,
    exec::AddLibrary,
    exec::RemLibrary,
    exec::DeleteLibrary,
    exec::FindLibrary,
    exec::AddResource,
    exec::RemResource,
    exec::OpenResource,
    exec::OpenDevice,
    exec::CloseDevice,
    exec::DoIO,
    exec::SendIO,
    exec::CheckIO,
    exec::WaitIO,
    exec::AbortIO,
    exec::GetCPUInfoTags,
    exec::DebugPrintF,
    exec::Alert,
    exec::CacheClearU,
};

} // namespace plat
