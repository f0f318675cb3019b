// dos.library: its base, its interface record (every method in the order of
// DosIFace) and its registration as a built-in library.
#include <cstring>

#include "dos_internal.h"
#include "dos_methods.h"

namespace plat {
namespace {

// Returns the count after the increment. The add is atomic, so two callers on different host
// threads can't lose an update.
uint32 dos_obtain(DosIFace *self)
{
    return __atomic_add_fetch(&self->data.ref_count, 1, __ATOMIC_SEQ_CST);
}

// Returns the count after the decrement. Reaching zero frees nothing: the record is static storage
// and stays usable for the next obtain.
uint32 dos_release(DosIFace *self)
{
    return __atomic_sub_fetch(&self->data.ref_count, 1, __ATOMIC_SEQ_CST);
}

// Filled by position, so each entry must stand exactly where DosIFace declares its slot. Swapping
// two neighbours of the same signature would still compile, yet callers would reach the wrong
// method. The header starts out empty and is completed by register_dos(); the two slots after
// dos_release are null and must not be called.
DosIFace dos_iface = {
    InterfaceData{},
    dos_obtain,
    dos_release,
    nullptr,
    nullptr,
    dos::Open,
    dos::Close,
    dos::Read,
    dos::Write,
    dos::FPuts,
    dos::FPrintf,
    dos::VFPrintf,
    dos::Printf,
    dos::PutStr,
    dos::FFlush,
    dos::ChangeFilePosition,
    dos::GetFilePosition,
    dos::GetFileSize,
    dos::ChangeFileSize,
    dos::IsInteractive,
    dos::SetMode,
    dos::WaitForChar,
    dos::DupFileHandle,
    dos::DupLockFromFH,
    dos::ParentOfFH,
    dos::OpenFromLock,
    dos::Input,
    dos::Output,
    dos::ErrorOutput,
    dos::SelectInput,
    dos::SelectOutput,
    dos::SelectErrorOutput,
    dos::Lock,
    dos::UnLock,
    dos::DupLock,
    dos::ParentDir,
    dos::SameLock,
    dos::NameFromLock,
    dos::NameFromFH,
    dos::CurrentDir,
    dos::GetCurrentDir,
    dos::ExamineObjectTags,
    dos::CreateDir,
    dos::Delete,
    dos::Rename,
    dos::SetProtection,
    dos::SetDate,
    dos::SetComment,
    dos::SetOwnerInfoTags,
    dos::MakeLink,
    dos::ReadLink,
    dos::ObtainDirContextTags,
    dos::ExamineDir,
    dos::ReleaseDirContext,
    dos::FilePart,
    dos::PathPart,
    dos::AddPart,
    dos::AssignLock,
    dos::AssignPath,
    dos::AssignAdd,
    dos::AllocDosObjectTags,
    dos::FreeDosObject,
    dos::IoErr,
    dos::SetIoErr,
    dos::Fault,
    dos::PrintFault,
    dos::CheckSignal,
    dos::Delay,
    dos::DateStampNow,
    dos::GetVar,
    dos::SetVar,
    dos::DeleteVar,
    dos::FindVar,
    dos::ScanVars,
    dos::ParsePattern,
    dos::ParsePatternNoCase,
    dos::MatchPattern,
    dos::MatchPatternNoCase,
    dos::MatchFirst,
    dos::MatchNext,
    dos::MatchEnd,
    dos::GetPID,
    dos::CreateNewProcTags,
    dos::SystemTags,
    dos::RunCommand,
    dos::LoadSeg,
    dos::UnLoadSeg,
    dos::GetProcSegList,
    dos::GetSegListInfoTags,
    dos::GetArgStr,
    dos::GetProgramName,
    dos::GetProgramDir,
    dos::SetProcWindow,
    dos::ProcessScan,
    dos::CheckForChildExit,
    dos::WaitForChildExit,
    dos::SetBlockingMode,
    dos::GetFileHandler,
    dos::GetLockHandler,
    dos::ChangeMode,
    dos::IsFileSystem,
    dos::GetDeviceProc,
    dos::FreeDeviceProc,
    dos::DoPkt,
    dos::ErrorReport,
    dos::DevNameFromLock,
    dos::ReadSoftLink,
    dos::LockDosList,
    dos::UnLockDosList,
    dos::NextDosEntry,
    dos::Info,
    dos::GetDiskInfoTags,
    dos::DosControlTags,
    dos::FGetC,
    dos::SetFileHandleAttr,
    dos::AddSegment,
    dos::FindSegment,
    dos::GetConsolePort,
    dos::ObtainConsoleDataTags,
    dos::ReleaseConsoleData,
    dos::SetConsoleTask,
    dos::GetConsoleTask,
};

// Only its address is needed until the create callback below fills it in.
Library dos_base;

} // namespace

// The pointer is the same for the whole run, but the header behind it holds its name, version and
// library base only after register_dos() has run.
DosIFace *idos()
{
    return &dos_iface;
}

// Completes the interface header at once, but leaves the library record to the create callback, so
// dos_base stays blank until that callback is called.
void register_dos()
{
    dos_iface.data.node.type = NT_INTERFACE;
    dos_iface.data.node.name = "main";
    dos_iface.data.lib_base = &dos_base;
    dos_iface.data.version = 1;
    dos_iface.data.method_count = 109;
    BuiltinLibrary lib{};
    lib.name = "dos.library";
    lib.version = 52;
    lib.revision = 1;
    // Captures nothing and works on the static record, so a repeated call writes the same values
    // again and returns the same address.
    lib.create = []() -> Library * {
        dos_base.node.type = NT_LIBRARY;
        dos_base.node.name = "dos.library";
        dos_base.version = 52;
        dos_base.revision = 1;
        dos_base.id_string = "dos.library 52.1 (simulated)\r\n";
        return &dos_base;
    };
    // The library and version arguments are ignored: the exact, case-sensitive name "main" yields
    // the one shared record, and any other name yields nullptr. `name` itself must not be null,
    // since strcmp reads it.
    lib.get_interface = [](Library *, const char *name, uint32) -> Interface * {
        return std::strcmp(name, "main") == 0 ? reinterpret_cast<Interface *>(&dos_iface) : nullptr;
    };
    register_builtin(lib);
}

} // namespace plat
