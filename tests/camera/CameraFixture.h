// Test fixture of the camera link: a fresh program folder with started logs, a fixed clock, the
// recording fake library in the function table, and a poster that records what is posted.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FakeIceLibrary.h"
#include "camera/CameraSet.h"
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

// What the station does with the handler's work, recorded: the records, the main window's two
// hidden edits, and the archive's write failures.
class RecordingWindow {
public:
    virtual ~RecordingWindow() = default;
    // The work as the station does it: the records in order, then the edits, then the sweep.
    void Take(const PlateResultWork& work) {
        for (const TResultRecord& record : work.Records)
            ResultRecorded(record);
        if (work.Shown) {
            SetPlateText(work.Shown->Plate);
            SetImagePath(work.Shown->ImagePath);
        }
        if (work.ArchiveWriteFailed)
            ArchiveWriteFailed();
    }
    virtual void SetPlateText(GbkView gbk) { Plates.emplace_back(gbk); }
    virtual void SetImagePath(GbkView gbk) { ImagePaths.emplace_back(gbk); }
    virtual void ResultRecorded(const TResultRecord& record) { Records.push_back(record); }
    virtual void ArchiveWriteFailed() { ++ArchiveWriteFailures; }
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

    // Makes the camera set (Camera3 and Camera13 point at its cameras), and ends it.
    void CreateCameras();
    void FreeCameras();

    // Handles one message with the set's cameras, and gives the work to the window.
    void HandlePlateResult(std::uintptr_t cameraId, std::intptr_t lParam, RecordingWindow& window);
    // Handles each message queued since the last call, in order, as the window's message loop
    // would.
    void HandlePosted(RecordingWindow& window);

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
    std::unique_ptr<CameraSet> set_;
    TVerizCamera* Camera3 = nullptr;
    TVerizCamera* Camera13 = nullptr;
};

} // namespace tavo::test
