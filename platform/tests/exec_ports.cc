// Message ports and messages across tasks, I/O requests through a built-in
// device (DoIO, SendIO, CheckIO, WaitIO, AbortIO), and the exec formatting.
#include <sys/auxv.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform_test.h"

namespace plat::test {
namespace {

class ExecPorts : public Platform {};

TEST_F(ExecPorts, MessagesTravelAndComeBack)
{
    std::atomic<MsgPort *> server_port{nullptr};
    // run_on_task returns only when its task has ended, so the server needs a thread of its own to
    // run beside the client.
    std::thread server([&] {
        int32 rc = run_on_task([&]() -> int32 {
            MsgPort *port = static_cast<MsgPort *>(
                IExec()->AllocSysObjectTags(IExec(), ASOT_PORT, ASOPORT_Name, "test server", TAG_DONE));
            if (!port) return 1;
            IExec()->AddPort(IExec(), port);
            // Published only after AddPort, so the client, which is started once this is set, is
            // sure to find the port by name.
            server_port = port;
            int handled = 0;
            // The count has to match the 100 messages the client sends, or one side would wait
            // forever.
            while (handled < 100) {
                // WaitPort leaves the message on the port; GetMsg below takes it off. The inner
                // loop empties the port because one signal can stand for several messages.
                Message *m = IExec()->WaitPort(IExec(), port);
                while ((m = IExec()->GetMsg(IExec(), port))) {
                    // The client leaves the type at zero, so it is PutMsg that has to set it.
                    if (m->node.type != NT_MESSAGE) return 2;
                    // The client checks for the doubled value, which proves that the server
                    // handled this very message: 7 comes back as 14.
                    m->length = static_cast<uint16>(m->length * 2);
                    // After the reply the message belongs to the client again, on whose stack it
                    // lives, so m is not touched any more.
                    IExec()->ReplyMsg(IExec(), m);
                    handled++;
                }
            }
            // The port leaves the public list before it is freed, so FindPort cannot return a dead
            // port.
            IExec()->RemPort(IExec(), port);
            IExec()->FreeSysObject(IExec(), ASOT_PORT, port);
            return 0;
        });
        EXPECT_EQ(rc, 0);
    });
    while (!server_port) std::this_thread::yield();
    int32 rc = run_on_task([&]() -> int32 {
        MsgPort *target = IExec()->FindPort(IExec(), "test server");
        if (target != server_port) return 1;
        // This port has no name and is never added to the public list; the server reaches it
        // through reply_port alone.
        MsgPort *reply = static_cast<MsgPort *>(IExec()->AllocSysObjectTags(IExec(), ASOT_PORT, TAG_DONE));
        if (!reply) return 2;
        for (int i = 0; i < 100; i++) {
            Message msg = {};
            msg.reply_port = reply;
            msg.length = static_cast<uint16>(i);
            IExec()->PutMsg(IExec(), target, &msg);
            Message *back = IExec()->WaitPort(IExec(), reply);
            if (back != &msg) return 3;
            // WaitPort has only looked at the reply. It has to be taken off the port before msg
            // goes out of scope at the end of the round.
            IExec()->GetMsg(IExec(), reply);
            if (msg.node.type != NT_REPLYMSG || msg.length != 2 * i) return 4;
        }
        IExec()->FreeSysObject(IExec(), ASOT_PORT, reply);
        return 0;
    });
    EXPECT_EQ(rc, 0);
    server.join();
    EXPECT_EQ(IExec()->FindPort(IExec(), "test server"), nullptr);
}

TEST_F(ExecPorts, PortWithAGivenSignalAllocatesNone)
{
    // Each failed check returns its own number, so the value reported by EXPECT_EQ tells which
    // step went wrong.
    int32 rc = run_on_task([&]() -> int32 {
        Task *me = IExec()->FindTask(IExec(), nullptr);
        uint32 alloc_before = me->sig_alloc;
        MsgPort *port = static_cast<MsgPort *>(IExec()->AllocSysObjectTags(
            IExec(), ASOT_PORT, ASOPORT_AllocSig, FALSE, ASOPORT_Signal, 4, TAG_DONE));
        if (!port || port->sig_bit != 4 || port->sig_task != me) return 1;
        if (me->sig_alloc != alloc_before) return 2;
        MsgPort *own = static_cast<MsgPort *>(IExec()->AllocSysObjectTags(IExec(), ASOT_PORT, TAG_DONE));
        // A port that allocates its own signal gets one from bit 16 up, since exec keeps the lower
        // 16 bits for itself.
        if (!own || own->sig_bit < 16 || !(me->sig_alloc & (1u << own->sig_bit))) return 3;
        // Copied because the port is freed before the bit is looked up again.
        uint8 bit = own->sig_bit;
        IExec()->FreeSysObject(IExec(), ASOT_PORT, own);
        if (me->sig_alloc & (1u << bit)) return 4; // its signal is free again
        IExec()->FreeSysObject(IExec(), ASOT_PORT, port);
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

// A device for the tests: CMD_READ completes at once, CMD_WRITE after a
// delay on another thread (unless aborted).
struct TestDevice {
    // Guards pending, which the sending task, the delay threads and an abort all use.
    std::mutex lock;
    // Writes not answered yet. Whoever takes a request off this list sends its reply, so it is not
    // answered twice.
    std::vector<IORequest *> pending;
    int opens = 0;
};
// The handlers below capture nothing and reach their shared state through this one object, which
// is created on first use and lasts until the program ends.
TestDevice &device()
{
    static TestDevice d;
    return d;
}

// Can be called by any number of tests; the device is registered the first time only.
void register_test_device()
{
    static std::once_flag once;
    std::call_once(once, [] {
        BuiltinLibrary dev{};
        dev.name = "test.device";
        dev.version = 1;
        dev.create = []() -> Library * {
            static Library base = {};
            base.node.type = NT_DEVICE;
            return &base;
        };
        dev.open_device = [](IORequest *, uint32 unit, uint32) -> int32 {
            // Only units 0 and 1 exist. A refused open leaves the count of opens alone.
            if (unit > 1) return IOERR_OPENFAIL;
            device().opens++;
            return 0;
        };
        dev.close_device = [](IORequest *) { device().opens--; };
        dev.begin_io = [](IORequest *req) {
            if (req->command == CMD_READ) {
                req->error = 0;
                reply_io(req);
                return;
            }
            if (req->command != CMD_WRITE) {
                // An unknown command is answered as well, or DoIO would wait for a reply that
                // never comes.
                req->error = IOERR_NOCMD;
                reply_io(req);
                return;
            }
            {
                std::lock_guard<std::mutex> g(device().lock);
                // Listed before the thread starts, so that both the thread and an early abort can
                // find the request.
                device().pending.push_back(req);
            }
            std::thread([req] {
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
                // Held from the search to the reply, so an abort cannot answer the same request in
                // between. Until the request is found only its address is compared, as its owner
                // may have freed it after an abort.
                std::lock_guard<std::mutex> g(device().lock);
                auto &p = device().pending;
                auto it = std::find(p.begin(), p.end(), req);
                if (it == p.end()) return; // aborted
                p.erase(it);
                req->error = 0;
                reply_io(req);
            }).detach();
        };
        dev.abort_io = [](IORequest *req) -> int32 {
            std::lock_guard<std::mutex> g(device().lock);
            auto &p = device().pending;
            auto it = std::find(p.begin(), p.end(), req);
            // No longer pending, so it has been answered already and there is nothing to abort.
            if (it == p.end()) return -1;
            p.erase(it);
            // The error is set before the reply, because the waiting side may read it as soon as
            // the reply arrives.
            req->error = IOERR_ABORTED;
            reply_io(req);
            return 0;
        };
        register_builtin(dev);
    });
}

TEST_F(ExecPorts, DeviceRequestsCompleteAndCanBeAborted)
{
    register_test_device();
    int32 rc = run_on_task([&]() -> int32 {
        MsgPort *port = static_cast<MsgPort *>(IExec()->AllocSysObjectTags(IExec(), ASOT_PORT, TAG_DONE));
        IORequest *req = static_cast<IORequest *>(IExec()->AllocSysObjectTags(
            IExec(), ASOT_IOREQUEST, ASOIOR_ReplyPort, port, ASOIOR_Size, 40, TAG_DONE));
        if (!port || !req || req->message.length != 40) return 1;
        // Unit 5 is turned down by the device itself, whereas the next open fails because there is
        // no such device.
        if (IExec()->OpenDevice(IExec(), "test.device", 5, req, 0) == 0) return 2;
        if (IExec()->OpenDevice(IExec(), "missing.device", 0, req, 0) == 0) return 3;
        if (IExec()->OpenDevice(IExec(), "test.device", 1, req, 0) != 0) return 4;
        if (!req->device || device().opens != 1) return 5;

        req->command = CMD_READ;
        if (IExec()->DoIO(IExec(), req) != 0) return 6;
        req->command = 77;
        if (IExec()->DoIO(IExec(), req) != IOERR_NOCMD) return 7;

        req->command = CMD_WRITE;
        IExec()->SendIO(IExec(), req);
        // Relies on the 40 ms delay being much longer than the time between these two calls.
        if (IExec()->CheckIO(IExec(), req) != nullptr) return 8; // still running
        if (IExec()->WaitIO(IExec(), req) != 0) return 9;
        // For a finished request CheckIO returns the request itself instead of null.
        if (IExec()->CheckIO(IExec(), req) != req) return 10;
        if (IExec()->GetMsg(IExec(), port) != nullptr) return 11; // WaitIO took the reply

        req->command = CMD_WRITE;
        IExec()->SendIO(IExec(), req);
        IExec()->AbortIO(IExec(), req);
        // The abort comes within the 40 ms, finds the request pending and replies with the error.
        // WaitIO returns that error and collects the reply, so the request can be sent again.
        if (IExec()->WaitIO(IExec(), req) != IOERR_ABORTED) return 12;

        // A reply that arrived before WaitIO is taken off the port too.
        req->command = CMD_WRITE;
        IExec()->SendIO(IExec(), req);
        // Wait uses up the port's signal but leaves the reply queued. WaitIO then has to see that
        // the request is done and not wait for another signal.
        IExec()->Wait(IExec(), 1u << port->sig_bit);
        if (IExec()->WaitIO(IExec(), req) != 0) return 13;
        if (IExec()->GetMsg(IExec(), port) != nullptr) return 14;

        IExec()->CloseDevice(IExec(), req);
        if (device().opens != 0) return 15;
        // The request goes before the port it names as its reply port.
        IExec()->FreeSysObject(IExec(), ASOT_IOREQUEST, req);
        IExec()->FreeSysObject(IExec(), ASOT_PORT, port);
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

// Turns a variable argument list into the va_list that format_text takes. The arguments have to
// match the format, as nothing checks them here.
std::string fmt(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::string s = format_text(format, ap);
    va_end(ap);
    return s;
}

TEST_F(ExecPorts, FormattingFollowsTheExecConventions)
{
    // 4000000000 does not fit a signed 32-bit number, so %lu has to print it as unsigned.
    EXPECT_EQ(fmt("%s|%ld|%lu|%lx|%d|%u|%x|%c", "ab", -12L, 4000000000UL, 0xBEEFUL, -3, 7u, 255u, 'Z'),
              "ab|-12|4000000000|beef|-3|7|ff|Z");
    EXPECT_EQ(fmt("[%5s][%-5s][%.2s][%05ld][%-4ld][%08lx][%X]", "ab", "ab", "abcdef", 42L, 42L,
                  0x1234UL, 0xabcu),
              "[   ab][ab   ][ab][00042][42  ][00001234][ABC]");
    // A pointer is padded to eight digits after 0x, and a null string prints as (null) instead of
    // being read.
    EXPECT_EQ(fmt("%p %s %%", reinterpret_cast<void *>(0x10), static_cast<const char *>(nullptr)),
              "0x00000010 (null) %");
    // The widths come from the arguments: 5 in width 4 gets three spaces in front, 6 in width 3
    // with the minus gets two behind.
    EXPECT_EQ(fmt("%*ld|%-*ld", 4, 5L, 3, 6L), "   5|6  ");
    EXPECT_EQ(fmt("%lld", -1234567890123LL), "-1234567890123");
    // format_words reads its arguments from an array of 32-bit words, so the string goes in as its
    // address: %s takes word 0, %ld the 99 and %lx the 0x7f.
    const uint32 words[] = {static_cast<uint32>(reinterpret_cast<uintptr>("xy")), 99, 0x7f};
    EXPECT_EQ(format_words("%s=%ld (%lx)", words), "xy=99 (7f)");
}

TEST_F(ExecPorts, ProcessorFactsComeFromTheEmulatedProcessor)
{
    // The starting values differ from the expected 32, 1 and 4096, so a tag that is ignored shows
    // up as a failure.
    uint32 family = 99, vector = 99, line = 0, cpus = 0, page = 0;
    IExec()->GetCPUInfoTags(IExec(), GCIT_Family, &family, GCIT_VectorUnit, &vector,
                            GCIT_CacheLineSize, &line, GCIT_NumberOfCPUs, &cpus, GCIT_CPUPageSize,
                            &page, TAG_DONE);
    const unsigned long hwcap = getauxval(AT_HWCAP);
    // Compares two yes-or-no answers, so the test passes on either kind of processor as long as
    // the reported family agrees with the capability bit. The vector unit is checked the same way.
    EXPECT_EQ(family == CPUFAMILY_4XX, (hwcap & 0x00008000ul) != 0);
    EXPECT_EQ(vector == VECTORTYPE_ALTIVEC, (hwcap & 0x10000000ul) != 0);
    EXPECT_EQ(line, 32u);
    EXPECT_EQ(cpus, 1u);
    EXPECT_EQ(page, 4096u);
}

} // namespace
} // namespace plat::test
