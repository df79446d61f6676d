// GBK text as a type of its own. The station's texts (plates, addresses, phrases, log lines, file
// names, settings values, the daily index) are GBK bytes; the event feed's are UTF-8, the
// window's UTF-16, and this source's literals UTF-8. GbkView and GbkBytes hold GBK bytes only, so
// a UTF-8 std::string or std::string_view cannot reach a GBK reader or writer by accident:
//   - a literal made only of ASCII characters (the same bytes in GBK and UTF-8) is GBK as it
//     stands; any other literal does not compile, and comes in through Utf8ToGbk
//     (common/GbkText.h);
//   - bytes that are GBK already (read from a GBK file, a camera's result, written as escapes)
//     come in through AsGbk, which changes nothing;
//   - the other encodings come from GBK through GbkToUtf8 and GbkToUtf16 (common/GbkText.h);
//   - bytes() gives the bytes themselves for a file or a device, length-counted.
// Both are length-counted and may hold 0x00 bytes. GbkView costs what a std::string_view costs,
// GbkBytes what a std::string costs.
#pragma once

#include <compare>
#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

namespace tavo {

class GbkBytes;

namespace detail {
// Not constexpr: a literal with a byte of 0x80 or above (or a char array without its closing zero)
// that reaches this does not compile.
void TextLiteralIsNotAsciiConvertItWithUtf8ToGbk();
} // namespace detail

// A view of GBK bytes, like std::string_view.
class GbkView {
public:
    using size_type = std::size_t;
    using const_iterator = std::string_view::const_iterator;
    static constexpr size_type npos = std::string_view::npos;

    constexpr GbkView() noexcept = default;

    // An ASCII literal, checked while compiling: every byte below 0x80, and the closing zero
    // (which is not part of the text) in its place.
    template <std::size_t N> consteval GbkView(const char (&literal)[N]) : bytes_(literal, N - 1) {
        for (std::size_t i = 0; i + 1 < N; ++i)
            if (static_cast<unsigned char>(literal[i]) >= 0x80)
                detail::TextLiteralIsNotAsciiConvertItWithUtf8ToGbk();
        if (literal[N - 1] != '\0')
            detail::TextLiteralIsNotAsciiConvertItWithUtf8ToGbk();
    }

    // Implicit, as a std::string_view of a std::string is.
    GbkView(const GbkBytes& text) noexcept;

    // The bytes, for a file, a device or a byte-wise look.
    constexpr std::string_view bytes() const noexcept { return bytes_; }

    constexpr size_type size() const noexcept { return bytes_.size(); }
    constexpr size_type length() const noexcept { return bytes_.size(); }
    constexpr bool empty() const noexcept { return bytes_.empty(); }
    constexpr const char* data() const noexcept { return bytes_.data(); }
    constexpr char operator[](size_type at) const { return bytes_[at]; }
    constexpr char front() const { return bytes_.front(); }
    constexpr char back() const { return bytes_.back(); }
    constexpr const_iterator begin() const noexcept { return bytes_.begin(); }
    constexpr const_iterator end() const noexcept { return bytes_.end(); }

    constexpr GbkView substr(size_type at, size_type count = npos) const {
        return GbkView(bytes_.substr(at, count));
    }
    constexpr void remove_prefix(size_type count) { bytes_.remove_prefix(count); }
    constexpr void remove_suffix(size_type count) { bytes_.remove_suffix(count); }

    constexpr size_type find(char c, size_type at = 0) const noexcept { return bytes_.find(c, at); }
    constexpr size_type find(GbkView text, size_type at = 0) const noexcept {
        return bytes_.find(text.bytes_, at);
    }
    constexpr size_type rfind(char c, size_type at = npos) const noexcept {
        return bytes_.rfind(c, at);
    }
    constexpr size_type rfind(GbkView text, size_type at = npos) const noexcept {
        return bytes_.rfind(text.bytes_, at);
    }
    constexpr size_type find_first_of(GbkView bytes, size_type at = 0) const noexcept {
        return bytes_.find_first_of(bytes.bytes_, at);
    }
    constexpr size_type find_last_of(GbkView bytes, size_type at = npos) const noexcept {
        return bytes_.find_last_of(bytes.bytes_, at);
    }
    constexpr bool starts_with(GbkView text) const noexcept {
        return bytes_.starts_with(text.bytes_);
    }
    constexpr bool starts_with(char c) const noexcept { return bytes_.starts_with(c); }
    constexpr bool ends_with(GbkView text) const noexcept { return bytes_.ends_with(text.bytes_); }
    constexpr bool ends_with(char c) const noexcept { return bytes_.ends_with(c); }

private:
    friend constexpr GbkView AsGbk(std::string_view bytes) noexcept;
    constexpr explicit GbkView(std::string_view bytes) noexcept : bytes_(bytes) {}

    std::string_view bytes_;
};

// Compared byte by byte; a GbkBytes compares through its view.
constexpr bool operator==(GbkView a, GbkView b) noexcept {
    return a.bytes() == b.bytes();
}
constexpr std::strong_ordering operator<=>(GbkView a, GbkView b) noexcept {
    return a.bytes() <=> b.bytes();
}

// Bytes that are GBK already, taken as they are: what a GBK file, a camera's result or the
// Windows side hands over, and GBK written in this source as escapes.
constexpr GbkView AsGbk(std::string_view bytes) noexcept {
    return GbkView(bytes);
}

// GBK bytes that own their storage, like std::string.
class GbkBytes {
public:
    using size_type = std::size_t;
    using iterator = std::string::iterator;
    using const_iterator = std::string::const_iterator;
    static constexpr size_type npos = std::string::npos;

