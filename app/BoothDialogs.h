// The booth's small dialogs, all of one kind: a few labelled fields (a text, a choice that may also
// be typed, a date and time) with 确定 and 取消, modal, with the dialog keys of any Windows
// dialog; made in memory, without a resource. The windows ask through an AskForm, so that their
// tests answer instead of a guard.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

#include "common/Bytes.h"
#include "common/Clock.h"
#include "station/BoothDesk.h"

namespace tavo {

enum class FieldKind : std::uint8_t {
    Text,   // an edit
    Choice, // a drop-down of Items that also takes a typed text
    Time,   // a date and time
};

struct FormField {
    GbkBytes Label;
    FieldKind Kind = FieldKind::Text;
    std::vector<GbkBytes> Items; // Choice
    GbkBytes Text;               // Text, Choice: shown first, and what the guard gave (trimmed)
    LocalTime Time{};            // Time: likewise (to the minute)
};

// Runs the dialog over `owner`: its caption, a line of `note` above the fields (none when
// empty). True for 确定, with the fields' values taken; false for 取消 (or a loop ended by the
// exit), the fields as they were.
bool RunFormDialog(HWND owner, GbkView caption, GbkView note, std::vector<FormField>& fields);

using AskForm =
    std::function<bool(HWND owner, GbkView caption, GbkView note, std::vector<FormField>& fields)>;

// Asks the operator's name (值班员) and names it at the desk. True when a name was given and
// taken.
bool AskOperatorName(HWND owner, BoothDesk& desk, const AskForm& ask);

// Control ids of the dialog: the note, then field i's control at kFormFieldId + i.
constexpr int kFormNoteId = 7000;
constexpr int kFormFieldId = 7001;

} // namespace tavo
