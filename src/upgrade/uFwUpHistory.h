#pragma once
// What earlier upgrades taught about modules and images, kept in an INI file so that the next attempt can
// refuse a wrong image before any module is triggered: the firmware tag each module announced in its BOOTP
// request ([Tags] MAC=tag in hex), and the size of the last image that went through for each tag
// ([Sizes] tag=bytes).
//
// The rules: an image whose tag differs from the one a module announced is refused for that module (its
// boot loader would refuse it anyway, after the trigger). An image less than half or more than twice the
// size of the last image that went through for its tag is suspect (a whole flash dump where an application
// image is expected, or a cut-off file) and needs the user's say-so.
#include <QByteArray>
#include <QString>

class TIniFile;

class TFwUpHistory {
public:
    static constexpr int ciSizeFactor = 2;

    explicit TFwUpHistory(const QString& AsFileName);
    ~TFwUpHistory();
    TFwUpHistory(const TFwUpHistory&) = delete;
    TFwUpHistory& operator=(const TFwUpHistory&) = delete;

    QString FileName() const;
    // The tag the module announced last time; empty when unknown.
    QByteArray TagOf(const QString& AsMac) const;
    // The size of the last image that went through for the tag; -1 when unknown.
    qint64 SizeFor(const QByteArray& ATag) const;
    void NoteTag(const QString& AsMac, const QByteArray& ATag);
    void NoteSize(const QByteArray& ATag, qint64 AiSize);
    // Writes the file; false with a message.
    bool Save(QString& AsError);

    // Why the image with ATag must not go to the module: empty when nothing is known against it.
    QString TagProblem(const QString& AsMac, const QByteArray& ATag) const;
    // Why an image of AiSize bytes with ATag is suspect: empty when it is not.
    QString SizeProblem(const QByteArray& ATag, qint64 AiSize) const;

    // A tag as text: its 4 characters when printable, else its bytes in hex.
    static QString TagText(const QByteArray& ATag);

private:
    TIniFile* FIni;
};