    GbkBytes() = default;
    GbkBytes(GbkView text) : bytes_(text.bytes()) {} // implicit: a copy of GBK is GBK
    GbkBytes(size_type count, char byte) : bytes_(count, byte) {}
    GbkBytes& operator=(GbkView text) {
        bytes_.assign(text.bytes());
        return *this;
    }

    // The bytes, for a file, a device or a byte-wise look.
    const std::string& bytes() const& noexcept { return bytes_; }
    std::string&& bytes() && noexcept { return std::move(bytes_); }
    // The bytes for a writer that fills them with GBK (a file reader, a converter).
    std::string& bytesToFill() noexcept { return bytes_; }

    size_type size() const noexcept { return bytes_.size(); }
    size_type length() const noexcept { return bytes_.size(); }
    bool empty() const noexcept { return bytes_.empty(); }
    const char* data() const noexcept { return bytes_.data(); }
    char* data() noexcept { return bytes_.data(); }
    const char* c_str() const noexcept { return bytes_.c_str(); }
    char operator[](size_type at) const { return bytes_[at]; }
    char& operator[](size_type at) { return bytes_[at]; }
    char front() const { return bytes_.front(); }
    char back() const { return bytes_.back(); }
    const_iterator begin() const noexcept { return bytes_.begin(); }
    const_iterator end() const noexcept { return bytes_.end(); }
    iterator begin() noexcept { return bytes_.begin(); }
    iterator end() noexcept { return bytes_.end(); }

    void clear() noexcept { bytes_.clear(); }
    void reserve(size_type count) { bytes_.reserve(count); }
    void resize(size_type count, char byte = '\0') { bytes_.resize(count, byte); }
    void push_back(char byte) { bytes_.push_back(byte); }
    void pop_back() { bytes_.pop_back(); }
    GbkBytes& erase(size_type at, size_type count = npos) {
        bytes_.erase(at, count);
        return *this;
    }
    GbkBytes& insert(size_type at, GbkView text) {
        bytes_.insert(at, text.bytes());
        return *this;
    }
    GbkBytes& append(GbkView text) {
        bytes_.append(text.bytes());
        return *this;
    }
    GbkBytes& append(size_type count, char byte) {
        bytes_.append(count, byte);
        return *this;
    }
    GbkBytes& operator+=(GbkView text) { return append(text); }
    GbkBytes& operator+=(char byte) {
        bytes_ += byte;
        return *this;
    }

    GbkBytes substr(size_type at, size_type count = npos) const {
        return AsGbk(std::string_view(bytes_).substr(at, count));
    }
    size_type find(char c, size_type at = 0) const noexcept { return bytes_.find(c, at); }
    size_type find(GbkView text, size_type at = 0) const noexcept {
        return bytes_.find(text.bytes(), at);
    }
    size_type rfind(char c, size_type at = npos) const noexcept { return bytes_.rfind(c, at); }
    size_type rfind(GbkView text, size_type at = npos) const noexcept {
        return bytes_.rfind(text.bytes(), at);
    }
    size_type find_first_of(GbkView bytes, size_type at = 0) const noexcept {
        return bytes_.find_first_of(bytes.bytes(), at);
    }
    size_type find_last_of(GbkView bytes, size_type at = npos) const noexcept {
        return bytes_.find_last_of(bytes.bytes(), at);
    }
    bool starts_with(GbkView text) const noexcept { return bytes_.starts_with(text.bytes()); }
    bool starts_with(char c) const noexcept { return bytes_.starts_with(c); }
    bool ends_with(GbkView text) const noexcept { return bytes_.ends_with(text.bytes()); }
    bool ends_with(char c) const noexcept { return bytes_.ends_with(c); }

private:
    std::string bytes_;
};

inline GbkView::GbkView(const GbkBytes& text) noexcept : bytes_(text.bytes()) {}

// Bytes that are GBK already, copied (see AsGbk above).
inline GbkBytes AsGbkBytes(std::string bytes) {
    GbkBytes text;
    text.bytesToFill() = std::move(bytes);
    return text;
}

inline GbkBytes operator+(GbkView a, GbkView b) {
    GbkBytes joined;
    joined.reserve(a.size() + b.size());
    joined.append(a).append(b);
    return joined;
}
inline GbkBytes operator+(GbkBytes&& a, GbkView b) {
    a.append(b);
    return std::move(a);
}
inline GbkBytes operator+(GbkView a, char b) {
    GbkBytes joined(a);
    joined += b;
    return joined;
}
inline GbkBytes operator+(GbkBytes&& a, char b) {
    a += b;
    return std::move(a);
}

// Removes leading and trailing bytes whose value is 32 or below (blanks and control bytes).
// A GBK double-byte character never starts or ends with such a byte, so none is split.
GbkBytes TrimText(GbkView text);

// A whole number in decimal digits: ASCII, and so GBK as it stands.
GbkBytes DecimalText(long long value);

// The bytes as they are (no conversion).
std::ostream& operator<<(std::ostream& out, GbkView text);

// For test reports: the text quoted, every byte outside printable ASCII as \xNN.
void PrintTo(GbkView text, std::ostream* out);
void PrintTo(const GbkBytes& text, std::ostream* out);

} // namespace tavo
