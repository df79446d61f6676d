// The camera's voice phrases: the table of 146 numbered GBK phrases, and the conversion of a text
// (a plate) into the phrase number list that the camera's voice broadcast takes. The vendor
// library's functions themselves, the broadcast among them, are declared in camera/ice_ipcsdk.h.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "common/Bytes.h"

namespace tavo {

constexpr int kPhraseCount = 146;

// Phrase n is the GBK text that the camera speaks for the number n.
extern const std::array<GbkView, kPhraseCount> PhraseTable;

// The decimal number of the first phrase that equals the whole text with Latin letters compared
// case-insensitively; " " (one blank) when no phrase matches.
GbkBytes LookupPhrase(GbkView text);

// The phrase number list of a text: one element per piece (a byte of 0xA0 or above starts a
// two-byte piece, every other byte is a piece of its own, a lone last byte is a piece), each the
// LookupPhrase of the piece, joined by "," without blanks. Empty text gives the empty list.
GbkBytes ConvertTextToPhrases(GbkView text);

// The same list written into an area of `capacity` bytes (no NUL added), for the recognition
// callback: it allocates nothing. Its size, or nothing when it does not fit (the area's bytes are
// then undefined). A piece is matched by its bytes: a single byte below 0x80 with Latin letters
// compared case-insensitively, a two-byte piece by the phrase's own GBK bytes, which is how the
// texts compare as Unicode (a character has one GBK form; a lone byte of 0x80 or above, or a
// malformed pair, matches no phrase).
std::optional<std::size_t> WriteTextPhrases(GbkView text, char* area, std::size_t capacity);

} // namespace tavo
