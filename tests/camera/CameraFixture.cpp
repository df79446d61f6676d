// The camera link's test fixture.
#include "CameraFixture.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>

#include "camera/CameraSet.h"
#include "camera/IceLibrary.h"
#include "camera/MessagePoster.h"
#include "camera/PlateCallback.h"
#include "camera/UnitVerizCamera.h"
#include "common/GbkText.h"
#include "common/HostPath.h"
#include "common/tavoLogUnit.h"

namespace tavo::test {

namespace {

// postLock guards both posts and postResult, because RecordingPoster can run on the library's
// callback thread while the test thread reads or changes them.
std::mutex postLock;
// Every call the poster got, in order, including those it answered false; HandlePosted skips those
// by their Queued flag.
std::vector<Posted> posts;
// SetUp sets this back to true, so a test that made posting fail does not carry that into the next
// test.
bool postResult = true;

// Records the call together with the answer it is about to give, so a refused post stays visible
// as not queued.
bool RecordingPoster(std::uintptr_t window, std::uint32_t message, std::uintptr_t wParam,
                     std::intptr_t lParam) {
    std::lock_guard guard(postLock);
    posts.push_back({window, message, wParam, lParam, postResult});
    return postResult;
}

} // namespace

// ErrorLogText and the debug log names in the watch tests assume this date, because the logs are
// named by the clock's day.
LocalTime MarchFifth() {
    return LocalTime{2024, 3, 5, 14, 7, 9, 0};
}

void CameraTest::SetUp() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The random suffix keeps folders of same-named tests apart. The '/' that parameterized test
    // names contain is replaced so the name stays one folder rather than a nested path.
    std::string name =
        std::string("tavo-camera-") + test->name() + "-" + std::to_string(std::random_device{}());
    std::replace(name.begin(), name.end(), '/', '-');
    root_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    // From here on ProgramPath resolves under root_, which ErrorLogText and ArchivedFiles rely on.
    SetProgramFolder(Utf16ToGbk(root_.u16string()));
    SetClockForTesting(MarchFifth);
    StartLogUnit();
    InstallFakeIceLibrary();
    {
        // The recording state is reset under the lock before the poster is installed, so no post
        // from an earlier test is seen.
        std::lock_guard guard(postLock);
        posts.clear();
        postResult = true;
    }
    SetMessagePoster(RecordingPoster);
    // Indexes into posts, so it must restart at zero whenever posts is cleared.
    handledPosts_ = 0;
}

void CameraTest::TearDown() {
    // The cameras end before the poster and library are swapped out, so the set ends against the
    // same fakes it ran with.
    FreeCameras();
    SetMessagePoster(nullptr);
    SetIceLibrary(FailingIceLibrary());
    SetClockForTesting({});
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

std::vector<Posted> CameraTest::Posts() {
    // Returns a copy taken under the lock, so callers can walk it while the callback keeps
    // posting.
    std::lock_guard guard(postLock);
    return posts;
}

void CameraTest::CreateCameras() {
    // Camera3 and Camera13 point into set_ without owning anything, and stay valid only until
    // FreeCameras.
    set_ = std::make_unique<CameraSet>();
    Camera3 = set_->Camera3;
    Camera13 = set_->Camera13;
}

void CameraTest::FreeCameras() {
    // The pointers are cleared before the set goes, so they never dangle. Calling this twice is
    // harmless, as TearDown does after a test that already freed the set.
    Camera3 = nullptr;
    Camera13 = nullptr;
    set_.reset();
}

void CameraTest::HandlePlateResult(std::uintptr_t cameraId, std::intptr_t lParam,
                                   RecordingWindow& window) {
    // On failure ASSERT_NE returns from this void method, so handling before CreateCameras fails
    // the test instead of dereferencing null.
    ASSERT_NE(set_, nullptr);
    window.Take(::tavo::HandlePlateResult(*set_, cameraId, lParam));
}

void CameraTest::HandlePosted(RecordingWindow& window) {
    // Works on a snapshot, so posts made during the loop wait for the next call. Refused posts and
    // other messages are skipped but still counted; for example, with three posts where the second
    // was refused, the first and third are handled and handledPosts_ ends at 3.
    const std::vector<Posted> posted = Posts();
    for (; handledPosts_ < posted.size(); ++handledPosts_) {
        const Posted& post = posted[handledPosts_];
        if (post.Queued && post.Message == WM_PLATE_RESULT)
            HandlePlateResult(post.WParam, post.LParam, window);
    }
}

void CameraTest::SetPostResult(bool result) {
    std::lock_guard guard(postLock);
    postResult = result;
}

void CameraTest::Deliver(void* param, const char* address, const char* plate, std::string_view full,
                         std::string_view closeUp) {
    // Sizes are cast to the callback's 32-bit counts. The trailing arguments are fixed values that
    // no test varies.
    OnPlateResult(param, address, plate, "blue", full.data(),
                  static_cast<std::int32_t>(full.size()), closeUp.data(),
                  static_cast<std::int32_t>(closeUp.size()), 9, 10, 11, 12, 13, 14, 15, 16, 17, 18,
                  19, 20, 21);
}

GbkBytes CameraTest::ErrorLogText() {
    // A missing file reads as empty bytes, since nothing is streamed from an unopened file.
    return AsGbkBytes(ReadFile(ProgramPath("Log\\ErrorLog_20240305.txt")));
}

std::vector<std::filesystem::path> CameraTest::ArchivedFiles() const {
    std::vector<std::filesystem::path> files;
    const auto log = root_ / "Log";
    // A missing Log folder returns no files instead of letting the directory iterator throw.
    if (!std::filesystem::exists(log))
        return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(log))
        if (entry.is_regular_file() && entry.path().extension() == ".jpg")
            files.push_back(entry.path());
    // Sorted so that tests can compare the list in a stable order.
    std::sort(files.begin(), files.end());
    return files;
}

Bytes CameraTest::ReadFile(const std::filesystem::path& path) {
    // Binary mode keeps the bytes free of newline translation.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace tavo::test
