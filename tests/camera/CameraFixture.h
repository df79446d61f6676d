// Test fixture of the camera link: a fresh program folder with started logs, a fixed clock, the
// recording fake library in the function table, and a poster that records what is posted.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "FakeIceLibrary.h"
#include "camera/PlateResultHandler.h"
#include "common/Bytes.h"
#include "common/Clock.h"

namespace tavo::test {

struct Posted {
    std::uintptr_t Window;
    std::uint32_t Message;
    std::uintptr_t WParam;
    std::intptr_t LParam;
    bool Queued; // what the poster answered
};

// The main window's two hidden edits.
class RecordingWindow : public PlateResultTarget {
public:
    void SetPlateText(GbkView gbk) override { Plates.emplace_back(gbk); }
    void SetImagePath(GbkView gbk) override { ImagePaths.emplace_back(gbk); }
    void ResultRecorded(const TResultRecord& record) override { Records.push_back(record); }
    void ArchiveWriteFailed() override { ++ArchiveWriteFailures; }
    std::vector<GbkBytes> Plates;
    std::vector<GbkBytes> ImagePaths;
    std::vector<TResultRecord> Records;
    int ArchiveWriteFailures = 0;
};

// Texts written in the test, as GBK, for comparing with what the station kept.
inline std::vector<GbkBytes> GbkTexts(std::initializer_list<GbkView> texts) {
    return std::vector<GbkBytes>(texts.begin(), texts.end());
}

// "P7" for ('P', 7).
inline std::string Numbered(char prefix, int number) {
    char text[16];
    std::snprintf(text, sizeof text, "%c%d", prefix, number);
    return text;
}

// 2024-03-05 14:07:09.000
LocalTime MarchFifth();

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // What the poster was given, in order.
    static std::vector<Posted> Posts();
    // Makes the poster fail (return false) or succeed.
    static void SetPostResult(bool result);

    // Handles each message queued since the last call, in order, as the window's message loop
    // would.
    void HandlePosted(PlateResultTarget& window);

    // The library's callback as the library makes it: param, texts and pictures.
    static void Deliver(void* param, const char* address, const char* plate, std::string_view full,
                        std::string_view closeUp);

    // Today's error log, empty when there is none.
    static GbkBytes ErrorLogText();
    // Every file below the program folder's Log folder that is not a log: the archive.
    std::vector<std::filesystem::path> ArchivedFiles() const;
    static Bytes ReadFile(const std::filesystem::path& path);

    std::filesystem::path root_;
    std::size_t handledPosts_ = 0;
};

} // namespace tavo::test
