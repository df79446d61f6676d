// The shared parts of reading a vehicle list's CSV: encoding, records, one line's vehicle.
#include "vehicles/VehicleListCsv.h"

#include <algorithm>

#include "common/GbkText.h"

namespace tavo {

// The column names in UTF-8, in the list's column order.
const std::array<std::string_view, kVehicleColumnCount> kVehicleColumnNamesUtf8 = {
    "车牌", "类别", "姓名", "电话", "单位", "起始日期", "截止日期", "备注"};

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

struct CategoryText {
    std::string_view Utf8;
    VehicleCategory Category;
};
// CategoryName builds its names from these entries by position and indexes them by the enum's
// value. The first entry is also the one taken when the file has no category column.
constexpr CategoryText kCategories[] = {
    {"月租车", VehicleCategory::Monthly},
    {"免费车", VehicleCategory::Free},
    {"储值车", VehicleCategory::Stored},
    {"黑名单", VehicleCategory::Blacklist},
};

// A line with no byte from 0x80 up reads the same in GBK and UTF-8.
bool HasHighBytes(std::string_view bytes) {
    return std::any_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Only the byte ranges are checked, not whether a lead and trail pair names an assigned character.
// Trail bytes exclude 0x7F.
bool IsGbkLead(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}

bool IsGbkTrail(unsigned char c) {
    return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFE);
}

// The lines of a text, each with its line end (LF) when it has one.
template <typename Each> void ForEachLine(std::string_view text, Each each) {
    // Each piece keeps its LF, and a CR before it stays in it. A last line without LF is still
    // given, and an empty text gives no lines.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::size_t size = end == std::string_view::npos ? text.size() : end + 1;
        each(text.substr(0, size));
        text.remove_prefix(size);
    }
}

// GBK text with every byte that starts no valid character made '?'.
void AppendMendedGbk(GbkBytes& out, std::string_view line) {
    // A lead byte with a valid trail is copied as a pair. Any other high byte becomes one '?', and
    // the next byte is looked at afresh. For "\x81\x7F", 0x81 becomes '?' and 0x7F is copied as a
    // low byte.
    for (std::size_t at = 0; at < line.size(); ++at) {
        const unsigned char c = static_cast<unsigned char>(line[at]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (IsGbkLead(c) && at + 1 < line.size() &&
                   IsGbkTrail(static_cast<unsigned char>(line[at + 1]))) {
            out += static_cast<char>(c);
            out += line[++at];
        } else {
            out += '?';
        }
    }
}

} // namespace

// A lead byte at the very end, with no trail after it, makes the text invalid.
bool IsValidGbk(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        const unsigned char c = static_cast<unsigned char>(bytes[at]);
        if (c < 0x80)
            continue;
        if (!IsGbkLead(c) || at + 1 >= bytes.size() ||
            !IsGbkTrail(static_cast<unsigned char>(bytes[at + 1])))
            return false;
        ++at;
    }
    return true;
}

