// The records window's pictures: the fitted size keeps the proportions, and a row's picture is
// shown, gone or undecodable as its file is (decoded with the Windows Imaging Component).
#include <gtest/gtest.h>

#include <objbase.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "app/PictureDecoder.h"
#include "app/RecordsWorker.h"
#include "common/GbkText.h"
#include "common/HostPath.h"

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
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_TRUE(
            SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_PPV_ARGS(factory_.Receive()))));
        folder_ =
            fs::temp_directory_path() / ("tavo-pictures-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder_ / "Log");
        SetProgramFolder(Utf16ToGbk(folder_.u16string()));
    }
    void TearDown() override {
        factory_.Reset();
        CoUninitialize();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    void Write(const char* name, const std::string& bytes) {
        std::ofstream(folder_ / "Log" / name, std::ios::binary) << bytes;
    }

    ComPtr<IWICImagingFactory> factory_;
    fs::path folder_;
};

TEST_F(RowPictureTest, AJpegIsShownFittedAndAMissingOrBrokenFileSaysSo) {
    // The simulator's sample picture (a 480 x 272 JPEG), at its build path as Wine sees it.
    std::string path = std::string("Z:") + TAVO_SAMPLE_JPEG;
    std::replace(path.begin(), path.end(), '/', '\\');
    std::ifstream sample(path, std::ios::binary);
    std::ostringstream jpeg;
    jpeg << sample.rdbuf();
    ASSERT_FALSE(jpeg.str().empty());
    Write("car.jpg", jpeg.str());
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
    EXPECT_EQ(LoadRowPicture(factory_.Get(), "", SIZE{320, 320}).State, PictureState::NotArchived);
}

} // namespace
} // namespace tavo
