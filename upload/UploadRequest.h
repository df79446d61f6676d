// The HTTP request that carries one event: its headers, and its body as plain JSON or, with the
// pictures, as multipart/form-data with the parts "event", "full" and "closeup".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/ArchivePicture.h"
#include "common/Bytes.h"

namespace tavo {

struct HttpRequest {
    // Every header the request carries, Content-Type first.
    std::vector<std::pair<std::string, std::string>> Headers;
    std::string Body; // bytes, sent as they are
    // How many pictures the body carries (parts "full" and "closeup").
    std::size_t Pictures = 0;
};

// One part of a multipart/form-data body.
struct FormPart {
    std::string Name;        // the form field
    std::string FileName;    // empty for a field that is not a file
    std::string ContentType; // of the part's bytes
    std::string Data;
};

// A boundary that occurs in none of the parts' bytes: `seed` with a counter appended until it
// does not.
std::string MultipartBoundary(const std::vector<FormPart>& parts, std::string_view seed);

// The multipart/form-data body of the parts, with CR LF line ends, closed by "--boundary--".
std::string MultipartBody(const std::vector<FormPart>& parts, std::string_view boundary);

// What reading a picture gave.
enum class PictureRead {
    Read,       // the bytes are there
    Unreadable, // missing, or could not be read
    Refused,    // not a picture of the archive (see ReadArchivePicture): not read
};

// Reads a picture of the archive by its path relative to the program folder (GBK); the file's
// bytes go to `contents`.
using PictureReader = std::function<PictureRead(GbkView gbkPath, Bytes& contents)>;

// The station's PictureReader: reads the picture at a path that IsArchivePicturePath allows,
// when no folder on the way below the program folder, nor the file, is a link (HasLinkOnTheWay),
// and the file is a plain file of at most kMaxPictureBytes. Refused otherwise, without reading.
PictureRead ReadArchivePicture(GbkView gbkPath, Bytes& contents);

// Whether a text may stand in a header's value as it is: printable ASCII only, so no line end
// can be smuggled in.
bool IsHeaderSafe(std::string_view text);

// The request for one event's JSON text (as it waits in the outbox) whose id is `id`:
// Content-Type, Idempotency-Key and, with a token, "Authorization: Bearer <token>". Without
// pictures the body is the JSON itself (application/json); with them it is multipart with the
// JSON as part "event" and the two archived JPEG files, read through `read`, as the parts "full"
// and "closeup". A picture whose path is empty or that cannot be read is left out, the path in
// the JSON telling the receiver which picture the event had; so is one whose path
// IsArchivePicturePath does not allow or that the reader refuses, its JSON field name then added
// to `refused`. `id` and `token` must be header-safe.
// The value of the event field "picturesOmitted" when the server refused the event with its
// pictures as too large (413): the event is sent once more without them.
inline constexpr char kPicturesTooLarge[] = "too large";

// An event's JSON text (one flat object, as the outbox keeps it) with the string field
// "picturesOmitted" added last, its value `reason` (UTF-8). The text as it is when it is no
// object or has that field already.
std::string WithPicturesOmitted(std::string_view json, std::string_view reason);

HttpRequest BuildEventRequest(std::string_view json, std::string_view id, std::string_view token,
                              bool pictures, const PictureReader& read,
                              std::vector<std::string>* refused = nullptr);

} // namespace tavo
