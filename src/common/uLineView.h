#pragma once
// What the log controller needs of a view: an append-only list of lines, each with its own attributes.
#include <QString>
#include <QtGlobal>

struct TLogColor {
    bool bWindowText = true;  // the system's window-text colour; otherwise the RGB below
    quint8 r = 0, g = 0, b = 0;

    static constexpr TLogColor WindowText() { return {}; }
    static constexpr TLogColor Rgb(quint8 red, quint8 green, quint8 blue) { return {false, red, green, blue}; }
    friend bool operator==(const TLogColor&, const TLogColor&) = default;
};

class ILineView {
public:
    virtual ~ILineView() = default;
    virtual qint64 LineCount() const = 0;
    virtual void Clear() = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    virtual void SetAttributes(TLogColor color, int pointSize, bool bold) = 0;
    virtual void AppendLine(const QString& text) = 0;
    // Queued: served after the current event, never blocks the writer.
    virtual void RequestScrollToEnd() = 0;
};
