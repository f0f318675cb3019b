// timer.device: delays, aborts and the simulated system clock.
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "include/os/timer.h"
#include "libs_fixture.h"

namespace {

using libs_test::exec;
using libs_test::LibsTest;
using Clock = std::chrono::steady_clock;

// A reply port and a 40-byte request, open on timer.device.
class TimerTest : public LibsTest {
protected:
    // All three pointers belong to the fixture. Null means "not acquired", and close_unit relies
    // on that to release only what open_unit got.
    MsgPort *port = nullptr;
    TimeRequest *req = nullptr;
    TimerIFace *timer = nullptr;

    void SetUp() override { open_unit(UNIT_MICROHZ); }

    // The steps depend on each other. The request is created with the port as its reply port, and
    // the interface is fetched from the device base that OpenDevice leaves in the request. An
    // ASSERT returns from this function at the first failure, so the members after it stay null.
    void open_unit(uint32 unit)
    {
        port = static_cast<MsgPort *>(exec()->AllocSysObjectTags(exec(), ASOT_PORT, TAG_DONE));
        ASSERT_NE(port, nullptr);
        req = static_cast<TimeRequest *>(exec()->AllocSysObjectTags(
            exec(), ASOT_IOREQUEST, ASOIOR_Size, sizeof(TimeRequest), ASOIOR_ReplyPort, port,
            TAG_DONE));
        ASSERT_NE(req, nullptr);
        ASSERT_EQ(exec()->OpenDevice(exec(), "timer.device", unit, &req->request, 0), 0);
        ASSERT_NE(req->request.device, nullptr);
        timer = reinterpret_cast<TimerIFace *>(
            exec()->GetInterface(exec(), &req->request.device->lib, "main", 1, nullptr));
        ASSERT_NE(timer, nullptr);
    }

    // Releases in the reverse order of open_unit, so that nothing is freed while something
    // obtained through it is still held. Clearing the pointers makes a second call do nothing, and
    // lets a test close, reopen another unit and leave the final close to TearDown.
    void close_unit()
    {
        if (timer) exec()->DropInterface(exec(), reinterpret_cast<Interface *>(timer));
        if (req && req->request.device) exec()->CloseDevice(exec(), &req->request);
        if (req) exec()->FreeSysObject(exec(), ASOT_IOREQUEST, req);
        if (port) exec()->FreeSysObject(exec(), ASOT_PORT, port);
        timer = nullptr;
        req = nullptr;
        port = nullptr;
    }

    void TearDown() override { close_unit(); }

    // Sends the request and blocks until it is answered, returning the device's error code. The
    // time is filled in on each call because the device overwrites it with what was left of the
    // delay. On UNIT_WAITUNTIL the same two numbers are a system time to wait for, not a duration.
    int32 delay(uint32 seconds, uint32 micros)
    {
        req->request.command = TR_ADDREQUEST;
        req->time.seconds = seconds;
        req->time.microseconds = micros;
        return exec()->DoIO(exec(), &req->request);
    }

