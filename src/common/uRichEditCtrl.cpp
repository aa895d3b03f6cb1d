/*
 * Turns each log entry into at most two lines of a line view: a head built from the enabled head
 * fields, then the message in a colour and weight chosen by its line type. AddTx, AddRxOk and
 * AddRxErr stamp the controller's own name. AddWarn, AddHint and AddOk go through AddNotice, which
 * uses a passed name when it is non-empty. Every path ends in AddLine, which holds FLock while
 * writing, so entries from different threads do not interleave their head and message lines.
 */
#include "uRichEditCtrl.h"

#include "uPublic.h"

#include <QDateTime>

namespace {
// Colour and weight of a message line.
struct TLineStyle {
    TLogColor Color;
    bool bBold;
};

// Transmitted and received-ok lines get a plain fixed colour, while error, warning and success
// lines are bold. ltRxOther, ltHint, ltCustom and any value outside the enum fall through to bold
// window-text colour.
TLineStyle StyleOf(TeLineType aLineType)
{
    constexpr TLogColor blue = TLogColor::Rgb(0, 0, 255);
    constexpr TLogColor green = TLogColor::Rgb(0, 128, 0);
    constexpr TLogColor red = TLogColor::Rgb(255, 0, 0);
    constexpr TLogColor text = TLogColor::WindowText();
    switch (aLineType) {
    case ltTx: return {blue, false};
    case ltRxOk: return {green, false};
    case ltRxErr: return {red, true};
    case ltWarn: return {red, true};
    case ltOk: return {green, true};
    case ltRxOther:
    case ltHint:
    case ltCustom: break;
    }
    return {text, true};
}
} // namespace

// AddLine skips lines of these four types while gbShowStream is false; notices are not affected by
// that flag.
bool IsTrafficLineType(TeLineType aLineType)
{
    return aLineType == ltTx || aLineType == ltRxOk || aLineType == ltRxErr || aLineType == ltRxOther;
}

// All three received types share one tag, so they differ only in colour. Values outside the enum
// give an empty tag.
QString LineTypeTag(TeLineType aLineType)
{
    switch (aLineType) {
    case ltTx: return QStringLiteral("Tx ->");
    case ltRxOk:
    case ltRxErr:
    case ltRxOther: return QStringLiteral("Rx <-");
    case ltHint: return QStringLiteral("Hint");
    case ltWarn: return QStringLiteral("Warn");
    case ltOk: return QStringLiteral("Success");
    case ltCustom: return QStringLiteral("Custom");
    }
    return {};
}

// haUnknow gives an empty tag, so notices, which always pass haUnknow, add nothing even when
// htHexAscType is enabled.
QString HexAscTag(THexAscType aHat)
{
    switch (aHat) {
    case haHex: return QStringLiteral("[Hex]");
    case haAsc: return QStringLiteral("[Asc]");
    case haUnknow: break;
    }
    return {};
}

TRichEditCtrl::TRichEditCtrl(ILineView* AOwner, const QString& aWhois) : FEdt(AOwner), FWhois(aWhois) {}

QString TRichEditCtrl::Whois() const
{
    QMutexLocker lock(&FLock);
    return FWhois;
}

void TRichEditCtrl::setWhois(const QString& v)
{
    QMutexLocker lock(&FLock);
    FWhois = v;
}

// Each enabled field is appended in this fixed order after a leading ">", whatever order the
// filter was built in. With the default filter, a Tx line whose name is "COM3" gets a head such as
// ">[Tx ->][COM3][12:04:05:120]". A filter holding htNull suppresses the head altogether. A head
// that stayed ">" (no field enabled, or only an empty name or tag) is returned empty, so AddLine
// writes no head line.
QString TRichEditCtrl::BuildHead(TeLineType aLineType, const QString& asWhois, THexAscType aHat) const
{
    if (FHeadFilter.Contains(htNull))
        return {};
    QString head = QStringLiteral(">");
    if (FHeadFilter.Contains(htLineType))
        head += QStringLiteral("[%1]").arg(LineTypeTag(aLineType));
    if (!asWhois.isEmpty() && FHeadFilter.Contains(htWhois))
        head += QStringLiteral("[%1]").arg(asWhois);
    if (FHeadFilter.Contains(htDate))
        head += QDateTime::currentDateTime().toString(QStringLiteral("'['yyyy-MM-dd']'"));
    if (FHeadFilter.Contains(htTime))
        head += QDateTime::currentDateTime().toString(QStringLiteral("'['HH:mm:ss:zzz']'"));
    if (FHeadFilter.Contains(htHexAscType))
        head += HexAscTag(aHat);
    return head.size() > 1 ? head : QString();
}

void TRichEditCtrl::AddLine(const QString& asMsg, TeLineType aLineType, const QString& asWhois, THexAscType aHat, const QString& asMd)
{
    // Filtered before taking the lock, so a dropped traffic line costs no locking.
    if (!gbShowStream && IsTrafficLineType(aLineType))
        return;
    QMutexLocker lock(&FLock);
    if (!FEdt)
        return;
    // BeginUpdate and EndUpdate bracket both lines; the catch keeps an exception from skipping
    // EndUpdate.
    FEdt->BeginUpdate();
    try {
        // Once the view passes ciMaxLines it is emptied entirely, not trimmed.
        if (FEdt->LineCount() > ciMaxLines)
            FEdt->Clear();
        const QString head = BuildHead(aLineType, asWhois, aHat);
        if (!head.isEmpty()) {
            FEdt->SetAttributes(TLogColor::WindowText(), FHeadFontSize, false);
            FEdt->AppendLine(head);
        }
        const TLineStyle style = StyleOf(aLineType);
        FEdt->SetAttributes(style.Color, FMsgFontSize, style.bBold);
        // asMd is prefixed to the message on the same line.
        FEdt->AppendLine(asMd + asMsg);
        if (FbIsScrollCaret)
            FEdt->RequestScrollToEnd();
    } catch (...) {
        // A log entry may be lost, but logging never fails its caller.
    }
    FEdt->EndUpdate();
}

void TRichEditCtrl::AddTx(const QString& sStr, THexAscType aHat, const QString& asMd)
{
    AddLine(sStr, ltTx, Whois(), aHat, asMd);
}

void TRichEditCtrl::AddRxOk(const QString& sStr, THexAscType aHat, const QString& asMd)
{
    AddLine(sStr, ltRxOk, Whois(), aHat, asMd);
}

void TRichEditCtrl::AddRxErr(const QString& sStr, THexAscType aHat, const QString& asMd)
{
    AddLine(sStr, ltRxErr, Whois(), aHat, asMd);
}

void TRichEditCtrl::AddNotice(const QString& sStr, TeLineType aLineType, const QString& aTmpWhois, const QString& asMd)
{
    // An empty aTmpWhois falls back to the controller's own name; notices never carry a hex/ascii
    // tag.
    AddLine(sStr, aLineType, aTmpWhois.isEmpty() ? Whois() : aTmpWhois, haUnknow, asMd);
}

void TRichEditCtrl::AddWarn(const QString& sStr, const QString& aTmpWhois, const QString& asMd)
{
    AddNotice(sStr, ltWarn, aTmpWhois, asMd);
}

void TRichEditCtrl::AddHint(const QString& sStr, const QString& aTmpWhois, const QString& asMd)
{
    AddNotice(sStr, ltHint, aTmpWhois, asMd);
}

void TRichEditCtrl::AddOk(const QString& sStr, const QString& aTmpWhois, const QString& asMd)
{
    AddNotice(sStr, ltOk, aTmpWhois, asMd);
}
