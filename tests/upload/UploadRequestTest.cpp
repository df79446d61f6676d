// The request that carries one event: headers, plain JSON body, multipart body with pictures.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "common/GbkText.h"
#include "common/HostPath.h"
#include "tests/upload/MultipartParser.h"
#include "upload/UploadRequest.h"

namespace tavo {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

using test::ParsedPart;
using test::ParseMultipart;

// In the C++ literal each `\\\\` is two backslashes of JSON text, which decode to one, so the
// event names the paths `Log\a\full.jpg` and `Log\a\闽A_plate.jpg`. The close-up name holds
// non-ASCII text in UTF-8 source, which lets the multipart test check that the builder hands the
// reader a GBK path.
constexpr char kJson[] = "{\"id\":\"ev-1\",\"fullPicture\":\"Log\\\\a\\\\full.jpg\","
                         "\"closeUpPicture\":\"Log\\\\a\\\\闽A_plate.jpg\"}";

// A reader backed by a map keyed by GBK path: a path not in the map is Unreadable and leaves
// `contents` alone, a found one copies its bytes. The map is captured by value, so the reader
// stays usable after the argument is gone.
PictureReader Pictures(std::map<GbkBytes, Bytes> files) {
    return [files](GbkView path, Bytes& contents) {
        const auto found = files.find(path);
        if (found == files.end())
            return PictureRead::Unreadable;
        contents = found->second;
        return PictureRead::Read;
    };
}

// With pictures off, the body is the event JSON unchanged. The header vectors are compared in
// order: Content-Type, then Idempotency-Key with the event id, then Authorization, which the
// second request shows is left out when the token is empty.
TEST(EventRequest, WithoutPicturesIsTheJsonItselfWithTheIdAndToken) {
    const HttpRequest request = BuildEventRequest(kJson, "ev-1", "s3cret", false, Pictures({}));
    EXPECT_EQ(request.Headers, (Headers{{"Content-Type", "application/json"},
                                        {"Idempotency-Key", "ev-1"},
                                        {"Authorization", "Bearer s3cret"}}));
    EXPECT_EQ(request.Body, kJson);

    const HttpRequest noToken = BuildEventRequest(kJson, "ev-1", "", false, Pictures({}));
    EXPECT_EQ(noToken.Headers,
              (Headers{{"Content-Type", "application/json"}, {"Idempotency-Key", "ev-1"}}));
}

TEST(EventRequest, WithPicturesCarriesTheEventAndBothFilesByteForByte) {
    // The explicit length keeps the bytes past the embedded NUL, and the CR LF followed by `--x`
    // imitates a boundary line inside the picture, so the part must come back byte for byte with
    // nothing cut at the NUL or at the line break.
    const Bytes full("\xFF\xD8 full\0\r\n--x \xFF\xD9", 15);
    const Bytes closeUp("\xFF\xD8\0\xFF\xD9", 5);
    const HttpRequest request =
        BuildEventRequest(kJson, "ev-1", "", true,
                          Pictures({{GbkView("Log\\a\\full.jpg"), full},
                                    {Utf8ToGbk("Log\\a\\闽A_plate.jpg"), closeUp}}));
    // No token was given, so there are only two headers: the multipart Content-Type first and the
    // Idempotency-Key second.
    ASSERT_EQ(request.Headers.size(), 2u);
    EXPECT_EQ(request.Headers[1], (std::pair<std::string, std::string>{"Idempotency-Key", "ev-1"}));
    const std::string prefix = "multipart/form-data; boundary=";
    ASSERT_TRUE(request.Headers[0].second.starts_with(prefix));
    const std::map<std::string, ParsedPart> parts =
        ParseMultipart(request.Body, request.Headers[0].second.substr(prefix.size()));
    ASSERT_EQ(parts.size(), 3u) << request.Body;
    EXPECT_EQ(parts.at("event").Data, kJson);
    EXPECT_EQ(parts.at("event").ContentType, "application/json");
    EXPECT_EQ(parts.at("event").Disposition, "form-data; name=\"event\"");
    EXPECT_EQ(parts.at("full").Data, full);
    EXPECT_EQ(parts.at("full").ContentType, "image/jpeg");
    EXPECT_EQ(parts.at("full").Disposition, "form-data; name=\"full\"; filename=\"full.jpg\"");
    EXPECT_EQ(parts.at("closeup").Data, closeUp);
    // The close-up part is named `closeup.jpg`, not after its archive file, so the plate text in
    // that file name never reaches the header.
    EXPECT_EQ(parts.at("closeup").Disposition,
              "form-data; name=\"closeup\"; filename=\"closeup.jpg\"");
    // `Pictures` counts the picture parts that were actually attached: here both.
    EXPECT_EQ(request.Pictures, 2u);
}

TEST(EventRequest, LeavesOutAPictureThatWasNotArchivedOrCannotBeRead) {
    const std::string noCloseUp =
        "{\"id\":\"ev-2\",\"fullPicture\":\"Log\\\\gone.jpg\",\"closeUpPicture\":\"\"}";
    // An empty closeUpPicture field and a fullPicture that the empty map cannot read both leave no
    // part, and the request is still multipart with only the event.
    const HttpRequest request = BuildEventRequest(noCloseUp, "ev-2", "", true, Pictures({}));
    // 30 is the length of `multipart/form-data; boundary=`, so what is left is the boundary.
    const std::string boundary = request.Headers[0].second.substr(30);
    const std::map<std::string, ParsedPart> parts = ParseMultipart(request.Body, boundary);
    ASSERT_EQ(parts.size(), 1u) << request.Body;
    EXPECT_EQ(parts.at("event").Data, noCloseUp);
    EXPECT_EQ(request.Pictures, 0u);
}

// Traced from the cases, the field goes in just before the closing brace, after a comma unless the
// object is empty (`{ }` keeps its blank and gets no comma), and any text after the brace is kept.
// An event already marked, text that is not an event, and one whose id is not a string all come
// back as they were.
TEST(WithPicturesOmitted, AddsTheFieldLastToAnEventAndLeavesAnythingElseAsItIs) {
    const struct {
        std::string json;
        std::string expected;
    } cases[] = {
        {"{\"id\":\"a\"}", "{\"id\":\"a\",\"picturesOmitted\":\"too large\"}"},
        {"{\"id\":\"a\",\"plate\":\"闽A\"} \r\n",
         "{\"id\":\"a\",\"plate\":\"闽A\",\"picturesOmitted\":\"too large\"} \r\n"},
        {"{ }", "{ \"picturesOmitted\":\"too large\"}"},
        // Already marked, or no event at all: as it is.
        {"{\"id\":\"a\",\"picturesOmitted\":\"x\"}", "{\"id\":\"a\",\"picturesOmitted\":\"x\"}"},
        {"not json}", "not json}"},
        {"{\"id\":1}", "{\"id\":1}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithPicturesOmitted(c.json, kPicturesTooLarge), c.expected) << c.json;
}

TEST(EventRequest, APicturePathOutsideLogIsNeverReadAndIsNamedAsRefused) {
    // `Log\..\secret.txt` leaves the Log folder, so the path rule has to stop it before the reader
    // is asked, while the close-up in the same event is still read.
    const std::string hostile = "{\"id\":\"ev-3\",\"fullPicture\":\"Log\\\\..\\\\secret.txt\","
                                "\"closeUpPicture\":\"Log\\\\a\\\\ok.jpg\"}";
    std::vector<GbkBytes> asked;
    // This reader takes every path and records each call, so `asked` shows exactly which paths got
    // past the path rule.
    const PictureReader reader = [&](GbkView path, Bytes& contents) {
        asked.push_back(path);
        contents = "jpeg of " + std::string(path.bytes());
        return PictureRead::Read;
    };
    std::vector<std::string> refused;
    const HttpRequest request = BuildEventRequest(hostile, "ev-3", "", true, reader, &refused);
    EXPECT_EQ(asked, std::vector<GbkBytes>{GbkView("Log\\a\\ok.jpg")});
    // `refused` gets the JSON field name of each picture left out by the rule, not the path.
    EXPECT_EQ(refused, std::vector<std::string>{"fullPicture"});
    const std::map<std::string, ParsedPart> parts =
        ParseMultipart(request.Body, request.Headers[0].second.substr(30));
    EXPECT_EQ(parts.count("full"), 0u);
    EXPECT_EQ(parts.at("closeup").Data, "jpeg of Log\\a\\ok.jpg");

    // What the reader itself refuses (a link on the way) is named too; what it cannot read is not.
    refused.clear();
    // The reader returns Refused for the close-up and Unreadable for the full picture. Only the
    // refusal is named, so a picture that is merely gone adds nothing to `refused`.
    const PictureReader refusing = [](GbkView path, Bytes&) {
        return path.ends_with("ok.jpg") ? PictureRead::Refused : PictureRead::Unreadable;
    };
    const std::string both = "{\"id\":\"ev-4\",\"fullPicture\":\"Log\\\\a\\\\gone.jpg\","
                             "\"closeUpPicture\":\"Log\\\\a\\\\ok.jpg\"}";
    BuildEventRequest(both, "ev-4", "", true, refusing, &refused);
    EXPECT_EQ(refused, std::vector<std::string>{"closeUpPicture"});
}

TEST(IsArchivePicturePath, OnlyNamesBelowLogWithoutAWayOut) {
    struct Case {
        const char* path; // UTF-8, as the event's JSON holds it
        bool allowed;
    };
    // Each row is a path as the event's JSON holds it, after JSON decoding, with whether the rule
    // lets it be read.
    const Case cases[] = {
        {"Log\\192.168.1.100\\2024\\03\\05\\20240305140709_闽AR2346.jpg", true},
        {"Log\\192.168.1.100\\2024\\03\\05\\20240305140709_闽AR2346_plate.jpg", true},
        {"log/a/b.jpg", true}, // Windows names ignore case; '/' separates too
        {"Log\\a\\x.y.jpg", true},
        {"Log\\..\\secret.txt", false}, // leaves Log
        {"Log\\a\\..\\..\\secret.txt", false},
        {"Log/../secret.txt", false},
        {"Log\\.\\a.jpg", false},
        {"Log\\...\\a.jpg", false}, // Windows drops trailing dots: ".." again
        {"Log\\.. \\a.jpg", false}, // and trailing blanks
        {"Log\\a.jpg.", false},
        {"Log", false}, // the folder itself
        {"Log\\", false},
        {"Log\\\\a.jpg", false}, // an empty name
        {"", false},
        {"\\Log\\a.jpg", false},                  // absolute on the current drive
        {"\\\\server\\share\\Log\\a.jpg", false}, // UNC
        {"//server/share/a.jpg", false},
        {"\\\\?\\C:\\Log\\a.jpg", false},
        {"C:\\Windows\\win.ini", false}, // drive letter
        {"C:Log\\a.jpg", false},
        {"Log\\a.jpg:hidden", false}, // an alternate stream
        {"Log\\a\\CON", false},       // devices, wherever they stand
        {"Log\\nul.jpg", false},
        {"Log\\COM1.txt", false},
        {"Log\\lpt9", false},
        {"Log\\CONOUT$", false},
        {"Log\\COM10.jpg", true}, // no device
        {"Log\\a*.jpg", false},
        {"Log\\a?.jpg", false},
        {"Log\\a\tb.jpg", false},
        {"Archive\\a.jpg", false}, // not below Log
        {"Logs\\a.jpg", false},
        {"..\\Log\\a.jpg", false},
    };
    // The path goes into the failure message, so a failing row can be told apart from the others.
    for (const Case& c : cases)
        EXPECT_EQ(IsArchivePicturePath(c.path), c.allowed) << c.path;
}

#ifndef _WIN32
// The station's reader, on a program folder of the test's own: links on the way are not followed.
TEST(ReadArchivePicture, ReadsBelowLogAndRefusesLinksAndWhatThePathRuleRefuses) {
    namespace fs = std::filesystem;
    // Any tree left over from an earlier run is removed first, so the links and files below are
    // made fresh.
    const fs::path root = fs::temp_directory_path() / "tavo-upload-ReadArchivePicture";
    fs::remove_all(root);
    fs::create_directories(root / "Log" / "a");
    fs::create_directories(root / "elsewhere");
    const auto write = [](const fs::path& path, const std::string& bytes) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    };
    write(root / "Log" / "a" / "pic.jpg", "jpeg");
    write(root / "elsewhere" / "secret.jpg", "secret");
    write(root / "secret.txt", "secret");
    // `Log\linked` is a folder link leading out of Log, and `Log\a\link.jpg` is a file link to a
    // file outside it. Both sit on paths the path rule alone would accept.
    fs::create_directory_symlink(root / "elsewhere", root / "Log" / "linked");
    fs::create_symlink(root / "elsewhere" / "secret.jpg", root / "Log" / "a" / "link.jpg");
    // The reader resolves archive paths against the program folder, so this points it at the
    // test's own tree, trailing separator included.
    SetProgramFolder(Utf8ToGbk(root.string() + "/"));

    struct Case {
        const char* path;
        PictureRead result;
    };
    const Case cases[] = {
        {"Log\\a\\pic.jpg", PictureRead::Read},
        {"Log\\a\\missing.jpg", PictureRead::Unreadable},
        {"Log\\linked\\secret.jpg", PictureRead::Refused}, // a linked folder on the way
        {"Log\\a\\link.jpg", PictureRead::Refused},        // the file is a link
        {"Log\\..\\secret.txt", PictureRead::Refused},
        {"Log\\a", PictureRead::Refused}, // a folder
    };
    for (const Case& c : cases) {
        Bytes contents;
        EXPECT_EQ(ReadArchivePicture(AsGbk(c.path), contents), c.result) << c.path;
        // Only a Read fills `contents`; every other result leaves it empty.
        EXPECT_EQ(contents, c.result == PictureRead::Read ? "jpeg" : "") << c.path;
    }
    // The tree lives under the shared temp folder, so it is removed again when the test is done.
    fs::remove_all(root);
}
#endif

// The full picture holds the seed and the seed followed by `-1`, and the close-up holds the seed
// followed by `-2`, so a boundary made only of the seed or of its first few counted forms would
// occur inside a part.
TEST(MultipartBoundary, NeverOccursInAPart) {
    // Pictures that hold the seed, and the seed with the first counters, as bytes.
    const std::vector<FormPart> parts = {
        {"event", "", "application/json", "{}"},
        {"full", "full.jpg", "image/jpeg", "..tavoCamera-ev..tavoCamera-ev-1.."},
        {"closeup", "closeup.jpg", "image/jpeg", "tavoCamera-ev-2"},
    };
    // Whatever boundary comes back must be absent from every part's data, and the body built with
    // it must parse back into the same three parts.
    const std::string boundary = MultipartBoundary(parts, "tavoCamera-ev");
    for (const FormPart& part : parts)
        EXPECT_EQ(part.Data.find(boundary), std::string::npos) << boundary;
    const std::map<std::string, ParsedPart> parsed =
        ParseMultipart(MultipartBody(parts, boundary), boundary);
    ASSERT_EQ(parsed.size(), 3u);
    for (const FormPart& part : parts)
        EXPECT_EQ(parsed.at(part.Name).Data, part.Data);
}

// The empty string is safe; CR LF, which could add a header, a tab, DEL and bytes above 0x7F are
// not, while a blank and printable punctuation are.
TEST(IsHeaderSafe, TakesPrintableAsciiOnly) {
    EXPECT_TRUE(IsHeaderSafe(""));
    EXPECT_TRUE(IsHeaderSafe("abc-DEF_123.~+/= !"));
    for (const char* unsafe : {"a\r\nX-Evil: 1", "tab\there", "\x7F", "\xC3\xF6"})
        EXPECT_FALSE(IsHeaderSafe(unsafe)) << unsafe;
}

} // namespace
} // namespace tavo
