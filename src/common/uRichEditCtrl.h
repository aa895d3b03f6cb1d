/*
 * Declares the log controller TRichEditCtrl, its line, head and hex/ascii type enums, and
 * TsetHeadType, a bit set that chooses which head fields an entry carries. The controller writes
 * to an ILineView that it only points to, through AddLine and its typed wrappers. The head filter,
 * font sizes and scroll flag are plain fields read by each new entry, while the name is guarded by
 * the same mutex as writing.
 */
#pragma once
// The log controller: writes colour-coded entries (an optional head line and a message line) into a line view.
#include "uLineView.h"

#include <QMutex>
#include <QString>

// ltTx through ltRxOther are traffic lines, hidden while the stream is off; the rest are notices.
enum TeLineType { ltTx = 0, ltRxOk, ltRxErr, ltRxOther, ltHint, ltWarn, ltOk, ltCustom };
// Each value is a bit position in TsetHeadType. htNull, when present, suppresses the whole head
// rather than adding a field.
enum TeHeadType { htNull = 0, htLineType, htHexAscType, htWhois, htDate, htTime };
enum THexAscType { haHex = 0, haAsc, haUnknow };

// A set of TeHeadType, bit n for value n.
class TsetHeadType {
public:
    constexpr TsetHeadType() = default;
    // Sets bit t for each listed type. For example, {htLineType, htWhois, htTime} sets bits 1, 3
    // and 5, so FBits is 42. A type listed twice is harmless.
    constexpr TsetHeadType(std::initializer_list<TeHeadType> types)
    {
        for (TeHeadType t : types)
            FBits |= 1u << t;
    }
    constexpr bool Contains(TeHeadType t) const { return FBits & (1u << t); }
    constexpr bool IsEmpty() const { return FBits == 0; }
    friend constexpr bool operator==(TsetHeadType, TsetHeadType) = default;

private:
    unsigned FBits = 0;
};

// The head filter of network-side logs.
inline constexpr TsetHeadType gNetHeadFilter{htLineType, htHexAscType, htWhois, htTime};

bool IsTrafficLineType(TeLineType aLineType);
QString LineTypeTag(TeLineType aLineType);
QString HexAscTag(THexAscType aHat);

class TRichEditCtrl {
public:
    // Cleared before the next entry once the view holds more lines than this.
    static constexpr qint64 ciMaxLines = 16777215;

    // AOwner is stored as given and may be null, in which case AddLine writes nothing; the
    // controller never deletes it.
    TRichEditCtrl(ILineView* AOwner, const QString& aWhois);
    // Not copyable, because it holds a mutex.
    TRichEditCtrl(const TRichEditCtrl&) = delete;
    TRichEditCtrl& operator=(const TRichEditCtrl&) = delete;

    // Public so a caller can log any line type, such as ltCustom or ltRxOther, with its own name
    // and tag.
    void AddLine(const QString& asMsg, TeLineType aLineType, const QString& asWhois, THexAscType aHat, const QString& asMd);

    void AddTx(const QString& sStr, THexAscType aHat = haUnknow, const QString& asMd = {});
    void AddRxOk(const QString& sStr, THexAscType aHat = haUnknow, const QString& asMd = {});
    void AddRxErr(const QString& sStr, THexAscType aHat = haUnknow, const QString& asMd = {});

    void AddWarn(const QString& sStr, const QString& aTmpWhois = {}, const QString& asMd = {});
    void AddHint(const QString& sStr, const QString& aTmpWhois = {}, const QString& asMd = {});
    void AddOk(const QString& sStr, const QString& aTmpWhois = {}, const QString& asMd = {});

    ILineView* Edt() const { return FEdt; }
    bool bIsScrollCaret() const { return FbIsScrollCaret; }
    TsetHeadType HeadFilter() const { return FHeadFilter; }
    void setHeadFilter(TsetHeadType v) { FHeadFilter = v; }
    int HeadFontSize() const { return FHeadFontSize; }
    void setHeadFontSize(int v) { FHeadFontSize = v; }
    int MsgFontSize() const { return FMsgFontSize; }
    void setMsgFontSize(int v) { FMsgFontSize = v; }
    QString Whois() const;
    void setWhois(const QString& v);
    THexAscType DataHexAscType() const { return FDataHexAscType; }
    void setDataHexAscType(THexAscType v) { FDataHexAscType = v; }

private:
    void AddNotice(const QString& sStr, TeLineType aLineType, const QString& aTmpWhois, const QString& asMd);
    QString BuildHead(TeLineType aLineType, const QString& asWhois, THexAscType aHat) const;

    ILineView* FEdt;
    // Mutable so that the const Whois() can lock it.
    mutable QMutex FLock;
    bool FbIsScrollCaret = true;
    // The default filter omits the hex/ascii tag and the date; gNetHeadFilter adds the tag.
    TsetHeadType FHeadFilter{htLineType, htWhois, htTime};
    // Head lines use a small font and messages a large one.
    int FHeadFontSize = 8;
    int FMsgFontSize = 24;
    QString FWhois;
    THexAscType FDataHexAscType = haHex;
};
