// Building the request of one event.
#include "upload/UploadRequest.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "common/GbkText.h"
#include "common/HostPath.h"
#include "upload/Outbox.h"
#include "upload/UploadEvent.h"

namespace tavo {

namespace {

bool OccursIn(const std::vector<FormPart>& parts, std::string_view text) {
    return std::any_of(parts.begin(), parts.end(), [&](const FormPart& part) {
        return part.Data.find(text) != std::string::npos;
    });
}

} // namespace

std::string MultipartBoundary(const std::vector<FormPart>& parts, std::string_view seed) {
    std::string boundary(seed);
    for (unsigned counter = 1; OccursIn(parts, boundary); ++counter)
        boundary = std::string(seed) + "-" + std::to_string(counter);
    return boundary;
}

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

namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// The names of a path text between its separators (empty ones included).
std::vector<std::string_view> NamesOf(std::string_view path) {
    std::vector<std::string_view> names;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || IsSeparator(path[i])) {
            names.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return names;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// CON, PRN, AUX, NUL, COM1..9, LPT1..9, CONIN$, CONOUT$, with or without an extension: Windows
// opens the device whatever folder the name stands in.
bool IsDeviceName(std::string_view name) {
    const std::string_view stem = name.substr(0, name.find('.'));
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (EqualsIgnoringCase(stem, device))
            return true;
    return stem.size() == 4 &&
           (EqualsIgnoringCase(stem.substr(0, 3), "COM") ||
            EqualsIgnoringCase(stem.substr(0, 3), "LPT")) &&
           stem[3] >= '1' && stem[3] <= '9';
}

} // namespace

bool IsArchivePicturePath(std::string_view utf8Path) {
    constexpr std::string_view kForbidden = ":*?\"<>|";
    for (const char c : utf8Path)
        if (static_cast<unsigned char>(c) < 0x20 || kForbidden.find(c) != std::string_view::npos)
            return false;
    const std::vector<std::string_view> names = NamesOf(utf8Path);
    if (names.size() < 2 || !EqualsIgnoringCase(names[0], "Log"))
        return false;
    return std::all_of(names.begin() + 1, names.end(), [](std::string_view name) {
        return !name.empty() && name != "." && name != ".." && name.back() != '.' &&
               name.back() != ' ' && !IsDeviceName(name);
    });
}

PictureRead ReadArchivePicture(GbkView gbkPath, Bytes& contents) {
    contents.clear();
    const std::string utf8 = GbkToUtf8(gbkPath);
    if (!IsArchivePicturePath(utf8))
        return PictureRead::Refused;
    // Each folder on the way, from Log down, and the file itself: none may lead elsewhere.
    GbkBytes walked;
    for (const std::string_view name : NamesOf(utf8)) {
        if (!walked.empty())
            walked += '\\';
        walked += Utf8ToGbk(name);
        if (IsHostLink(ProgramPath(walked)))
            return PictureRead::Refused;
    }
    switch (ReadSmallFile(ProgramPath(gbkPath), kMaxPictureBytes, contents)) {
    case EventFile::Read:
        return PictureRead::Read;
    case EventFile::Refused:
        return PictureRead::Refused;
    case EventFile::Failed:
        break;
    }
    return PictureRead::Unreadable;
}

bool IsHeaderSafe(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

std::string WithPicturesOmitted(std::string_view json, std::string_view reason) {
    std::map<std::string, std::string> fields;
    const std::size_t close = json.find_last_of('}');
    if (!ReadFlatJson(json, fields) || fields.contains("picturesOmitted") ||
        close == std::string_view::npos)
        return std::string(json);
    const std::string_view head = json.substr(0, close);
    const std::size_t last = head.find_last_not_of(" \t\r\n");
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
                ++request.Pictures;
            } else if (got == PictureRead::Refused && refused != nullptr)
                refused->push_back(field);
        }
        const std::string boundary = MultipartBoundary(parts, "tavoCamera-" + std::string(id));
        request.Headers.emplace_back("Content-Type", "multipart/form-data; boundary=" + boundary);
        request.Body = MultipartBody(parts, boundary);
    }
    request.Headers.emplace_back("Idempotency-Key", std::string(id));
    if (!token.empty())
        request.Headers.emplace_back("Authorization", "Bearer " + std::string(token));
    return request;
}

} // namespace tavo
