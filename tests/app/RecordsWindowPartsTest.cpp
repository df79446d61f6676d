// The parts of the records window below its controls: the fitted size of a picture keeps its
// proportions; a row's picture is shown, gone or undecodable as its file is (decoded with the
// Windows Imaging Component); and the window's thread hands a day's rows and a row's pictures
// over by a posted message.
#include <gtest/gtest.h>

#include <objbase.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include "app/PictureDecoder.h"
#include "app/RecordsWorker.h"
#include "common/ArchivePicture.h"
#include "common/GbkText.h"
#include "common/HostPath.h"
#include "records/RecognitionIndex.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

TEST(FitInBoxTest, KeepsTheProportionsAndFillsOneSideOfTheBox) {
    struct Case {
        UINT Width, Height;
        SIZE Box;
        SIZE Fitted;
    };
    const Case cases[] = {
        {1920, 1080, {960, 960}, {960, 540}}, // wide: the width fills
        {1080, 1920, {960, 960}, {540, 960}}, // tall: the height fills
        {200, 50, {600, 400}, {600, 150}},    // small: made larger
        {4000, 1, {300, 300}, {300, 1}},      // never thinner than a pixel
        {1, 4000, {300, 300}, {1, 300}},
        {0, 100, {300, 300}, {0, 0}}, // no picture
        {100, 100, {0, 300}, {0, 0}}, // no box
        {65535, 65535, {2000, 1000}, {1000, 1000}},
    };
    for (const Case& c : cases) {
        const SIZE fitted = FitInBox(c.Width, c.Height, c.Box);
        EXPECT_EQ(fitted.cx, c.Fitted.cx) << c.Width << "x" << c.Height;
        EXPECT_EQ(fitted.cy, c.Fitted.cy) << c.Width << "x" << c.Height;
    }
}

class RowPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // COM is initialised per test and undone in TearDown; the factory is released first there,
        // because a COM object must not outlive the apartment it was made in.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_TRUE(
            SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_PPV_ARGS(factory_.Receive()))));
        // A random folder name keeps parallel or left-over runs apart, and SetProgramFolder makes
        // relative paths such as Log\car.jpg resolve under this folder.
        folder_ =
            fs::temp_directory_path() / ("tavo-pictures-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder_ / "Log");
        SetProgramFolder(Utf16ToGbk(folder_.u16string()));
    }
    void TearDown() override {
        factory_.Reset();
        CoUninitialize();
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        fs::remove_all(folder_, ignored);
    }
    void Write(const char* name, const std::string& bytes) {
        std::ofstream(folder_ / "Log" / name, std::ios::binary) << bytes;
    }

    ComPtr<IWICImagingFactory> factory_;
    fs::path folder_;
};

// The simulator's sample picture (a 480 x 272 JPEG), at its build path as Wine sees it.
std::string SampleJpeg() {
    // Wine maps the host's root to drive Z:, so the build path becomes Z: plus the path with
    // backslashes.
    std::string path = std::string("Z:") + TAVO_SAMPLE_JPEG;
    std::replace(path.begin(), path.end(), '/', '\\');
    std::ifstream sample(path, std::ios::binary);
    std::ostringstream jpeg;
    // If the file cannot be opened, the stream stays empty, and the callers' ASSERT_FALSE on an
    // empty result stops the test.
    jpeg << sample.rdbuf();
    return jpeg.str();
}

TEST_F(RowPictureTest, AJpegIsShownFittedAndAMissingOrBrokenFileSaysSo) {
    const std::string jpeg = SampleJpeg();
    ASSERT_FALSE(jpeg.empty());
    Write("car.jpg", jpeg);
    // The file starts with the JPEG start marker, so it passes as a JPEG by its first bytes yet
    // fails to decode, giving Undecodable rather than Gone.
    Write("broken.jpg", "\xFF\xD8 not a picture");

    const RowPicture shown = LoadRowPicture(factory_.Get(), "Log\\car.jpg", SIZE{320, 320});
    EXPECT_EQ(shown.State, PictureState::Shown);
    EXPECT_TRUE(shown.Picture.Bitmap);
    EXPECT_EQ(shown.Picture.Width, 320);
    EXPECT_EQ(shown.Picture.Height, 181); // 272 * 320 / 480, rounded down

    EXPECT_EQ(LoadRowPicture(factory_.Get(), "Log\\gone.jpg", SIZE{320, 320}).State,
              PictureState::Gone);
    EXPECT_EQ(LoadRowPicture(factory_.Get(), "Log\\broken.jpg", SIZE{320, 320}).State,
              PictureState::Undecodable);
    // An empty path means the row has no picture, and it is reported before any file is looked at.
    EXPECT_EQ(LoadRowPicture(factory_.Get(), "", SIZE{320, 320}).State, PictureState::NotArchived);
}

