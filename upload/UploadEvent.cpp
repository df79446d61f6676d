// The event's JSON text, its reading back, and the ids of events.
#include "upload/UploadEvent.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "common/GbkText.h"

namespace tavo {

namespace {

void AddField(std::string& json, std::string_view name, std::string_view utf8) {
    // Only "{" has size 1, so the first field gets no comma. Every value is written as a JSON
    // string.
    json += json.size() == 1 ? "\"" : ",\"";
    json += name;
    json += "\":\"";
    json += JsonEscape(utf8);
    json += '"';
}

// A small reader over the text, for ReadFlatJson.
class JsonReader {
public:
    explicit JsonReader(std::string_view text) : text_(text) {}

    // JSON's four whitespace characters are skipped.
    void SkipBlanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                       text_[pos_] == '\r' || text_[pos_] == '\n'))
            ++pos_;
    }
    // The reader advances only on a match, so after a miss pos_ rests on the next non-blank
    // character.
    bool Take(char c) {
        SkipBlanks();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool AtEnd() {
        SkipBlanks();
        // Trailing whitespace is allowed before the end.
        return pos_ == text_.size();
    }

    // A string value; the opening quote is next.
    bool String(std::string& out) {
        out.clear();
        if (!Take('"'))
            return false;
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (c == '"')
                return true;
            // Raw control characters below 0x20 are refused, as JSON requires. Bytes of 0x80 and
            // above are copied without any UTF-8 check.
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the last character is refused.
            if (pos_ >= text_.size())
                return false;
            const char escaped = text_[pos_++];
            switch (escaped) {
            case '"':
            case '\\':
            case '/':
                out += escaped;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u':
                if (!Unicode(out))
                    return false;
                break;
            default:
                // Any other escape, such as "\x", fails the string.
                return false;
            }
        }
        // The text ended before the closing quote.
        return false;
    }

private:
    bool Hex4(std::uint32_t& unit) {
        // Four characters must remain. pos_ never passes the size, so the subtraction cannot wrap.
        // "00e9" yields 0xE9.
        if (text_.size() - pos_ < 4)
            return false;
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[pos_++];
            unit <<= 4;
            if (c >= '0' && c <= '9')
                unit |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                unit |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                unit |= static_cast<std::uint32_t>(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    // "\uXXXX" after its "\u", a surrogate pair as one character; a lone surrogate is refused.
    bool Unicode(std::string& out) {
        std::uint32_t code = 0;
        if (!Hex4(code))
            return false;
        // A low surrogate appearing first is a lone one and is refused.
        if (code >= 0xDC00 && code <= 0xDFFF)
            return false;
        if (code >= 0xD800 && code <= 0xDBFF) {
            std::uint32_t low = 0;
            if (text_.substr(pos_, 2) != "\\u")
                return false;
            pos_ += 2;
            if (!Hex4(low) || low < 0xDC00 || low > 0xDFFF)
                return false;
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUtf8(out, static_cast<char32_t>(code));
        return true;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

} // namespace

std::string JsonEscape(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (const char c : utf8) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned char>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out;
}

std::string IsoLocalTime(const LocalTime& time, int utcOffsetMinutes) {
    // The sign comes from the offset and the magnitude is split into hours and minutes: 480 gives
    // "+08:00" and -330 gives "-05:30".
    const int offset = utcOffsetMinutes < 0 ? -utcOffsetMinutes : utcOffsetMinutes;
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", time.year,
                  time.month, time.day, time.hour, time.minute, time.second, time.millisecond,
                  utcOffsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
    return text;
}

// Fields come in a fixed order with "id" first. GBK fields are converted to UTF-8, and the others
// are written as given. The vehicle and parking fields appear only when present, and spacesLeft
// only when set.
std::string EventJson(const UploadEvent& event) {
    std::string json = "{";
    AddField(json, "id", event.Id);
    AddField(json, "station", GbkToUtf8(event.Station));
    AddField(json, "side", event.Side);
    AddField(json, "cameraAddress", GbkToUtf8(event.CameraAddress));
    AddField(json, "plate", GbkToUtf8(event.Plate));
    AddField(json, "time", IsoLocalTime(event.Time, event.UtcOffsetMinutes));
    AddField(json, "state", event.State);
    AddField(json, "fullPicture", GbkToUtf8(event.FullPicture));
    AddField(json, "closeUpPicture", GbkToUtf8(event.CloseUpPicture));
    if (event.Vehicle) {
        AddField(json, "category", GbkToUtf8(event.Vehicle->Category));
        AddField(json, "owner", GbkToUtf8(event.Vehicle->Owner));
        AddField(json, "listedPlate", GbkToUtf8(event.Vehicle->ListedPlate));
        AddField(json, "decision", event.Vehicle->Decision);
        AddField(json, "validTo", event.Vehicle->ValidTo);
    }
    if (event.Parking) {
        AddField(json, "stayId", event.Parking->StayId);
        AddField(json, "entryId", event.Parking->EntryId);
        AddField(json, "entryTime", event.Parking->EntryTime);
        AddField(json, "minutes", event.Parking->Minutes);
        AddField(json, "dueFen", event.Parking->DueFen);
        AddField(json, "stayState", event.Parking->StayState);
        if (event.Parking->SpacesLeft)
            AddField(json, "spacesLeft", *event.Parking->SpacesLeft);
    }
    json += '}';
    return json;
}

// Only a flat object whose values are all strings is accepted. Nesting, numbers, booleans, null, a
// duplicate key, a trailing comma or any text after "}" all fail. "{}" gives an empty map and
// true.
bool ReadFlatJson(std::string_view json, std::map<std::string, std::string>& fields) {
    fields.clear();
    JsonReader reader(json);
    if (!reader.Take('{'))
        return false;
    if (!reader.Take('}')) {
        do {
            std::string key;
            std::string value;
            reader.SkipBlanks();
            if (!reader.String(key) || !reader.Take(':'))
                return false;
            reader.SkipBlanks();
            // emplace reports false for a key already present, which fails the read.
            if (!reader.String(value) || !fields.emplace(std::move(key), std::move(value)).second)
                return false;
        } while (reader.Take(','));
        if (!reader.Take('}'))
            return false;
    }
    return reader.AtEnd();
}

bool EventIdOf(std::string_view json, std::string& id) {
    std::map<std::string, std::string> fields;
    if (!ReadFlatJson(json, fields))
        return false;
    // operator[] yields an empty string when "id" is missing, and the empty check below then
    // refuses it.
    const std::string& found = fields["id"];
    // The id must be printable ASCII without space, backslash, slash, colon or quote so it can
    // stand as the outbox's file stem: "a/b" is refused, and `id` is left untouched on failure.
    const bool usable = !found.empty() && std::all_of(found.begin(), found.end(), [](char c) {
        return c > 0x20 && c < 0x7F && c != '\\' && c != '/' && c != ':' && c != '"';
    });
    if (usable)
        id = found;
    return usable;
}

} // namespace tavo
