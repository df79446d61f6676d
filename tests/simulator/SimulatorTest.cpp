// The stand-in ice_ipcsdk.dll as the station meets it: loaded from a folder by name, its seven
// functions found with GetProcAddress, simulated cameras in a temporary ICE_SIM_ROOT.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "SimulatorFixture.h"
#include "common/GbkText.h"

namespace tavo::test {
namespace {

using namespace std::chrono_literals;

TEST_F(SimulatorTest, OpenFailsLikeAnUnreachableCameraForMissingOrEscapingFolders) {
    // This camera exists, yet near-miss forms of its address must still be refused.
    MakeCamera("192.168.1.100");
    // Folders that exist but lie outside the sim folder, or are the sim folder itself.
    fs::create_directories(root_.parent_path() / L"outside-cam");
    fs::create_directories(root_ / L"sub" / L"cam");
    Recorder recorder;
    for (const GbkBytes& address :
         {GbkBytes("192.168.1.222"), GbkBytes(""), GbkBytes("."), GbkBytes(".."), GbkBytes("..."),
          GbkBytes("..\\outside-cam"), GbkBytes("../outside-cam"), GbkBytes("sub\\cam"),
          GbkBytes("sub/cam"), GbkBytes("192.168.1.100."), GbkBytes("192.168.1.100 "),
          GbkBytes("C:\\windows"), GbkBytes("\\\\server\\share"), GbkBytes("192.168.1.100\t")}) {
        // The trailing dot, space or tab forms would reach the real folder, because Windows trims
        // them from path names; they still must give 0. One recorder is reused, since no open here
        // succeeds.
        EXPECT_EQ(Open(address, recorder), 0u) << "address [" << address << "]";
    }
    // The exact address opens, so the refusals above were not caused by a broken camera.
    EXPECT_NE(Open("192.168.1.100", recorder), 0u);
    // outside-cam sits beside the sim root rather than under it, so TearDown's remove_all would
    // not reach it.
    fs::remove_all(root_.parent_path() / L"outside-cam");
}

TEST_F(SimulatorTest, BadArgumentsAreRefusedWithZero) {
    const fs::path camera = MakeCamera("192.168.1.100");
    Recorder recorder;
    EXPECT_EQ(sdk().OpenPreview(nullptr, 1, 1, 0, &OnPlate, &recorder), 0u);
    EXPECT_EQ(sdk().OpenPreview("192.168.1.100", 1, 1, 0, nullptr, &recorder), 0u);
    // Both handle 0 and a handle that was never issued are refused by each of the four calls.
    for (const ICE_HANDLE unknown : {ICE_HANDLE(0), ICE_HANDLE(77777)}) {
        EXPECT_EQ(sdk().Close(unknown), 0);
        EXPECT_EQ(sdk().GetStatus(unknown), 0);
        EXPECT_EQ(sdk().TransSerialPort(unknown, "AB", 2), 0);
        EXPECT_EQ(sdk().BroadcastGroup(unknown, "1,2"), 0);
    }
    const ICE_HANDLE handle = Open("192.168.1.100", recorder);
    ASSERT_NE(handle, 0u);
    // A null buffer or a negative length gives 0 but is still journaled, as "serial (invalid) ->
    // 0".
    EXPECT_EQ(sdk().TransSerialPort(handle, nullptr, 3), 0);
    EXPECT_EQ(sdk().TransSerialPort(handle, "AB", -1), 0);
    EXPECT_EQ(sdk().BroadcastGroup(handle, nullptr), 0);
    EXPECT_EQ(sdk().Close(handle), 1);
    // A closed handle is unknown from then on.
    EXPECT_EQ(sdk().Close(handle), 0);
    EXPECT_EQ(sdk().GetStatus(handle), 0);
    // Only calls on the open handle are journaled: the unknown-handle calls made before the open,
    // and the Close and GetStatus made after it, leave no entry.
    const std::vector<GbkBytes> expected = Texts(
        {"open window=0x0 -> " + DecimalText(static_cast<long long>(handle)),
         "serial (invalid) -> 0", "serial (invalid) -> 0", "broadcast (invalid) -> 0", "close"});
    EXPECT_EQ(Journal(camera), expected);
}

TEST_F(SimulatorTest, InboxEventReachesTheCallbackAndMovesToDone) {
    // A non-ASCII address checks that the GBK name maps to the folder HostName made.
    const GbkBytes address = Utf8ToGbk("东门-192.168.1.100");
    const fs::path camera = MakeCamera(address);
    // The sizes and the 0x00/0xFF bytes would show any truncation at a zero byte or any text-mode
    // translation.
    const Bytes full = Picture('F', 70000), closeUp = Picture('P', 3001);
    // Only the first line of the .txt becomes the plate.
    DropEvent(camera / L"inbox", "0001", Utf8ToGbk("闽AR2346\r\nsecond line ignored\r\n"), &full,
              &closeUp);
    DropEvent(camera / L"inbox", "0002", "\n");                  // empty plate, no pictures
    DropEvent(camera / L"inbox", "0003", Utf8ToGbk("京A12345")); // no line end, close-up only
    Recorder recorder;
    // A window handle that is no window: painting is skipped, delivery goes on.
    const ICE_HANDLE handle = Open(address, recorder, 0x12345);
    ASSERT_NE(handle, 0u);
    // All three events were already in the inbox before Open, and they are delivered after it.
    ASSERT_TRUE(recorder.WaitFor(3));
    CloseAndMark(handle, recorder);

    const auto got = recorder.Snapshot();
    ASSERT_EQ(got.size(), 3u);
    for (const auto& delivery : got) {
        EXPECT_EQ(delivery.param, &recorder);
        EXPECT_EQ(delivery.address, address);
        EXPECT_TRUE(delivery.picturesNonNull);
    }
    EXPECT_EQ(got[0].plate, Utf8ToGbk("闽AR2346"));
    EXPECT_EQ(got[0].full, full);
    EXPECT_EQ(got[0].closeUp, closeUp);
    EXPECT_EQ(got[1].plate, GbkView(""));
    EXPECT_EQ(got[1].full, "");
    EXPECT_EQ(got[1].closeUp, "");
    EXPECT_EQ(got[2].plate, Utf8ToGbk("京A12345"));
    EXPECT_EQ(got[2].full, "");

    // Every file of each event, pictures included, has left the inbox for done.
    EXPECT_EQ(CountFiles(camera / L"inbox"), 0u);
    EXPECT_EQ(ReadBytes(camera / L"done" / L"0001.full.jpg"), full);
    EXPECT_EQ(ReadBytes(camera / L"done" / L"0001.plate.jpg"), closeUp);
    EXPECT_TRUE(fs::exists(camera / L"done" / L"0002.txt"));
    EXPECT_TRUE(fs::exists(camera / L"done" / L"0003.txt"));

    // The window is journaled in hex, and each recognition entry carries its plate and both
    // picture byte counts.
    const std::vector<GbkBytes> expected =
        Texts({"open window=0x12345 -> " + DecimalText(static_cast<long long>(handle)),
               "recognition inbox 0001 [" + Utf8ToGbk("闽AR2346") + "] full=70000 closeup=3001",
               "recognition inbox 0002 [] full=0 closeup=0",
               "recognition inbox 0003 [" + Utf8ToGbk("京A12345") + "] full=0 closeup=0", "close"});
    EXPECT_EQ(Journal(camera), expected);
}

TEST_F(SimulatorTest, InboxEventsComeInNameOrderAndWaitForTheirTxtToBeClosed) {
    const fs::path camera = MakeCamera("192.168.1.101");
    const fs::path inbox = camera / L"inbox";
    // The events are dropped out of order; delivery follows name order instead.
    for (const GbkView name :
         {GbkView("20261211-0003"), GbkView("20261211-0001"), GbkView("20261211-0002")})
        DropEvent(inbox, name, name);
    // An event whose .txt a dropper is still writing: neither it nor the later ones go yet.
    HANDLE writing = CreateFileW((inbox / L"20261211-0004.txt").c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(writing, INVALID_HANDLE_VALUE);
    DropEvent(inbox, "20261211-0005", "20261211-0005");

    Recorder recorder;
    const ICE_HANDLE handle = Open("192.168.1.101", recorder);
    ASSERT_NE(handle, 0u);
    ASSERT_TRUE(recorder.WaitFor(3));
    // Neither 0004 nor 0005 may arrive within 700 ms while the .txt stays open.
    EXPECT_FALSE(recorder.WaitFor(4, 700ms)) << "took an event whose .txt was still open";

    DWORD written = 0;
    // 15 is the byte length of "20261211-0004\r\n": 13 characters plus CRLF. Closing the handle
    // releases 0004, then 0005.
    WriteFile(writing, "20261211-0004\r\n", 15, &written, nullptr);
    CloseHandle(writing);
    ASSERT_TRUE(recorder.WaitFor(5));
    CloseAndMark(handle, recorder);
    const std::vector<GbkBytes> order = Texts(
        {"20261211-0001", "20261211-0002", "20261211-0003", "20261211-0004", "20261211-0005"});
    // Each .txt holds its own name, so the plates show the delivery order.
    EXPECT_EQ(recorder.Plates(), order);
}

TEST_F(SimulatorTest, JournalRecordsEveryCallWithItsBytesAndPhrasesExactly) {
    const fs::path camera = MakeCamera("192.168.1.100");
    Recorder recorder;
    const ICE_HANDLE handle = Open("192.168.1.100", recorder, 0xABC0);
    ASSERT_NE(handle, 0u);
    // A display frame: 0x00 inside, 0xFF, a GBK plate; and an empty send.
    const Bytes frame("\x00\x64\xFF\xFF\x30\x00\xC3\xF6\x41\x0A", 10);
    EXPECT_EQ(sdk().GetStatus(handle), 1);
    EXPECT_EQ(sdk().TransSerialPort(handle, frame.data(), static_cast<int32_t>(frame.size())), 1);
    // The group text is journaled verbatim in brackets, spaces included.
    EXPECT_EQ(sdk().BroadcastGroup(handle, "121, ,92,0"), 1);
    // A zero-length send is valid and is journaled as "serial -> 1", with no bytes listed.
    EXPECT_EQ(sdk().TransSerialPort(handle, "", 0), 1);
    EXPECT_EQ(sdk().BroadcastGroup(handle, ""), 1);
    EXPECT_EQ(sdk().Close(handle), 1);

    const std::vector<GbkBytes> expected =
        Texts({"open window=0xABC0 -> " + DecimalText(static_cast<long long>(handle)),
               "status -> 1", "serial 00 64 FF FF 30 00 C3 F6 41 0A -> 1",
               "broadcast [121, ,92,0] -> 1", "serial -> 1", "broadcast [] -> 1", "close"});
    EXPECT_EQ(Journal(camera), expected);
}

TEST_F(SimulatorTest, SwitchFilesMakeTheCameraOfflineOrItsSendsFail) {
    const fs::path camera = MakeCamera("192.168.1.100");
    Recorder recorder;
    const ICE_HANDLE handle = Open("192.168.1.100", recorder);
    ASSERT_NE(handle, 0u);
    struct Case {
        const wchar_t* file;
        int status, serial, broadcast;
    };
    // Each switch file makes only its own call fail; offline makes only GetStatus report 0.
    for (const Case& c : {Case{L"offline", 0, 1, 1}, Case{L"fail-serial", 1, 0, 1},
                          Case{L"fail-broadcast", 1, 1, 0}}) {
        // An empty file is enough: only its presence counts.
        WriteBytes(camera / c.file, "");
        EXPECT_EQ(sdk().GetStatus(handle), c.status) << fs::path(c.file);
        EXPECT_EQ(sdk().TransSerialPort(handle, "\x01", 1), c.serial) << fs::path(c.file);
        EXPECT_EQ(sdk().BroadcastGroup(handle, "7"), c.broadcast) << fs::path(c.file);
        fs::remove(camera / c.file);
    }
    // A camera whose folder is taken away is offline too (and has no journal meanwhile).
    const fs::path away = root_ / L"away";
    // While the folder is away, GetStatus gives 0 and writes no journal entry, so the expected
    // list below has no line for it.
    ASSERT_TRUE(RenameFolder(camera, away));
    EXPECT_EQ(sdk().GetStatus(handle), 0);
    ASSERT_TRUE(RenameFolder(away, camera));
    // Switches are read at every call: with the files gone all is well again.
    EXPECT_EQ(sdk().GetStatus(handle), 1);
    EXPECT_EQ(sdk().TransSerialPort(handle, "\x01", 1), 1);
    EXPECT_EQ(sdk().BroadcastGroup(handle, "7"), 1);

    const auto journal = Journal(camera);
    // The open line is skipped because it holds the handle number, which varies.
    const std::vector<GbkBytes> calls(journal.begin() + 1, journal.end());
    const std::vector<GbkBytes> expected =
        Texts({"status -> 0", "serial 01 -> 1", "broadcast [7] -> 1",   // offline
               "status -> 1", "serial 01 -> 0", "broadcast [7] -> 1",   // fail-serial
               "status -> 1", "serial 01 -> 1", "broadcast [7] -> 0",   // fail-broadcast
               "status -> 1", "serial 01 -> 1", "broadcast [7] -> 1"}); // none
    EXPECT_EQ(calls, expected);
}

TEST_F(SimulatorTest, NoCallbackRunsAfterCloseWhileEventsPourIn) {
    const fs::path camera = MakeCamera("192.168.1.100");
    const fs::path inbox = camera / L"inbox";
    constexpr int kQueued = 300;
    // "a100000" onward all have six digits, so name order is number order, and every "a" name
    // sorts before any "b" name the dropper adds.
    for (int i = 0; i < kQueued; ++i)
        DropEvent(inbox, Numbered("a", 100000 + i), Numbered("P", i));
    Recorder recorder;
    // A callback that takes a little time, like the station's (it broadcasts and sends).
    recorder.inside = [this](Recorder& r) {
        sdk().BroadcastGroup(r.handle, "1,2,3");
        std::this_thread::sleep_for(5ms);
    };
    // A dropper that keeps adding events during the close.
    std::atomic<bool> dropping{true};
    // Keeps adding "b" events during the close and for 800 ms after it, so the poller always has
    // new work it might pick up.
    std::thread dropper([&] {
        for (int i = 0; dropping; ++i) {
            DropEvent(inbox, Numbered("b", 100000 + i), "Q");
            std::this_thread::sleep_for(1ms);
        }
    });
    const ICE_HANDLE handle = Open("192.168.1.100", recorder);
    ASSERT_NE(handle, 0u);
    ASSERT_TRUE(recorder.WaitFor(20));
    CloseAndMark(handle, recorder);
    // Taken once Close has returned; the count must not grow after this.
    const std::size_t deliveredAtClose = recorder.Snapshot().size();
    std::this_thread::sleep_for(800ms);
    dropping = false;
    dropper.join();

    EXPECT_EQ(recorder.lateCalls, 0);
    EXPECT_EQ(recorder.Snapshot().size(), deliveredAtClose);
    // Every delivered event left the inbox; the others are all still there.
    const std::size_t queuedLeft = [&] {
        std::size_t left = 0;
        for (const auto& entry : fs::directory_iterator(inbox))
            left += entry.path().filename().wstring()[0] == L'a';
        return left;
    }();
    EXPECT_EQ(queuedLeft + deliveredAtClose, static_cast<std::size_t>(kQueued));
    // Ending with "close" shows no late broadcast from a callback was journaled after it.
    EXPECT_EQ(Journal(camera).back(), GbkView("close"));
}

TEST_F(SimulatorTest, CloseFromInsideTheCallbackReturnsAndEndsTheDeliveries) {
    const fs::path camera = MakeCamera("192.168.1.100");
    for (const GbkView name : {GbkView("1"), GbkView("2"), GbkView("3")})
        DropEvent(camera / L"inbox", name, name);
    Recorder recorder;
    std::atomic<int> closeResult{-1};
    recorder.inside = [&](Recorder& r) {
        // The -1 guard makes only the first callback call Close.
        if (closeResult == -1) {
            closeResult = sdk().Close(r.handle);
            // closedInside keeps OnPlate's final check from counting this very callback as late.
            r.closed = r.closedInside = true;
        }
    };
    const ICE_HANDLE handle = Open("192.168.1.100", recorder);
    ASSERT_NE(handle, 0u);
    ASSERT_TRUE(recorder.WaitFor(1));
    // The other two events must not arrive once Close has returned inside the callback.
    EXPECT_FALSE(recorder.WaitFor(2, 800ms));
    EXPECT_EQ(closeResult, 1);
    EXPECT_EQ(recorder.lateCalls, 0);
    // The handle is unknown now, so a second Close gives 0.
    EXPECT_EQ(sdk().Close(handle), 0);
    // The delivered event is moved; the two that were never delivered stay.
    EXPECT_TRUE(fs::exists(camera / L"done" / L"1.txt"));
    // Each undelivered event is one .txt, so two files stay in the inbox.
    EXPECT_EQ(CountFiles(camera / L"inbox"), 2u);
    EXPECT_EQ(Journal(camera).back(), GbkView("close"));
}

TEST_F(SimulatorTest, FiniFromInsideACallbackClosesEveryCamera) {
    const fs::path left = MakeCamera("192.168.1.100"), right = MakeCamera("192.168.1.101");
    for (int i = 0; i < 20; ++i) {
        DropEvent(left / L"inbox", Numbered("L", 1000 + i), "left");
        DropEvent(right / L"inbox", Numbered("R", 1000 + i), "right");
    }
    Recorder leftRecorder, rightRecorder;
    std::atomic<int> finiResult{-1};
    rightRecorder.inside = [](Recorder&) { std::this_thread::sleep_for(5ms); };
    leftRecorder.inside = [&](Recorder& r) {
        // Fini is called on the third left delivery, while the right camera is most likely still
        // delivering too.
        if (finiResult == -1 && r.Snapshot().size() == 3) {
            finiResult = sdk().Fini();
            r.closed = r.closedInside = true;
            // Fini closes both cameras, so any right callback after this is late as well.
            rightRecorder.closed = true;
        }
    };
    const ICE_HANDLE leftHandle = Open("192.168.1.100", leftRecorder);
    const ICE_HANDLE rightHandle = Open("192.168.1.101", rightRecorder);
    ASSERT_NE(leftHandle, 0u);
    ASSERT_NE(rightHandle, 0u);
    ASSERT_TRUE(leftRecorder.WaitFor(3));
    EXPECT_FALSE(leftRecorder.WaitFor(4, 800ms));
    EXPECT_EQ(finiResult, 1);
    EXPECT_EQ(leftRecorder.lateCalls + rightRecorder.lateCalls, 0);
    // Fini left both handles unknown.
    EXPECT_EQ(sdk().Close(leftHandle), 0);
    EXPECT_EQ(sdk().Close(rightHandle), 0);
}

TEST_F(SimulatorTest, OpeningAndClosingAtAnyMomentLeavesNoCallbackBehind) {
    const fs::path camera = MakeCamera("192.168.1.100");
    for (int i = 0; i < 100; ++i)
        DropEvent(camera / L"inbox", Numbered("e", 1000 + i), "X");
    // Closes before the first poll, during it, and between deliveries.
    for (int round = 0; round < 16; ++round) {
        Recorder recorder;
        recorder.inside = [](Recorder&) { std::this_thread::sleep_for(3ms); };
        const ICE_HANDLE handle = Open("192.168.1.100", recorder, round % 2 ? 0xDEAD : 0);
        ASSERT_NE(handle, 0u);
        std::this_thread::sleep_for(std::chrono::milliseconds(round * 20));
        CloseAndMark(handle, recorder);
        // 30 ms is ten times the callback's 3 ms, enough for a straggler to show up in lateCalls.
        std::this_thread::sleep_for(30ms);
        EXPECT_EQ(recorder.lateCalls, 0) << "round " << round;
    }
}

TEST_F(SimulatorTest, ReplayDeliversItsEventsInTurnRoundAndRoundWithoutMovingThem) {
    const fs::path camera = MakeCamera("192.168.1.101");
    // A comment line, a section header, lower case and surrounding spaces must all still yield a
    // one-second period.
    WriteBytes(camera / L"camera.ini",
               "; demo camera\r\n[camera]\r\n  replayeveryseconds = 1 \r\n");
    const Bytes full = Picture('R', 1000);
    // "b" is dropped first, yet "a" comes first, because replay runs in name order.
    DropEvent(camera / L"replay", "b", Utf8ToGbk("京A12345"), &full);
    DropEvent(camera / L"replay", "a", Utf8ToGbk("闽AR2346"));
    Recorder recorder;
    const auto opened = std::chrono::steady_clock::now();
    const ICE_HANDLE handle = Open("192.168.1.101", recorder);
    ASSERT_NE(handle, 0u);
    // The first delivery has to arrive within 3 s, but not earlier than about one period.
    ASSERT_TRUE(recorder.WaitFor(1, 3s));
    // The first comes after one period, not at once.
    EXPECT_GE(std::chrono::steady_clock::now() - opened, 900ms);
    // a, b, a, b, a at one per second takes about 5 s, well within 10 s.
    ASSERT_TRUE(recorder.WaitFor(5, 10s));
    CloseAndMark(handle, recorder);
    const auto plates = recorder.Plates();
    const std::vector<GbkBytes> expected = {Utf8ToGbk("闽AR2346"), Utf8ToGbk("京A12345"),
                                            Utf8ToGbk("闽AR2346"), Utf8ToGbk("京A12345"),
                                            Utf8ToGbk("闽AR2346")};
    EXPECT_EQ(std::vector<GbkBytes>(plates.begin(), plates.begin() + 5), expected);
    // Index 1 is event "b", the only one with a full picture.
    EXPECT_EQ(recorder.Snapshot()[1].full, full);
    // The replay folder keeps its three files (b.full.jpg, b.txt, a.txt), and no done folder is
    // created.
    EXPECT_EQ(CountFiles(camera / L"replay"), 3u);
    EXPECT_FALSE(fs::exists(camera / L"done"));
}

TEST_F(SimulatorTest, ReplayIsOffWithoutAValidPeriod) {
    Recorder recorder;
    std::vector<ICE_HANDLE> handles;
    // Zero, negative, garbled, missing, empty and malformed values all turn replay off, and so do
    // the very small fractions 0.005 and 0.0001.
    for (const char* ini :
         {"ReplayEverySeconds=0", "ReplayEverySeconds=-1", "ReplayEverySeconds=1x", "OtherKey=1",
          "ReplayEverySeconds=", "ReplayEverySeconds=0.005", "ReplayEverySeconds=0.0001",
          "ReplayEverySeconds=1.", "ReplayEverySeconds=0.1.1", "ReplayEverySeconds=."}) {
        // One camera per ini text, named cam-0 to cam-9.
        const GbkBytes address = "cam-" + DecimalText(static_cast<long long>(handles.size()));
        const fs::path camera = MakeCamera(address);
        WriteBytes(camera / L"camera.ini", ini);
        DropEvent(camera / L"replay", "a", "X");
        // A single recorder serves all ten cameras, so a replay from any one of them fails the
        // wait below.
        handles.push_back(Open(address, recorder));
        ASSERT_NE(handles.back(), 0u) << ini;
    }
    EXPECT_FALSE(recorder.WaitFor(1, 2500ms));
}

TEST_F(SimulatorTest, ReplayPeriodTakesFractionsOfASecond) {
    const fs::path camera = MakeCamera("192.168.1.100");
    WriteBytes(camera / L"camera.ini", "ReplayEverySeconds=0.25\r\n");
    DropEvent(camera / L"replay", "a", "A");
    Recorder recorder;
    const auto opened = std::chrono::steady_clock::now();
    const ICE_HANDLE handle = Open("192.168.1.100", recorder);
    ASSERT_NE(handle, 0u);
    ASSERT_TRUE(recorder.WaitFor(1, 3s));
    // Even with a short period, the first delivery waits one period rather than coming at once.
    EXPECT_GE(std::chrono::steady_clock::now() - opened, 200ms) << "not at once";
    // Eight more in two seconds: a period of whole seconds would give two at most.
    EXPECT_TRUE(recorder.WaitFor(9, 2500ms));
    CloseAndMark(handle, recorder);
}

TEST_F(SimulatorTest, SlowCloseSwitchMakesCloseTakeItsMilliseconds) {
    struct Case {
        const char* text;
        bool slow;
    };
    // Whitespace and a CRLF around the number are accepted; a trailing letter or a minus sign
    // turns the delay off.
    const Case cases[] = {{"700", true}, {" 700\r\n", true}, {"7x", false}, {"-700", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // &c - cases is the case index, so the addresses run from slow-0 to slow-3.
        const GbkBytes address = "slow-" + DecimalText(&c - cases);
        const fs::path camera = MakeCamera(address);
        WriteBytes(camera / L"slow-close", c.text);
        Recorder recorder;
        const ICE_HANDLE handle = Open(address, recorder);
        ASSERT_NE(handle, 0u);
        const auto start = std::chrono::steady_clock::now();
        CloseAndMark(handle, recorder);
        const auto took = std::chrono::steady_clock::now() - start;
        if (c.slow)
            EXPECT_GE(took, 700ms);
        else
            EXPECT_LT(took, 700ms);
        // "close" is the last line in either case, so it is written once the delay is over.
        EXPECT_EQ(Journal(camera).back(), GbkView("close")) << "journaled once the close is done";
    }
}

TEST_F(SimulatorTest, TwoCamerasDeliverTheirOwnEventsAndFiniClosesBoth) {
    const fs::path left = MakeCamera("192.168.1.100"), right = MakeCamera("192.168.1.101");
    for (int i = 0; i < 50; ++i) {
        DropEvent(left / L"inbox", Numbered("L", 1000 + i), "left");
        DropEvent(right / L"inbox", Numbered("R", 1000 + i), "right");
    }
    Recorder leftRecorder, rightRecorder;
    leftRecorder.inside =
        rightRecorder.inside = [](Recorder&) { std::this_thread::sleep_for(5ms); };
    const ICE_HANDLE leftHandle = Open("192.168.1.100", leftRecorder);
    const ICE_HANDLE rightHandle = Open("192.168.1.101", rightRecorder);
    ASSERT_NE(leftHandle, 0u);
    ASSERT_NE(rightHandle, leftHandle);
    ASSERT_TRUE(leftRecorder.WaitFor(5));
    ASSERT_TRUE(rightRecorder.WaitFor(5));
    // Fini runs while both cameras still have queued events.
    EXPECT_EQ(sdk().Fini(), 1);
    leftRecorder.closed = rightRecorder.closed = true;
    // The 500 ms pause gives any callback that outlives Fini time to count as late.
    std::this_thread::sleep_for(500ms);

    EXPECT_EQ(leftRecorder.lateCalls + rightRecorder.lateCalls, 0);
    // Each recorder got only its own camera's events, with no crossed addresses or plates.
    for (const auto& delivery : leftRecorder.Snapshot())
        EXPECT_EQ(delivery.address + "/" + delivery.plate, GbkView("192.168.1.100/left"));
    for (const auto& delivery : rightRecorder.Snapshot())
        EXPECT_EQ(delivery.address + "/" + delivery.plate, GbkView("192.168.1.101/right"));
    EXPECT_EQ(sdk().Close(leftHandle), 0);
    EXPECT_EQ(sdk().Close(rightHandle), 0);
    // Fini closed each camera, then journaled itself for every camera it had opened.
    for (const fs::path& camera : {left, right}) {
        const auto journal = Journal(camera);
        ASSERT_GE(journal.size(), 2u);
        // The journal ends with the camera's close followed by Fini's own entry.
        EXPECT_EQ(journal[journal.size() - 2], GbkView("close"));
        EXPECT_EQ(journal.back(), GbkView("fini"));
    }
}

TEST_F(SimulatorTest, TwoHandlesOnOneAddressDeliverEachEventOnce) {
    const fs::path camera = MakeCamera("192.168.1.100");
    constexpr int kEvents = 60;
    for (int i = 0; i < kEvents; ++i)
        DropEvent(camera / L"inbox", DecimalText(1000 + i), DecimalText(1000 + i));
    Recorder first, second;
    ASSERT_NE(Open("192.168.1.100", first), 0u);
    ASSERT_NE(Open("192.168.1.100", second), 0u);
    // Waits up to 8 s (80 × 100 ms) for the inbox to empty, then 300 ms more for callbacks still
    // in progress.
    for (int waited = 0; waited < 80 && CountFiles(camera / L"inbox") > 0; ++waited)
        std::this_thread::sleep_for(100ms);
    std::this_thread::sleep_for(300ms);
    std::vector<GbkBytes> plates = first.Plates();
    for (const GbkBytes& plate : second.Plates())
        plates.push_back(plate);
    // After sorting, both handles together must hold 1000 to 1059 exactly once each: nothing lost
    // and nothing delivered twice, however the events were split between them.
    std::sort(plates.begin(), plates.end());
    std::vector<GbkBytes> expected;
    for (int i = 0; i < kEvents; ++i)
        expected.push_back(DecimalText(1000 + i));
    EXPECT_EQ(plates, expected);
}

} // namespace
} // namespace tavo::test
