#pragma once
// The journal of a rollout: where each module of one sheet stands with one image, rewritten as each state
// changes, so that an interrupted rollout can be resumed without flashing a module twice. A JSON file:
//
//   {"journal": "zykcfg rollout", "version": 1, "sheet": "/abs/sheet.csv",
//    "image": "/abs/fw.bin", "image_sha256": "<hex>",
//    "modules": {"02A00A01000A": {"ip": "10.1.0.10", "local_ip": "10.1.0.1", "status": "confirmed",
//                                 "version_before": "V1.0.3", "version": "V2.0.0", "message": "...",
//                                 "time": "2026-12-13T07:30:00Z"}, ...}}
//
// status is one of queued, triggered, transferring, transferred, confirmed, failed, not-started and
// already-current. A journal belongs to one sheet (by its absolute path) and one image (by its content):
// opening it for another pair is refused.
#include "uFwRollout.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

class TFwRolloutJournal {
public:
    // What the journal says of a module.
    struct TrRecord {
        QString sStatus;
        QString sOldVer;
        QString sNewVer;
        QString sMessage;
    };

    explicit TFwRolloutJournal(const QString& AsFileName);
    QString FileName() const { return FsFileName; }

    // Reads the journal when its file exists (then bResumed()), for this sheet and image; false with a
    // message when it cannot be read, is no journal, or belongs to another sheet or image.
    bool Open(const QString& AsSheet, const QString& AsImage, QString& AsError);
    bool bResumed() const { return FbResumed; }
    // The module's record; an empty status when the journal has none.
    TrRecord Record(const QString& AsMac) const;

    // Notes where an entry of a rollout stands now (written by the next Save).
    void Note(const TrRolloutEntry& AEntry);
    // Writes the whole journal at once (the old file stays whole until the new one is complete); false with
    // a message.
    bool Save(QString& AsError);

    // The journal's word for where an entry stands.
    static QString StatusWord(const TrRolloutEntry& AEntry);
    // The journal's usual name in AsDir: FwRollout-<sheet>-<image>-<key>.json, the key made of the sheet's
    // absolute path and the image's content, so that no two rollouts share it by chance.
    static QString DefaultFileName(const QString& AsDir, const QString& AsSheet, const QString& AsImage);
    // The SHA-256 of a file in hex; empty when it cannot be read.
    static QString FileSha256(const QString& AsFileName);

private:
    QString FsFileName;
    QJsonObject FRoot;
    bool FbResumed = false;
};
