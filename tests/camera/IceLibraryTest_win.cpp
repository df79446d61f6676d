// Windows only: loading ice_ipcsdk.dll from the program folder, and the default poster.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>

#include "CameraFixture.h"
#include "camera/IceLibrary.h"
#include "camera/MessagePoster.h"
#include "camera/PlateCallback.h"
#include "camera/ProgramBuild.h"
#include "camera/UnitVerizCamera.h"
#include "common/GbkText.h"
#include "common/HostPath.h"

namespace tavo::test {
namespace {

// GetModuleFileNameW with a null module gives the running executable's path and returns the count
// of characters written, so the string is built from exactly that many characters. parent_path
// then drops the file name, which leaves the folder the test DLLs are built into.
std::filesystem::path ExeFolder() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::filesystem::path(std::wstring(path, length)).parent_path();
}

class LoadIceLibraryTest : public CameraTest {
protected:
    // Puts a test library into the program folder under the vendor's file name.
    void PlaceLibrary(const char* builtName) {
        // Without copy options, std::filesystem::copy_file throws if the target already exists.
        // Each test therefore places at most one library into root_.
        std::filesystem::copy_file(ExeFolder() / builtName, root_ / "ice_ipcsdk.dll");
    }
    void TearDown() override {
        // The station never unloads the library; the tests do, so that the folder can go.
        if (HMODULE loaded = GetModuleHandleW((root_ / "ice_ipcsdk.dll").c_str()))
            FreeLibrary(loaded);
        // The base teardown runs last. Windows will not delete the file of a DLL that is still
        // loaded, so the library must be freed first.
        CameraTest::TearDown();
    }
    // Splits the error log at each CRLF. A log of "a\r\nb\r\n" gives {"a", "b"}, an empty log
    // gives no lines, and text after the last CRLF is not returned.
    static std::vector<GbkBytes> ErrorLines() {
        std::vector<GbkBytes> lines;
        const GbkBytes log = ErrorLogText();
        for (std::size_t start = 0, end; (end = log.find("\r\n", start)) != GbkBytes::npos;
             start = end + 2)
            lines.push_back(log.substr(start, end - start));
        return lines;
    }
};

TEST_F(LoadIceLibraryTest, MissingLibraryLeavesTheFailingTableAndOneLineNamingIt) {
    EXPECT_FALSE(LoadIceLibrary());
    const auto lines = ErrorLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("ice_ipcsdk.dll"), GbkBytes::npos) << lines[0];
    // A camera opened after the failed load must fail as well, because the function table stays
    // the failing one.
    TVerizCamera camera(OnPlateResult);
    camera.CameraId = 3;
    EXPECT_FALSE(camera.OpenCamera("10.0.0.1", 0));
}

TEST_F(LoadIceLibraryTest, MissingNameLeavesTheFailingTableAndOneLineNamingOnlyIt) {
    PlaceLibrary("fake_ice_partial.dll");
    EXPECT_FALSE(LoadIceLibrary());
    const auto lines = ErrorLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("ICE_IPCSDK_BroadcastGroup"), GbkBytes::npos) << lines[0];
    // A second export name must be absent from the line, so the line names the missing export
    // alone and does not list every name.
    EXPECT_EQ(lines[0].find("ICE_IPCSDK_TransSerialPort"), GbkBytes::npos) << lines[0];
    // After a failed load, Ice() still answers calls, and OpenPreview returns 0.
    EXPECT_EQ(Ice().OpenPreview("10.0.0.1", 1, 1, 0, nullptr, nullptr), 0u);
}

#ifdef TAVO_HAVE_OTHER_BUILD_DLL
TEST_F(LoadIceLibraryTest, LibraryOfTheOtherBuildGivesOneLineNamingBothBuilds) {
    PlaceLibrary("fake_ice_other_build.dll");
    EXPECT_FALSE(LoadIceLibrary());
    const auto lines = ErrorLines();
    ASSERT_EQ(lines.size(), 1u);
    // Whichever of AMD64 and I386 the station is not built for, so the expected line names the
    // library's machine first and the station's second.
    const std::uint16_t otherMachine =
        kStationMachine == kMachineAmd64 ? kMachineI386 : kMachineAmd64;
    const GbkBytes path = ProgramFolder() + "ice_ipcsdk.dll";
    EXPECT_NE(lines[0].find(WrongLibraryBuildLine(path, otherMachine, kStationMachine)),
              GbkBytes::npos)
        << lines[0];
    EXPECT_EQ(Ice().OpenPreview("10.0.0.1", 1, 1, 0, nullptr, nullptr), 0u);
}
#endif

// With every export present, the log stays empty and the fake's handle 42 reaches the camera. Each
// camera call then succeeds through the loaded table.
TEST_F(LoadIceLibraryTest, WholeLibraryFillsTheTable) {
    PlaceLibrary("fake_ice_full.dll");
    ASSERT_TRUE(LoadIceLibrary());
    EXPECT_EQ(ErrorLogText(), GbkView(""));
    TVerizCamera camera(OnPlateResult);
    camera.CameraId = 3;
    ASSERT_TRUE(camera.OpenCamera("10.0.0.1", 0));
    EXPECT_EQ(camera.CurrentHandle(), 42u);
    EXPECT_TRUE(camera.QueryOnline());
    EXPECT_TRUE(camera.SendSerial("abc"));
    EXPECT_TRUE(camera.PlayPhrases(GbkBytes("76")));
    camera.CloseCamera();
}

TEST(DefaultPoster, PostsToTheWindowsMessageQueue) {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); // gives this thread its queue
    // A null poster selects the default one, which posts through Windows.
    SetMessagePoster(nullptr);
    // Window 0 is this thread's own queue.
    ASSERT_TRUE(PostWindowMessage(0, WM_PLATE_RESULT, 13, 0));
    // A window handle of -1 makes PeekMessage take only messages of this thread whose window is
    // null, which is the only kind that posting to window 0 can leave.
    ASSERT_TRUE(PeekMessageW(&msg, reinterpret_cast<HWND>(-1), WM_PLATE_RESULT, WM_PLATE_RESULT,
                             PM_REMOVE));
    EXPECT_EQ(msg.message, WM_PLATE_RESULT);
    EXPECT_EQ(msg.wParam, 13u);
    EXPECT_EQ(msg.lParam, 0);
    // 0xDEAD0 names no window, so the post fails and the poster returns false instead of raising
    // an error.
    EXPECT_FALSE(DefaultPostMessage(0xDEAD0, WM_PLATE_RESULT, 3, 0)) << "no such window";
}

} // namespace
} // namespace tavo::test