namespace {

// The length of the well-formed UTF-8 character at `at`, or 0 when none starts there.
std::size_t Utf8CharacterLength(std::string_view bytes, std::size_t at) {
    // Lead bytes C0, C1 and F5 to FF are refused outright, as are continuation bytes 80 to BF used
    // as leads.
    const unsigned char lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x80)
        return 1;
    std::size_t extra = 0;
    char32_t point = 0;
    char32_t lowest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1, point = lead & 0x1F, lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2, point = lead & 0x0F, lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3, point = lead & 0x07, lowest = 0x10000;
    } else {
        return 0;
    }
    // Needs `extra` bytes after the lead. For a three-byte lead with two bytes left, size minus at
    // is 2, which is not more than 2, so it gives 0.
    if (bytes.size() - at <= extra)
        return 0;
    for (std::size_t i = 1; i <= extra; ++i) {
        const unsigned char next = static_cast<unsigned char>(bytes[at + i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        point = (point << 6) | (next & 0x3F);
    }
    // Refuses overlong forms, points past U+10FFFF and surrogates. E0 80 80 decodes to 0, below
    // 0x800, so it gives 0.
    if (point < lowest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return 0;
    return extra + 1;
}

// UTF-8 text with every byte that starts no valid character made '?'.
std::string MendedUtf8(std::string_view line) {
    std::string mended;
    mended.reserve(line.size());
    // A bad byte becomes one '?' and the scan restarts at the very next byte, so a broken
    // three-byte character gives up to three '?'.
    for (std::size_t at = 0; at < line.size();) {
        const std::size_t length = Utf8CharacterLength(line, at);
        if (length == 0) {
            mended += '?';
            ++at;
        } else {
            mended.append(line.substr(at, length));
            at += length;
        }
    }
    return mended;
}

} // namespace

bool IsValidUtf8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = Utf8CharacterLength(bytes, at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

namespace {

// An empty field counts as blank.
bool IsBlank(const std::string& field) {
    return std::all_of(field.begin(), field.end(),
                       [](char c) { return static_cast<unsigned char>(c) <= 0x20; });
}

// A field's bytes without the blanks around them.
std::string_view TrimmedBytes(std::string_view field) {
    while (!field.empty() && static_cast<unsigned char>(field.front()) <= 0x20)
        field.remove_prefix(1);
    while (!field.empty() && static_cast<unsigned char>(field.back()) <= 0x20)
        field.remove_suffix(1);
    return field;
}

// A field (GBK), trimmed.
GbkBytes FieldText(const std::string& field) {
    return TrimText(AsGbk(field));
}

// Up to `most` digits at `at`; their value, and `at` moved past them.
bool ReadDigits(GbkView text, std::size_t& at, std::size_t least, std::size_t most,
                std::int32_t& value) {
    // Stops at the first non-digit or after `most` digits, and succeeds only with at least `least`
    // digits. At most four digits are read, so `value` cannot overflow.
    std::size_t count = 0;
    value = 0;
    while (at < text.size() && count < most && text[at] >= '0' && text[at] <= '9') {
        value = value * 10 + (text[at] - '0');
        ++at;
        ++count;
    }
    return count >= least;
}

// yyyy-mm-dd or yyyy/m/d (one or two digits for month and day, either separator, the same
// twice).
bool ParseListDate(GbkView text, CalendarDate& date) {
    // A five-digit year fails, since the fifth digit stands where the separator must be. Mixing
    // '-' and '/' fails, and so does any text after the day, since `at` must reach the end.
    std::size_t at = 0;
    if (!ReadDigits(text, at, 4, 4, date.Year) || at >= text.size())
        return false;
    const char separator = text[at++];
    if (separator != '-' && separator != '/')
        return false;
    if (!ReadDigits(text, at, 1, 2, date.Month) || at >= text.size() || text[at++] != separator)
        return false;
    if (!ReadDigits(text, at, 1, 2, date.Day) || at != text.size())
        return false;
    // Only the shape is checked above; whether the month and day exist is left to IsValidDate.
    return IsValidDate(date);
}

// A reason's text, converted once: a body of millions of bad lines converts none per line.
const GbkBytes& Reason(std::string_view utf8) {
    static const std::array<std::string_view, 8> kTexts = {"字段太长",
                                                           "多于八列",
                                                           "车牌为空",
                                                           "类别无效：",
                                                           "起始日期无效：",
                                                           "截止日期无效：",
                                                           "起始日期晚于截止日期",
                                                           ""};
    // Converted on the first call only; the static is set up once even with concurrent callers.
    static const std::array<GbkBytes, 8> converted = [] {
        std::array<GbkBytes, 8> texts;
        for (std::size_t i = 0; i < kTexts.size(); ++i)
            texts[i] = Utf8ToGbk(kTexts[i]);
        return texts;
    }();
    const auto found = std::find(kTexts.begin(), kTexts.end(), utf8);
    // Every caller names one of the texts above; another would read as no reason.
    const auto at = static_cast<std::size_t>(found - kTexts.begin());
    // An unknown text leaves `found` at the end, giving index 8, which is clamped to 7, the empty
    // entry.
    return converted[std::min(at, kTexts.size() - 1)];
}

} // namespace

GbkView CategoryName(VehicleCategory category) {
    // Entry i is the name of kCategories[i], returned for the enum value i, so the table's order
    // and the enum's values go together.
    static const std::array<GbkBytes, 4> names = {
        Utf8ToGbk(kCategories[0].Utf8), Utf8ToGbk(kCategories[1].Utf8),
        Utf8ToGbk(kCategories[2].Utf8), Utf8ToGbk(kCategories[3].Utf8)};
    return names[static_cast<std::size_t>(category)];
}

TextEncoding DetectTextEncoding(std::string_view bytes) {
    // A byte-order mark decides alone, before any line is looked at.
    if (bytes.starts_with(kUtf8Mark))
        return TextEncoding::Utf8Mark;
    std::size_t high = 0;
    std::size_t utf8 = 0;
    ForEachLine(bytes, [&](std::string_view line) {
        if (!HasHighBytes(line))
            return;
        ++high;
        if (IsValidUtf8(line))
            ++utf8;
    });
    // Only lines with high bytes vote, and UTF-8 needs strictly more than half. Three of four
    // gives 6 > 4, UTF-8. Two of four gives 4 > 4 false, GBK. A file with no high bytes is GBK.
    return utf8 * 2 > high ? TextEncoding::Utf8 : TextEncoding::Gbk;
}

GbkBytes DecodeListText(std::string_view bytes, TextEncoding encoding) {
    // The mark is removed so that it cannot end up in the first header field. Both Utf8 and
    // Utf8Mark decode as UTF-8.
    bytes = WithoutUtf8Mark(bytes);
    const bool utf8 = encoding != TextEncoding::Gbk;
    GbkBytes out;
    out.reserve(bytes.size());
    ForEachLine(bytes, [&](std::string_view line) {
        // Lines with no high byte are copied as they are.
        if (!HasHighBytes(line)) {
            out += AsGbk(line);
            return;
        }
        // A line valid in both encodings follows the body: it is converted in a UTF-8 body and
        // kept as it is in a GBK one.
        const bool validUtf8 = IsValidUtf8(line);
        const bool validGbk = IsValidGbk(line);
        // A UTF-8 line keeps the characters GBK lacks (as their four-byte codes): a list that
        // holds them is written back as UTF-8 (VehicleListFileText).
        if (validUtf8 && (utf8 || !validGbk))
            out += Utf8ToGbkKeepingAll(line);
        else if (validGbk)
            out += AsGbk(line);
        else if (utf8)
            out += Utf8ToGbkKeepingAll(MendedUtf8(line)); // valid in neither: the body's encoding
        else
            AppendMendedGbk(out, line);
    });
    return out;
}

std::string_view WithoutUtf8Mark(std::string_view bytes) {
    if (bytes.starts_with(kUtf8Mark))
        bytes.remove_prefix(kUtf8Mark.size());
    return bytes;
}

CsvReader::Outcome CsvReader::Next(std::vector<std::string>& fields, std::int32_t& line) {
    const CsvRecordReader::Outcome outcome = records_.Next(fields);
    if (outcome == CsvRecordReader::Outcome::End)
        return Outcome::End;
    line = records_.Line();
    return outcome == CsvRecordReader::Outcome::OpenQuote ? Outcome::OpenQuote : Outcome::Record;
}

bool ListCsvOpening::Open(std::string_view bytes, std::vector<std::string>& header,
                          GbkBytes& failure) {
    // Checked before detection and decoding, so an oversized body is never copied.
    if (bytes.size() > kMostVehicleListBytes) {
        failure = Utf8ToGbk("文件太大");
        return false;
    }
    encoding_ = DetectTextEncoding(bytes);
    text_ = DecodeListText(bytes, encoding_);
    // reader_ reads text_, the decoded text held by this object. Each Open builds the reader
    // afresh.
    reader_.emplace(text_.bytes());
    std::int32_t line = 0;
    const CsvReader::Outcome outcome = reader_->Next(header, line);
    // `failure` is set only when there is no header record. A header that is a whole record
    // returns true.
    if (outcome == CsvReader::Outcome::End)
        failure = Utf8ToGbk("文件为空");
    else if (outcome == CsvReader::Outcome::OpenQuote)
        failure = Utf8ToGbk("第 1 行的引号未闭合");
    return outcome == CsvReader::Outcome::Record;
}

// A record of no fields, or of blank ones only, counts as empty.
bool AllFieldsEmpty(const std::vector<std::string>& fields) {
    return std::all_of(fields.begin(), fields.end(), IsBlank);
}

GbkBytes ListDateText(const std::optional<CalendarDate>& date) {
    if (!date)
        return {};
    // Built digit by digit, each part zero-padded: a month of 3 gives 03 and a year of 987 gives
    // 0987. Only the year's last four digits are written.
    char text[11];
    const int parts[] = {date->Year / 1000 % 10, date->Year / 100 % 10, date->Year / 10 % 10,
                         date->Year % 10,        date->Month / 10,      date->Month % 10,
                         date->Day / 10,         date->Day % 10};
    const char* pattern = "dddd-dd-dd";
    // `part` advances only at the 'd' positions, so the eight digits fill the eight of them in
    // order.
    for (std::size_t i = 0, part = 0; i < 10; ++i)
        text[i] = pattern[i] == 'd' ? static_cast<char>('0' + parts[part++]) : '-';
    return AsGbk(std::string_view(text, 10));
}

bool VehicleOfFields(const std::vector<std::string>& fields,
                     const std::array<bool, kVehicleColumnCount>& present, Vehicle& vehicle,
                     GbkBytes& reason) {
    // Every field is checked first: any field over kMostFieldBytes, or a non-blank field past the
    // eighth, refuses the line before any column is read.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].size() > kMostFieldBytes) {
            reason = Reason("字段太长");
            return false;
        }
        if (i >= kVehicleColumnCount && !IsBlank(fields[i])) {
            reason = Reason("多于八列");
            return false;
        }
    }
    // Fields are indexed by the list's column; a column past the record's last field reads as
    // empty.
    auto field = [&](VehicleColumn column) {
        return column < fields.size() ? FieldText(fields[column]) : GbkBytes();
    };
    vehicle.Plate = field(kPlateColumn);
    if (vehicle.Plate.empty()) {
        reason = Reason("车牌为空");
        return false;
    }
    // Compared as trimmed raw bytes against the GBK names, since the text was decoded to GBK. A
    // category column that is present but blank matches none and is invalid.
    const std::string_view rawCategory =
        kCategoryColumn < fields.size() ? TrimmedBytes(fields[kCategoryColumn]) : "";
    const auto known =
        !present[kCategoryColumn]
            ? std::begin(kCategories)
            : std::find_if(std::begin(kCategories), std::end(kCategories),
                           [&](const CategoryText& c) {
                               return CategoryName(c.Category).bytes() == rawCategory;
                           });
    if (known == std::end(kCategories)) {
        reason = Reason("类别无效：") + field(kCategoryColumn);
        return false;
    }
    // With no category column the vehicle's Category is left as it was.
    if (present[kCategoryColumn])
        vehicle.Category = known->Category;
    const struct {
        VehicleColumn Where;
        GbkBytes* Text;
    } texts[] = {{kNameColumn, &vehicle.Name},
                 {kPhoneColumn, &vehicle.Phone},
                 {kUnitColumn, &vehicle.Unit},
                 {kNoteColumn, &vehicle.Note}};
    // Columns the file lacks leave the vehicle's fields as they were.
    for (const auto& text : texts)
        if (present[text.Where])
            *text.Text = field(text.Where);
    const struct {
        VehicleColumn Where;
        std::optional<CalendarDate>* Date;
        std::string_view Name;
    } dates[] = {{kFromColumn, &vehicle.ValidFrom, "起始日期无效："},
                 {kToColumn, &vehicle.ValidTo, "截止日期无效："}};
    for (const auto& date : dates) {
        if (!present[date.Where])
            continue;
        const GbkBytes text = field(date.Where);
        // A date column that is present but empty clears the date: always, or no end.
        date.Date->reset();
        if (text.empty())
            continue;
        CalendarDate parsed;
        if (!ParseListDate(text, parsed)) {
            // The reason carries the text that failed to parse.
            reason = Reason(date.Name) + text;
            return false;
        }
        *date.Date = parsed;
    }
    // Equal dates pass, a single day. The check also covers a date the vehicle already held for a
    // column the file lacks.
    if (vehicle.ValidFrom && vehicle.ValidTo && *vehicle.ValidFrom > *vehicle.ValidTo) {
        reason = Reason("起始日期晚于截止日期");
        return false;
    }
    return true;
}

} // namespace tavo
