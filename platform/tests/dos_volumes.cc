// Volumes: the DOS list, a handler port per volume, Info and the
// disk-information query against the host's statvfs, the control query.
#include <sys/statvfs.h>

#include <cstring>
#include <string>

#include "platform_test.h"

namespace plat::test {
namespace {

// Compares handler ports to tell which volume an object belongs to, as each volume answers on a
// port of its own. The tests take locks, ask for their ports, and release everything before their
// process ends; a lock serving as the current directory is replaced before it is unlocked. Host
// calls such as symlink and statvfs set up or confirm the state behind the DOS calls. Volume
// order, device counts and error codes are compared exactly, so adding a volume or a device means
// changing the numbers here.
class DosVolumes : public Platform {};

// Turns a counted string into a std::string. The BPTR is used as a plain address without shifting,
// its first byte is the length and the text follows: 3, S, Y, S gives "SYS". The name must not be
// null.
std::string bstr(BPTR name)
{
    const uint8 *b = reinterpret_cast<const uint8 *>(static_cast<uintptr>(name));
    return std::string(reinterpret_cast<const char *>(b + 1), b[0]);
}

TEST_F(DosVolumes, TheDosListHasTheVolumesAndTheDevices)
{
    int32 rc = run_in_process([&]() -> int32 {
        // The refused call holds nothing, so no UnLockDosList belongs to it.
        EXPECT_EQ(IDOS()->LockDosList(IDOS(), LDF_VOLUMES), nullptr); // neither read nor write
        DosList *e = IDOS()->LockDosList(IDOS(), LDF_VOLUMES | LDF_READ);
        EXPECT_NE(e, nullptr);
        std::string names;
        // The value from LockDosList is only a starting point for NextDosEntry and not an entry,
        // so it is advanced before anything is read.
        while ((e = IDOS()->NextDosEntry(IDOS(), e, LDF_VOLUMES | LDF_READ)) != nullptr) {
            EXPECT_EQ(e->type, DLT_VOLUME);
            EXPECT_NE(e->task, nullptr);
            names += bstr(e->name) + ",";
        }
        // Comes after the names were copied, as entries may be read only while the list is locked.
        IDOS()->UnLockDosList(IDOS(), LDF_VOLUMES | LDF_READ);
        EXPECT_EQ(names, "SYS,RAM,HOST,");

        e = IDOS()->LockDosList(IDOS(), LDF_DEVICES | LDF_READ);
        int filesystems = 0, others = 0, without = 0;
        while ((e = IDOS()->NextDosEntry(IDOS(), e, LDF_DEVICES | LDF_READ)) != nullptr) {
            EXPECT_EQ(e->type, DLT_DEVICE);
            // Entries without a port are sorted out first, because the packet below needs one to
            // be sent to.
            if (!e->task) without++;
            else if (IDOS()->DoPkt(IDOS(), e->task, ACTION_IS_FILESYSTEM, 0, 0, 0, 0, 0)) filesystems++;
            else others++;
        }
        IDOS()->UnLockDosList(IDOS(), LDF_DEVICES | LDF_READ);
        // One for each of the volumes SYS, RAM and HOST.
        EXPECT_EQ(filesystems, 3);
        EXPECT_EQ(others, 3); // console, PIPE:, RANDOM:
        EXPECT_EQ(without, 1); // NIL:
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

TEST_F(DosVolumes, EachVolumeHasItsOwnHandler)
{
    int32 rc = run_in_process([&]() -> int32 {
        BPTR sys = IDOS()->Lock(IDOS(), "SYS:", SHARED_LOCK);
        BPTR t = IDOS()->Lock(IDOS(), "T:", SHARED_LOCK);
        BPTR host = IDOS()->Lock(IDOS(), "HOST:", SHARED_LOCK);
        // T: lies on the SYS volume, so both locks lead to the same port.
        EXPECT_EQ(IDOS()->GetLockHandler(IDOS(), sys), IDOS()->GetLockHandler(IDOS(), t));
        EXPECT_NE(IDOS()->GetLockHandler(IDOS(), sys), IDOS()->GetLockHandler(IDOS(), host));
        // LOCATE of ":" with no lock gives the root of the port's own volume.
        DevProc *dp = IDOS()->GetDeviceProc(IDOS(), "HOST:", nullptr);
        // A packet takes its name as a counted string: the length 1, then the colon.
        alignas(4) uint8 root[4] = {1, ':', 0, 0};
        BPTR lock = static_cast<BPTR>(IDOS()->DoPkt(IDOS(), dp->port, ACTION_LOCATE_OBJECT, 0,
                                                    static_cast<int32>(reinterpret_cast<uintptr>(root)),
                                                    SHARED_LOCK, 0, 0));
        // Compared with a lock got by name, which shows that the port alone decided whose root was
        // meant.
        EXPECT_EQ(IDOS()->SameLock(IDOS(), lock, host), LOCK_SAME);
        IDOS()->UnLock(IDOS(), lock);
        // The port came from this record, so it is given back only once the packet has been
        // answered.
        IDOS()->FreeDeviceProc(IDOS(), dp);
        IDOS()->UnLock(IDOS(), sys);
        IDOS()->UnLock(IDOS(), t);
        IDOS()->UnLock(IDOS(), host);
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

// An entry of the current directory belongs to the volume its real path
// lies on: a link to another volume's directory, the root of another volume
// that lies in the directory, a name in another case, and a link that is
// made after a first lock of the same name.
TEST_F(DosVolumes, AnEntryOfTheCurrentDirectoryHasItsVolumesHandler)
{
    int32 rc = run_in_process([&]() -> int32 {
        std::string ram_root;
        for (const auto &v : volume_list())
            if (v.first == "RAM") ram_root = v.second;
        const std::string ram_parent = host_parent(ram_root);
        // Cuts the parent and the slash after it: "/x/ram" with the parent "/x" leaves "ram".
        const std::string ram_name = ram_root.substr(ram_parent.size() + 1);
        const std::string dir = root() + "/T/entries";
        write_file(dir + "/Plain", "x");
        EXPECT_EQ(symlink(ram_root.c_str(), (dir + "/to-ram").c_str()), 0);

        BPTR sys = IDOS()->Lock(IDOS(), "SYS:", SHARED_LOCK);
        BPTR ram = IDOS()->Lock(IDOS(), "RAM:", SHARED_LOCK);
        BPTR host = IDOS()->Lock(IDOS(), "HOST:", SHARED_LOCK);
        MsgPort *sys_port = IDOS()->GetLockHandler(IDOS(), sys);
        MsgPort *ram_port = IDOS()->GetLockHandler(IDOS(), ram);
        MsgPort *host_port = IDOS()->GetLockHandler(IDOS(), host);
        EXPECT_NE(ram_port, host_port);

        // Looks a name up from the current directory and returns its handler's port, or null when
        // it cannot be locked. The lock is given back at once, so each call makes a new lookup.
        auto port_of = [&](const char *name) -> MsgPort * {
            BPTR l = IDOS()->Lock(IDOS(), name, SHARED_LOCK);
            if (!l) return nullptr;
            MsgPort *p = IDOS()->GetLockHandler(IDOS(), l);
            IDOS()->UnLock(IDOS(), l);
            return p;
        };
        BPTR in = IDOS()->Lock(IDOS(), "T:entries", SHARED_LOCK);
        // The former directory is kept so that it can be put back before the lock on this one is
        // released.
        BPTR old = IDOS()->CurrentDir(IDOS(), in);
        // The file was written as "Plain", so this is the name in another case.
        EXPECT_EQ(port_of("plain"), sys_port);
        EXPECT_EQ(port_of("to-ram"), ram_port);
        EXPECT_EQ(port_of("later"), nullptr); // not there yet
        EXPECT_EQ(symlink(ram_root.c_str(), (dir + "/later").c_str()), 0);
        // The failed lookup just before must not be remembered, or the new link would stay unseen.
        EXPECT_EQ(port_of("later"), ram_port);
        EXPECT_EQ(unlink((dir + "/later").c_str()), 0);
        write_file(dir + "/later", "now a file");
        // The same name has now been absent, a link to RAM: and a plain file on SYS:, and each
        // lookup has to follow the host's present state.
        EXPECT_EQ(port_of("later"), sys_port);

        // A held lock whose object a Rename moves onto another volume's tree
        // follows it there.
        BPTR moving = IDOS()->Lock(IDOS(), "plain", SHARED_LOCK);
        EXPECT_EQ(IDOS()->GetLockHandler(IDOS(), moving), sys_port);
        EXPECT_TRUE(IDOS()->Rename(IDOS(), "plain", "RAM:moved-plain"));
        // The lock was not taken anew; the port is worked out from where its object lies now.
        EXPECT_EQ(IDOS()->GetLockHandler(IDOS(), moving), ram_port);
        BPTR fh = IDOS()->Open(IDOS(), "RAM:moved-plain", MODE_OLDFILE);
        EXPECT_EQ(IDOS()->GetFileHandler(IDOS(), fh), ram_port);
        EXPECT_TRUE(IDOS()->Rename(IDOS(), "RAM:moved-plain", "T:entries/plain"));
        // An open file follows the move back in the same way as the lock.
        EXPECT_EQ(IDOS()->GetFileHandler(IDOS(), fh), sys_port);
        EXPECT_EQ(IDOS()->GetLockHandler(IDOS(), moving), sys_port);
        IDOS()->Close(IDOS(), fh);
        IDOS()->UnLock(IDOS(), moving);

        // HOST: stands for the host's root, so the leading slash is dropped: "/x" becomes
        // "HOST:x".
        BPTR parent = IDOS()->Lock(IDOS(), ("HOST:" + ram_parent.substr(1)).c_str(), SHARED_LOCK);
        EXPECT_NE(parent, 0u);
        IDOS()->CurrentDir(IDOS(), parent);
        // The directory is on HOST:, but the entry is the root of RAM:, and the volume whose root
        // it is wins.
        EXPECT_EQ(port_of(ram_name.c_str()), ram_port);
        // Puts the old directory back first, since the lock in use as current directory must not
        // be released.
        IDOS()->CurrentDir(IDOS(), old);
        IDOS()->UnLock(IDOS(), parent);
        IDOS()->UnLock(IDOS(), in);
        IDOS()->UnLock(IDOS(), sys);
        IDOS()->UnLock(IDOS(), ram);
        IDOS()->UnLock(IDOS(), host);
        // Deletes the link to RAM: itself and does not go into the directory it leads to.
        std::filesystem::remove_all(dir);
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

TEST_F(DosVolumes, InfoAgreesWithTheHost)
{
    int32 rc = run_in_process([&]() -> int32 {
        struct statvfs vfs;
        // The same root that HOST: shows, so both sides describe one file system.
        EXPECT_EQ(statvfs("/", &vfs), 0);
        BPTR lock = IDOS()->Lock(IDOS(), "HOST:", SHARED_LOCK);
        InfoData info{};
        EXPECT_TRUE(IDOS()->Info(IDOS(), lock, &info));
        // Widened before multiplying, as 32 bits would overflow from 4 GiB on. Only the products
        // are compared, so the two sides may count in blocks of different size.
        uint64 bytes = uint64(info.num_blocks) * uint64(info.bytes_per_block);
        EXPECT_EQ(bytes, uint64(vfs.f_blocks) * vfs.f_frsize);
        EXPECT_EQ(info.disk_state, (vfs.f_flag & ST_RDONLY) ? ID_WRITE_PROTECTED : ID_VALIDATED);
        EXPECT_EQ(info.disk_type, 0x444F5303u);
        // The field holds the address of the volume's handler port.
        EXPECT_EQ(info.volume_node, static_cast<BPTR>(reinterpret_cast<uintptr>(
                                        IDOS()->GetLockHandler(IDOS(), lock))));
        InfoData by_name{}, by_lock{}, by_port{};
        // The result counts the tags dealt with, the input tag included: name, access check and
        // data make 3. The query by port below passes two tags and gets 2.
        EXPECT_EQ(IDOS()->GetDiskInfoTags(IDOS(), GDI_StringNameInput, "HOST:", GDI_VerifyAccess, 1,
                                          GDI_InfoData, &by_name, TAG_DONE), 3);
        EXPECT_EQ(IDOS()->GetDiskInfoTags(IDOS(), GDI_LockInput, lock, GDI_VerifyAccess, 1,
                                          GDI_InfoData, &by_lock, TAG_DONE), 3);
        EXPECT_EQ(IDOS()->GetDiskInfoTags(IDOS(), GDI_MsgPortInput, IDOS()->GetLockHandler(IDOS(), lock),
                                          GDI_InfoData, &by_port, TAG_DONE), 2);
        EXPECT_EQ(by_name.num_blocks, info.num_blocks);
        EXPECT_EQ(by_lock.bytes_per_block, info.bytes_per_block);
        EXPECT_EQ(by_port.volume_node, info.volume_node);
        EXPECT_EQ(IDOS()->GetDiskInfoTags(IDOS(), GDI_StringNameInput, "NOSUCH:x", GDI_InfoData,
                                          &by_name, TAG_DONE), 0);
        // An unknown volume answers no tags at all and leaves the reason in IoErr.
        EXPECT_EQ(IDOS()->IoErr(IDOS()), ERROR_DEVICE_NOT_MOUNTED);
        DevProc *dp = IDOS()->GetDeviceProc(IDOS(), "RANDOM:", nullptr);
        // RANDOM: has a port but no file system behind it, so the query gets nothing from it.
        EXPECT_EQ(IDOS()->GetDiskInfoTags(IDOS(), GDI_MsgPortInput, dp->port, GDI_InfoData, &by_port,
                                          TAG_DONE), 0);
        IDOS()->FreeDeviceProc(IDOS(), dp);
        // A number that is no lock has to be refused with an error.
        EXPECT_EQ(IDOS()->Info(IDOS(), 0x1234, &info), DOSFALSE);
        EXPECT_EQ(IDOS()->IoErr(IDOS()), ERROR_INVALID_LOCK);
        IDOS()->UnLock(IDOS(), lock);
        // Starts at a value other than the expected one, so the check proves that the query wrote
        // it.
        uint32 line = 2048;
        EXPECT_EQ(IDOS()->DosControlTags(IDOS(), DC_ConsoleLineMaxQuery, &line, TAG_DONE), 1);
        EXPECT_EQ(line, 4096u);
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

// Locks made after others were given back (whose records the system may
// use again) name their own object and its own volume's handler, also after
// a lock that failed.
TEST_F(DosVolumes, LocksMadeAfterUnLockNameTheirOwnObject)
{
    int32 rc = run_in_process([&]() -> int32 {
        BPTR sys = IDOS()->Lock(IDOS(), "SYS:", SHARED_LOCK);
        BPTR host = IDOS()->Lock(IDOS(), "HOST:", SHARED_LOCK);
        EXPECT_NE(sys, 0u);
        EXPECT_NE(host, 0u);
        // A port belongs to its volume and not to the lock, so it can be compared after the lock
        // is gone. The names are copied for the same reason.
        MsgPort *sys_port = IDOS()->GetLockHandler(IDOS(), sys);
        MsgPort *host_port = IDOS()->GetLockHandler(IDOS(), host);
        char sys_name[512], host_name[512];
        EXPECT_TRUE(IDOS()->NameFromLock(IDOS(), sys, sys_name, sizeof sys_name));
        EXPECT_TRUE(IDOS()->NameFromLock(IDOS(), host, host_name, sizeof host_name));
        // Both have to go before the loop, because an exclusive lock on a root is refused while
        // another lock on it is held.
        IDOS()->UnLock(IDOS(), sys);
        IDOS()->UnLock(IDOS(), host);
        // Three periods are mixed: 2 picks the volume, 3 the access mode and 5 a failing lock
        // beforehand. Round 15, for instance, takes an exclusive lock on HOST: right after a
        // failure.
        for (int i = 0; i < 24; i++) {
            const bool on_sys = i % 2 == 0;
            if (i % 5 == 0)
                EXPECT_EQ(IDOS()->Lock(IDOS(), "SYS:no such object", SHARED_LOCK), 0u);
            BPTR l = IDOS()->Lock(IDOS(), on_sys ? "SYS:" : "HOST:",
                                  i % 3 ? SHARED_LOCK : EXCLUSIVE_LOCK);
            EXPECT_NE(l, 0u);
            EXPECT_EQ(IDOS()->GetLockHandler(IDOS(), l), on_sys ? sys_port : host_port) << i;
            char name[512];
            EXPECT_TRUE(IDOS()->NameFromLock(IDOS(), l, name, sizeof name));
            EXPECT_STREQ(name, on_sys ? sys_name : host_name) << i;
            const FileLock *fl = reinterpret_cast<const FileLock *>(static_cast<uintptr>(l));
            // Read from the record itself, so a mode left over from an earlier lock would show.
            EXPECT_EQ(fl->fl_Access, i % 3 ? SHARED_LOCK : EXCLUSIVE_LOCK) << i;
            // As the current directory: an entry found from it is on its
            // volume.
            BPTR old = IDOS()->CurrentDir(IDOS(), l);
            // Relative names that exist in the root of SYS: and in that of the host.
            BPTR entry = IDOS()->Lock(IDOS(), on_sys ? "Libs" : "tmp", SHARED_LOCK);
            EXPECT_NE(entry, 0u);
            EXPECT_EQ(IDOS()->GetLockHandler(IDOS(), entry), on_sys ? sys_port : host_port) << i;
            IDOS()->UnLock(IDOS(), entry);
            // Restored before the unlock, and the unlock in turn leaves the root free for an
            // exclusive lock in a later round.
            IDOS()->CurrentDir(IDOS(), old);
            IDOS()->UnLock(IDOS(), l);
        }
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

} // namespace
} // namespace plat::test
