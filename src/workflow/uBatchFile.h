#pragma once
// The batch sender's rows and the batch file that keeps them: one line per row, five fields joined by "|"
// (chosen, command, hex form, append CR LF, delay text), lines ending in CR LF. Files are written in UTF-8;
// a file that is not valid UTF-8 is read as GB18030, so files written on a Chinese Windows system load.
#include "uResText.h"

#include <QString>
#include <array>
#include <optional>

inline constexpr int ciBatchRows = 24;

// One command row as the user typed it.
struct TrBatchRow {
    bool bChosen = false;
    QString sCommand;
    bool bHex = false;
    bool bEnter = false;
    QString sDelay;  // milliseconds as typed; empty means 0
    friend bool operator==(const TrBatchRow&, const TrBatchRow&) = default;
};

using TBatchRows = std::array<TrBatchRow, ciBatchRows>;


namespace BatchFile {

// "true"/"false" in any letter case, or a number (0 is false); nothing for any other text.
std::optional<bool> ParseBool(const QString& AsText);

// The file's text: UTF-8 (with or without a byte-order mark), UTF-16 with its byte-order mark, else GB18030.
QString Decode(const QByteArray& AData);

// Loads the rows of a file. A missing or unreadable file: false with the reason, `ARows` untouched.
// Otherwise every row is cleared and line i fills row i (lines past the last row are ignored, a line
// without exactly five fields leaves its row empty); a field that should be a Boolean and is not stops
// the load there: false with the designed message, the rows above it filled.
bool Load(const QString& AsFileName, TBatchRows& ARows, QString* AsError);

// Writes every row anew (atomically: a failed save leaves any old file as it was); false with the reason.
bool Save(const QString& AsFileName, const TBatchRows& ARows, QString* AsError);

}  // namespace BatchFile