// The path and the size are both checked: a path outside the archive's rules is NotArchived, and a
// file over kMaxPictureBytes is TooLarge.
TEST_F(RowPictureTest, OnlyPicturesOfTheArchiveOfAtMost4MiBAreRead) {
    const std::string jpeg = SampleJpeg();
    ASSERT_FALSE(jpeg.empty());
    Write("car.bat", jpeg);
    // The file is the sample plus kMaxPictureBytes zero bytes, so it is larger than the limit by
    // the sample's length while still starting as a valid JPEG.
    Write("big.jpg", jpeg + std::string(kMaxPictureBytes, '\0'));
    // Log\car.jpg is never written in this test, so NotArchived here, rather than Gone, shows that
    // the .bat name and the .. steps are refused before any file is looked up.
    for (const GbkView path :
         {GbkView("Log\\car.bat"), GbkView("Log\\..\\Log\\car.jpg"), GbkView("Log/../Log/car.jpg")})
        EXPECT_EQ(LoadRowPicture(factory_.Get(), path, SIZE{320, 320}).State,
                  PictureState::NotArchived)
            << path;
    EXPECT_EQ(LoadRowPicture(factory_.Get(), "Log\\big.jpg", SIZE{320, 320}).State,
              PictureState::TooLarge);
}

// Waits (at most 10 s) for the message posted to the window.
bool MessageCame(HWND window, UINT message) {
    // 1000 tries of 10 ms each give the 10 s limit; the filter set to just this message removes
    // only it and leaves other messages queued.
    for (int i = 0; i < 1000; ++i) {
        MSG msg;
        if (PeekMessageW(&msg, window, message, message, PM_REMOVE))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST_F(RowPictureTest, TheThreadHandsTheDayAndThePicturesOverByAPostedMessage) {
    constexpr UINT kReady = WM_APP + 1;
    // A message-only window (HWND_MESSAGE) is enough to receive the worker's posted message and is
    // never shown.
    const HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    Write("car.jpg", SampleJpeg());
    const LocalTime day{2024, 3, 5, 14, 7, 9, 0};
    TResultRecord row;
    row.ReceivedAt = day;
    row.Plate = "A1";
    row.FullPicturePath = "Log\\car.jpg";
    row.CloseUpPicturePath = "Log\\car_plate.jpg";
    row.State = ResultState::Handled;
    // The row is written to the day's index file under the program folder, so the day is read from
    // the index, which is checked below as DaySource::Index.
    ASSERT_TRUE(HostIndexFiles().Append(IndexFilePath(day), IndexLine(row, "")));

    RecordsWorker worker(window, kReady);
    ASSERT_TRUE(worker.Start());
    EXPECT_FALSE(worker.TakeDay());

    // The generation is echoed back unchanged in the result, so the caller can tell which request
    // it answers.
    worker.RequestDay(7, day, {});
    ASSERT_TRUE(MessageCame(window, kReady));
    std::optional<DayResult> taken = worker.TakeDay();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->Generation, 7u);
    EXPECT_EQ(taken->Day.Source, DaySource::Index);
    ASSERT_EQ(taken->Day.Rows.size(), 1u);
    EXPECT_FALSE(worker.TakeDay()); // once

    PictureRequest request;
    request.Generation = 9;
    request.FullPicturePath = taken->Day.Rows[0].FullPicturePath();
    request.CloseUpPicturePath = taken->Day.Rows[0].CloseUpPicturePath();
    // The 480 x 272 sample in a 240 box fills the width: 240 x 136.
    request.FullBox = SIZE{240, 240};
    request.CloseUpBox = SIZE{100, 100};
    worker.RequestPictures(request);
    ASSERT_TRUE(MessageCame(window, kReady));
    const std::optional<PictureResult> pictures = worker.TakePictures();
    ASSERT_TRUE(pictures);
    EXPECT_EQ(pictures->Generation, 9u);
    EXPECT_EQ(pictures->Full.State, PictureState::Shown);
    EXPECT_EQ(pictures->Full.Picture.Width, 240);
    // car_plate.jpg was never written, so the close-up is Gone while the full picture is shown.
    EXPECT_EQ(pictures->CloseUp.State, PictureState::Gone);

    // A request left when the thread stops is dropped; a second stop does nothing.
    worker.RequestDay(8, day, {});
    worker.Stop();
    worker.Stop();
    DestroyWindow(window);
}

} // namespace
} // namespace tavo