    // The seconds are widened before the multiplication, since a present-day count times 1,000,000
    // does not fit in 32 bits.
    int64_t sys_us()
    {
        TimeVal tv{};
        timer->GetSysTime(timer, &tv);
        return int64_t(tv.seconds) * 1000000 + tv.microseconds;
    }
};

// The cast drops the fraction, so 49.9 ms counts as 49 and a check for at least 50 passes only
// once the full time has gone by.
int64_t ms_since(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST_F(TimerTest, DelayLastsAtLeastItsTime)
{
    TimeVal up_before{}, up_after{};
    // The up time is read before the steady clock starts and again after the delay, so its
    // interval encloses the whole wait.
    timer->GetUpTime(timer, &up_before);
    const auto start = Clock::now();
    EXPECT_EQ(delay(0, 50000), 0);
    EXPECT_GE(ms_since(start), 50);
    timer->GetUpTime(timer, &up_after);
    // The microsecond part may shrink when a second boundary is crossed, so the subtraction is
    // signed and 64 bits wide. From 10 s 980000 to 11 s 31000 gives 1000000 - 949000 = 51000.
    const int64_t up_us = (int64_t(up_after.seconds) - up_before.seconds) * 1000000 +
                          (int64_t(up_after.microseconds) - up_before.microseconds);
    EXPECT_GE(up_us, 50000);
    EXPECT_EQ(req->request.error, 0);
    EXPECT_EQ(req->time.seconds, 0u); // a completed delay leaves nothing left
    EXPECT_EQ(req->time.microseconds, 0u);
}

TEST_F(TimerTest, UnnormalisedMicrosecondsCount)
{
    // 1,060,000 microseconds is a little more than a second.
    const auto start = Clock::now();
    EXPECT_EQ(delay(0, 1060000), 0);
    // A device that kept only the part below one second would be back after 60 ms and fail here.
    EXPECT_GE(ms_since(start), 1060);
}

TEST_F(TimerTest, ZeroDelayCompletesAtOnce)
{
    EXPECT_EQ(delay(0, 0), 0);
}

TEST_F(TimerTest, SendIOThenCheckIOAndWaitIO)
{
    req->request.command = TR_ADDREQUEST;
    req->time = TimeVal{0, 30000};
    const auto start = Clock::now();
    // SendIO returns while the delay runs. CheckIO then gives null until the request is complete,
    // and the request itself from then on, even after WaitIO has collected it.
    exec()->SendIO(exec(), &req->request);
    EXPECT_EQ(exec()->CheckIO(exec(), &req->request), nullptr); // still running
    EXPECT_EQ(exec()->WaitIO(exec(), &req->request), 0);
    EXPECT_GE(ms_since(start), 30);
    EXPECT_EQ(exec()->CheckIO(exec(), &req->request), &req->request);
}

TEST_F(TimerTest, AbortIOEndsALongDelay)
{
    // Five seconds, written unnormalised as microseconds.
    req->request.command = TR_ADDREQUEST;
    req->time = TimeVal{0, 5000000};
    const auto start = Clock::now();
    exec()->SendIO(exec(), &req->request);
    // The pause lets the delay get under way, so that the abort meets a running request and not
    // one just sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(exec()->CheckIO(exec(), &req->request), nullptr);
    exec()->AbortIO(exec(), &req->request);
    // The wait is needed even after an abort: the request may be used again only once its reply
    // has been collected.
    EXPECT_EQ(exec()->WaitIO(exec(), &req->request), IOERR_ABORTED);
    EXPECT_EQ(req->request.error, IOERR_ABORTED);
    EXPECT_LT(ms_since(start), 4000);
    // What was left of the delay: more than four of the five seconds.
    const int64_t left = int64_t(req->time.seconds) * 1000000 + req->time.microseconds;
    // Aborting after about 20 ms leaves roughly 4 s and 980000 microseconds. The remainder comes
    // back normalised although the request went out with zero seconds.
    EXPECT_GT(left, 4000000);
    EXPECT_LE(left, 5000000);
    EXPECT_LT(req->time.microseconds, 1000000u);

    // The request works again afterwards.
    EXPECT_EQ(delay(0, 1000), 0);
}

TEST_F(TimerTest, SeveralDelaysCompleteInDeadlineOrder)
{
    // The duplicate takes over the device and unit that req has open. It is therefore sent without
    // an OpenDevice of its own, and only freed at the end, not closed.
    TimeRequest *second = static_cast<TimeRequest *>(exec()->AllocSysObjectTags(
        exec(), ASOT_IOREQUEST, ASOIOR_Size, sizeof(TimeRequest), ASOIOR_Duplicate, req, TAG_DONE));
    ASSERT_NE(second, nullptr);
    second->request.command = TR_ADDREQUEST;
    second->time = TimeVal{0, 20000};
    req->request.command = TR_ADDREQUEST;
    req->time = TimeVal{0, 200000};
    // The longer delay is sent first, so a device that served requests in order of arrival would
    // fail the check on the first one below.
    exec()->SendIO(exec(), &req->request);
    exec()->SendIO(exec(), &second->request);
    EXPECT_EQ(exec()->WaitIO(exec(), &second->request), 0);
    EXPECT_EQ(exec()->CheckIO(exec(), &req->request), nullptr); // the longer one still runs
    EXPECT_EQ(exec()->WaitIO(exec(), &req->request), 0);
    exec()->FreeSysObject(exec(), ASOT_IOREQUEST, second);
}

TEST_F(TimerTest, SetSysTimeMovesOnlyTheSimulatedClock)
{
    const int64_t before_us = sys_us();
    // Setting the simulated clock does not move the steady clock, so the time that passes in this
    // test can be measured on it and added to before_us at the end.
    const auto mono_before = Clock::now();
    // 1 January 2000, 12:00:00.250000 local time.
    req->request.command = TR_SETSYSTIME;
    req->time = TimeVal{694224000u + 12 * 3600, 250000};
    ASSERT_EQ(exec()->DoIO(exec(), &req->request), 0);

    const int64_t set_us = (694224000ll + 12 * 3600) * 1000000 + 250000;
    const int64_t now_us = sys_us();
    // The clock runs on from the value it was given, so a reading may lie a little above it. Two
    // seconds are allowed for a slow host.
    EXPECT_GE(now_us, set_us);
    EXPECT_LT(now_us, set_us + 2000000);

    // TR_GETSYSTIME reads the same clock.
    req->request.command = TR_GETSYSTIME;
    ASSERT_EQ(exec()->DoIO(exec(), &req->request), 0);
    const int64_t read_us = int64_t(req->time.seconds) * 1000000 + req->time.microseconds;
    // Strictly greater, because two readings of the system time may not be equal, whichever way
    // they are made.
    EXPECT_GT(read_us, now_us);
    EXPECT_LT(read_us, set_us + 2000000);

    // The host's clock still shows the present (after 2020).
    EXPECT_GT(std::time(nullptr), 1577836800);

    // Put the clock back where it would be.
    const int64_t restore = before_us + std::chrono::duration_cast<std::chrono::microseconds>(
                                            Clock::now() - mono_before).count();
    req->request.command = TR_SETSYSTIME;
    req->time = TimeVal{static_cast<uint32>(restore / 1000000), static_cast<uint32>(restore % 1000000)};
    ASSERT_EQ(exec()->DoIO(exec(), &req->request), 0);
}

TEST_F(TimerTest, SystemTimeStartsFromTheHostClock)
{
    // Local time since 1978 with the time zone's offset (UTC by default).
    const plat::TimeZone zone = plat::time_zone();
    // 252460800 is the 2922 days from 1970 to 1978 in seconds. The offset is subtracted, so a zone
    // of -60 minutes puts local time 3600 seconds ahead of UTC.
    const int64_t expected = int64_t(std::time(nullptr)) - 252460800 - int64_t(zone.offset_minutes) * 60;
    const int64_t seconds = sys_us() / 1000000;
    // Both values are cut to whole seconds and read at different moments, so they may differ
    // slightly.
    EXPECT_LE(std::llabs(seconds - expected), 2);
}

TEST_F(TimerTest, SystemTimeIsStrictlyIncreasing)
{
    int64_t previous = sys_us();
    for (int i = 0; i < 2000; i++) {
        const int64_t now = sys_us();
        // Even readings that fall within the same host microsecond must differ. The ASSERT ends
        // the loop at the first repeat.
        ASSERT_GT(now, previous) << "reading " << i;
        previous = now;
    }
    TimeVal tv{};
    timer->GetSysTime(timer, &tv);
    EXPECT_LT(tv.microseconds, 1000000u);
}

TEST_F(TimerTest, UnitsOneToThreeOpenAndUnitFourDoesNot)
{
    for (uint32 unit : {1u, 2u, 3u}) {
        // A request on the stack will do for opening a unit: only the reply port and the length
        // are filled in, the rest is zero.
        TimeRequest other{};
        other.request.message.reply_port = port;
        other.request.message.length = sizeof(TimeRequest);
        EXPECT_EQ(exec()->OpenDevice(exec(), "timer.device", unit, &other.request, 0), 0) << unit;
        exec()->CloseDevice(exec(), &other.request);
    }
    TimeRequest bad{};
    bad.request.message.reply_port = port;
    bad.request.message.length = sizeof(TimeRequest);
    // A failed open leaves nothing to close, so no CloseDevice follows.
    EXPECT_NE(exec()->OpenDevice(exec(), "timer.device", 4, &bad.request, 0), 0);
}

TEST_F(TimerTest, WaitUntilUnitWaitsForTheSystemTime)
{
    // SetUp has already opened UNIT_MICROHZ, which must be released before the members are used
    // for another unit.
    close_unit();
    open_unit(UNIT_WAITUNTIL);
    // The host's steady clock is read before the target is set, so the wait
    // it sees covers the whole 40 ms; a few ms of slack allow for the system
    // clock and the steady clock being read at different granularities.
    const auto start = Clock::now();
    // The target is an absolute time. The split below carries into the seconds by itself: 980000 +
    // 40000 microseconds becomes one more second and 20000.
    const int64_t target = sys_us() + 40000;
    EXPECT_EQ(delay(static_cast<uint32>(target / 1000000), static_cast<uint32>(target % 1000000)), 0);
    EXPECT_GE(ms_since(start), 35);
    EXPECT_GE(sys_us(), target);
    // A time already past completes at once.
    const auto again = Clock::now();
    // One second after the start of 1978 is long past on the system clock.
    EXPECT_EQ(delay(1, 0), 0);
    EXPECT_LT(ms_since(again), 1000);
}

// A wait for a system time ends when the clock is set past it, and one set
// back waits longer.
TEST_F(TimerTest, WaitUntilFollowsTheClockWhenItIsSet)
{
    close_unit();
    open_unit(UNIT_WAITUNTIL);
    // A second request is needed, because req is still pending while the clock is being set and
    // must not be touched. Both reply to the same port.
    TimeRequest setter{};
    setter.request.message.reply_port = port;
    setter.request.message.length = sizeof(TimeRequest);
    ASSERT_EQ(exec()->OpenDevice(exec(), "timer.device", UNIT_VBLANK, &setter.request, 0), 0);
    auto set_clock = [&](int64_t us) {
        setter.request.command = TR_SETSYSTIME;
        setter.time = TimeVal{static_cast<uint32>(us / 1000000), static_cast<uint32>(us % 1000000)};
        ASSERT_EQ(exec()->DoIO(exec(), &setter.request), 0);
    };
    const int64_t start_us = sys_us();
    const auto start = Clock::now();
    // An hour ahead; the clock is moved two hours on.
    const int64_t target = start_us + 3600ll * 1000000;
    req->request.command = TR_ADDREQUEST;
    req->time = TimeVal{static_cast<uint32>(target / 1000000), static_cast<uint32>(target % 1000000)};
    exec()->SendIO(exec(), &req->request);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(exec()->CheckIO(exec(), &req->request), nullptr);
    set_clock(start_us + 7200ll * 1000000);
    // The limit of five seconds keeps a device that ignores the new time from holding the test up
    // for an hour.
    while (!exec()->CheckIO(exec(), &req->request) && ms_since(start) < 5000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_NE(exec()->CheckIO(exec(), &req->request), nullptr) << "still waiting for the old time";
    // If the wait has not ended, this lets the WaitIO below return. On a request already complete
    // it must change nothing, hence the expected result of 0.
    exec()->AbortIO(exec(), &req->request);
    EXPECT_EQ(exec()->WaitIO(exec(), &req->request), 0);

    // A wait 200 ms ahead, with the clock then set back by 300 ms, lasts
    // about half a second.
    const int64_t now_us = sys_us();
    // After the clock goes back, 200 + 300 = 500 ms remain. Ignoring the change would end the wait
    // after 200 ms, well short of the 450 checked.
    const int64_t near = now_us + 200000;
    const auto again = Clock::now();
    req->request.command = TR_ADDREQUEST;
    req->time = TimeVal{static_cast<uint32>(near / 1000000), static_cast<uint32>(near % 1000000)};
    exec()->SendIO(exec(), &req->request);
    set_clock(now_us - 300000);
    EXPECT_EQ(exec()->WaitIO(exec(), &req->request), 0);
    EXPECT_GE(ms_since(again), 450);

    // The clock back where it would have been.
    set_clock(start_us + std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
    exec()->CloseDevice(exec(), &setter.request);
}

TEST_F(TimerTest, UnknownCommandIsRefused)
{
    req->request.command = CMD_READ;
    EXPECT_EQ(exec()->DoIO(exec(), &req->request), IOERR_NOCMD);
}

TEST_F(TimerTest, TimeArithmetic)
{
    // In the first case 1.5 s - 2.6 s borrows a second: 1500000 - 600000 = 900000 microseconds,
    // and 0 - 2 seconds wraps to 4294967294. The comparison runs opposite to strcmp: 1 means that
    // a is the earlier time, -1 that it is the later.
    struct Case {
        TimeVal a, b, sum, difference;
        int32 cmp;
    } cases[] = {
        {{1, 500000}, {2, 600000}, {4, 100000}, {4294967294u, 900000}, 1},
        {{5, 0}, {1, 1}, {6, 1}, {3, 999999}, -1},
        {{3, 999999}, {0, 1}, {4, 0}, {3, 999998}, -1},
        {{7, 250}, {7, 250}, {14, 500}, {0, 0}, 0},
    };
    for (const Case &c : cases) {
        // AddTime and SubTime store their result in the first operand, so each gets its own copy
        // of a.
        TimeVal sum = c.a, diff = c.a;
        timer->AddTime(timer, &sum, &c.b);
        timer->SubTime(timer, &diff, &c.b);
        EXPECT_EQ(sum.seconds, c.sum.seconds);
        EXPECT_EQ(sum.microseconds, c.sum.microseconds);
        EXPECT_EQ(diff.seconds, c.difference.seconds);
        EXPECT_EQ(diff.microseconds, c.difference.microseconds);
        EXPECT_EQ(timer->CmpTime(timer, &c.a, &c.b), c.cmp);
    }
    uint64 ticks1 = 0, ticks2 = 0;
    const uint32 freq = timer->ReadEClock(timer, &ticks1);
    EXPECT_GT(freq, 0u);
    timer->ReadEClock(timer, &ticks2);
    // Two quick readings may fall on the same tick, so equal counts are accepted.
    EXPECT_GE(ticks2, ticks1);
}

} // namespace
