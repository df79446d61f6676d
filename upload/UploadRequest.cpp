// Building the request of one event.
#include "upload/UploadRequest.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "common/ArchivePicture.h"
#include "common/GbkText.h"
#include "upload/UploadEvent.h"

namespace tavo {

namespace {

// True when the text occurs as a byte sequence inside any part's Data; only the data is searched,
// not the part's name, file name or content type.
bool OccursIn(const std::vector<FormPart>& parts, std::string_view text) {
    return std::any_of(parts.begin(), parts.end(), [&](const FormPart& part) {
        return part.Data.find(text) != std::string::npos;
    });
}

} // namespace

// Tries the seed first, then "seed-1", "seed-2" and so on. For example, if a picture's bytes
// happen to contain "tavoCamera-X" but not "tavoCamera-X-1", the result is "tavoCamera-X-1".
std::string MultipartBoundary(const std::vector<FormPart>& parts, std::string_view seed) {
    std::string boundary(seed);
    for (unsigned counter = 1; OccursIn(parts, boundary); ++counter)
        boundary = std::string(seed) + "-" + std::to_string(counter);
    return boundary;
}

// Each part gets "--boundary", its headers, an empty line, its data and CR LF. The closing
// delimiter follows the last part, so with no parts the body is just "--boundary--\r\n".
std::string MultipartBody(const std::vector<FormPart>& parts, std::string_view boundary) {
    std::string body;
    for (const FormPart& part : parts) {
        body += "--";
        body += boundary;
        body += "\r\nContent-Disposition: form-data; name=\"" + part.Name + "\"";
        if (!part.FileName.empty())
            body += "; filename=\"" + part.FileName + "\"";
        body += "\r\nContent-Type: " + part.ContentType + "\r\n\r\n";
        body += part.Data;
        body += "\r\n";
    }
    body += "--";
    body += boundary;
    body += "--\r\n";
    return body;
}

// Maps the archive reader's outcomes onto three. A path outside the archive, a file that is not a
// plain file and a file that is too large all become Refused, which the caller reports. A failed
// read becomes Unreadable, and that picture is quietly left out.
PictureRead ReadArchivePicture(GbkView gbkPath, Bytes& contents) {
    // A plain file only, and one larger than the area a camera fills is never opened.
    switch (ReadArchivePictureFile(gbkPath, ArchivePictureChecks{.Look = FileLook::PlainFileFirst},
                                   contents)) {
    case ArchivePictureRead::Read:
        return PictureRead::Read;
    case ArchivePictureRead::NotArchived:
    case ArchivePictureRead::NotPlainFile:
    case ArchivePictureRead::TooLarge:
        return PictureRead::Refused;
    // Failed leaves the switch and reaches the Unreadable return below.
    case ArchivePictureRead::Failed:
        break;
    }
    return PictureRead::Unreadable;
}

bool IsHeaderSafe(std::string_view text) {
    // Bytes with the high bit set fail either bound, whether char is signed or not, so any GBK or
    // UTF-8 byte beyond ASCII makes the text unsafe; an empty text is header-safe.
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// The text is first checked as a whole flat object; only then is the new field spliced in before
// the last '}', keeping that brace and anything after it. For example, {"id":"a"} becomes
// {"id":"a","picturesOmitted":"too large"}.
std::string WithPicturesOmitted(std::string_view json, std::string_view reason) {
    std::map<std::string, std::string> fields;
    const std::size_t close = json.find_last_of('}');
    if (!ReadFlatJson(json, fields) || fields.contains("picturesOmitted") ||
        close == std::string_view::npos)
        return std::string(json);
    const std::string_view head = json.substr(0, close);
    const std::size_t last = head.find_last_not_of(" \t\r\n");
    // Whitespace before the brace is skipped to decide whether a comma is needed; when the object
    // is empty ({ }), none is added.
    const bool empty = last == std::string_view::npos || head[last] == '{';
    std::string result(head);
    result += empty ? "" : ",";
    result += "\"picturesOmitted\":\"" + JsonEscape(reason) + "\"";
    result += json.substr(close);
    return result;
}

HttpRequest BuildEventRequest(std::string_view json, std::string_view id, std::string_view token,
                              bool pictures, const PictureReader& read,
                              std::vector<std::string>* refused) {
    HttpRequest request;
    if (!pictures) {
        request.Headers.emplace_back("Content-Type", "application/json");
        request.Body = json;
    } else {
        std::vector<FormPart> parts{{"event", "", "application/json", std::string(json)}};
        std::map<std::string, std::string> fields;
        // A missing field reads as empty through operator[] and is skipped below; the sender has
        // already parsed this text through EventIdOf.
        ReadFlatJson(json, fields);
        const std::pair<const char*, const char*> pictureParts[] = {{"full", "fullPicture"},
                                                                    {"closeup", "closeUpPicture"}};
        for (const auto& [name, field] : pictureParts) {
            const std::string& path = fields[field];
            if (path.empty())
                continue;
            Bytes contents;
            const PictureRead got =
                IsArchivePicturePath(path) ? read(Utf8ToGbk(path), contents) : PictureRead::Refused;
            if (got == PictureRead::Read) {
                parts.push_back(
                    {name, std::string(name) + ".jpg", "image/jpeg", std::move(contents)});
                // Pictures counts only the parts actually added, which lets the sender tell
                // whether a 413 resend without pictures makes sense.
                ++request.Pictures;
            } else if (got == PictureRead::Refused && refused != nullptr)
                refused->push_back(field);
        }
        // The boundary is seeded with the event id and checked against every part, the event JSON
        // as well as the picture bytes.
        const std::string boundary = MultipartBoundary(parts, "tavoCamera-" + std::string(id));
        request.Headers.emplace_back("Content-Type", "multipart/form-data; boundary=" + boundary);
        request.Body = MultipartBody(parts, boundary);
    }
    // The event id is the key on every retry and on the 413 resend, so a server that already has
    // the event can answer 409, which counts as delivered. Content-Type was added first, as
    // HttpRequest promises.
    request.Headers.emplace_back("Idempotency-Key", std::string(id));
    if (!token.empty())
        request.Headers.emplace_back("Authorization", "Bearer " + std::string(token));
    return request;
}

} // namespace tavo
