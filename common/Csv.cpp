// The CSV field writer and record reader.
#include "common/Csv.h"

#include <algorithm>
#include <utility>

namespace tavo {

GbkBytes CsvField(GbkView text) {
    // A field without a quote, comma, CR or LF stays as it is; a"b becomes "a""b", with each quote
    // doubled and the whole wrapped in quotes.
    if (text.find_first_of("\",\r\n") == GbkView::npos)
        return GbkBytes(text);
    GbkBytes quoted = GbkView("\"");
    for (const char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

CsvRecordReader::CsvRecordReader(std::string_view text, CsvLimits limits)
    : limits_(limits), piece_(text), ended_(text.empty()) {}

CsvRecordReader::CsvRecordReader(NextPiece next, CsvLimits limits)
    : next_(std::move(next)), limits_(limits) {}

CsvRecordReader::Outcome CsvRecordReader::Next(std::vector<std::string>& fields) {
    count_ = 0;
    fieldLength_ = 0;
    // End comes only when no byte at all is left, so a file whose last line ends in LF gives
    // Record for that line, then End.
    if (!More()) {
        fields.clear();
        return Outcome::End;
    }
    recordLine_ = line_;
    bool quoted = false;
    bool fieldStart = true;
    while (More()) {
        // Inside quotes "" adds one quote and a lone quote closes the field; bytes after the
        // closing quote are added as plain bytes, so "x"a reads as xa.
        const char c = piece_[at_++];
        if (quoted) {
            if (c != '"') {
                if (c == '\n')
                    ++line_;
                Add(fields, c);
            } else if (Peek() == '"') {
                Add(fields, '"');
                ++at_;
            } else {
                quoted = false;
            }
            continue;
        }
        // A quote opens a field only at its start; in a"b the quote is kept as a byte.
        if (c == '"' && fieldStart) {
            quoted = true;
            fieldStart = false;
        } else if (c == ',') {
            EndField(fields);
            fieldStart = true;
        } else if (c == '\n' || (c == '\r' && Peek() == '\n')) {
            if (c == '\r')
                ++at_;
            ++line_;
            EndField(fields);
            KeepFields(fields);
            return Outcome::Record;
        } else {
            Add(fields, c);
            fieldStart = false;
        }
    }
    // The open field was never ended, so count_ holds only the fields before it, and that is what
    // KeepFields keeps.
    if (quoted) {
        KeepFields(fields);
        return Outcome::OpenQuote;
    }
    EndField(fields);
    KeepFields(fields);
    return Outcome::LastRecord;
}

bool CsvRecordReader::More() {
    if (at_ < piece_.size())
        return true;
    // A reader made from one text has no next_, so the end of that text is the end of the bytes.
    if (ended_ || !next_) {
        ended_ = true;
        return false;
    }
    piece_ = next_();
    at_ = 0;
    ended_ = piece_.empty();
    return !ended_;
}

// The next byte without taking it; 0 at the end.
char CsvRecordReader::Peek() {
    return More() ? piece_[at_] : '\0';
}

void CsvRecordReader::Add(std::vector<std::string>& fields, char c) {
    // Bytes of fields past MostFields are dropped; bytes past MostFieldBytes are counted in
    // fieldLength_ but not kept.
    if (count_ >= limits_.MostFields)
        return;
    if (fields.size() <= count_)
        fields.resize(count_ + 1);
    std::string& field = fields[count_];
    // Cleared on the field's first byte only, reusing the string's room from an earlier record.
    if (fieldLength_ == 0)
        field.clear();
    if (fieldLength_ < limits_.MostFieldBytes)
        field += c;
    ++fieldLength_;
}

void CsvRecordReader::EndField(std::vector<std::string>& fields) {
    if (count_ < limits_.MostFields) {
        if (fields.size() <= count_)
            fields.resize(count_ + 1);
        // An empty field, as the middle one of "a,,b", never reached Add, so it is cleared here.
        if (fieldLength_ == 0)
            fields[count_].clear();
    }
    // count_ grows past MostFields too, so KeepFields can cut the vector at the lesser of the two.
    ++count_;
    fieldLength_ = 0;
}

// The fields ended in this record, and none left over from a longer one before.
void CsvRecordReader::KeepFields(std::vector<std::string>& fields) const {
    fields.resize(std::min(count_, limits_.MostFields));
}

} // namespace tavo
