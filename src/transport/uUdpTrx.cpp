/*
 * Carries discovery and device traffic over the UDP endpoint. The constructor routes each received
 * datagram to UdpRead, which sends it to a known device's order parser or to discovery parsing,
 * and counts it in the row of its local address. Search stops any sweep, refreshes the bindings,
 * broadcasts, rebuilds FFigures with one row per binding and then starts the unicast sweep. When
 * the sweep ends, SearchSentDone arms the debug figures log and emits SearchSent. FFigures is
 * rebuilt by Search, incremented by UdpRead and the oversize handler, and merged with the sweep's
 * live counts by SearchFigures.
 */
#include "uUdpTrx.h"

#include "uParseImpl.h"
#include "uPublic.h"
#include "uRichEditCtrl.h"
#include "uUnicastSweep.h"

#include <QStringDecoder>

TUdpTrx::TUdpTrx(QObject* AOwner) : TTrx(AOwner)
{
    FUdpSvr = new TUdpSvr(this);
    FUdpSvr->setOnRead([this](const QByteArray& AData, const TrBinding& ABinding) { UdpRead(AData, ABinding); });
    connect(FUdpSvr, &TUdpSvr::OversizedDatagram, this, [this](const TrBinding& ABinding, qsizetype) {
        // The oversize count goes to the row of the receiving local address; a datagram on an
        // address with no row, such as one arriving before any search, is not counted.
        if (TrSearchFigures* figures = FiguresOf(ABinding._sIP))
            ++figures->iOversized;
    });
    FSweep = new TUnicastSweep(FUdpSvr, this);
    connect(FSweep, &TUnicastSweep::Finished, this, &TUdpTrx::SearchSentDone);
    FFiguresLogTimer.setSingleShot(true);
    FFiguresLogTimer.setInterval(ciFiguresLogDelayMs);
    // The single-shot timer restarts at each search's end, so in debug mode the table is logged
    // ciFiguresLogDelayMs after the last search, once answers have had time to arrive.
    connect(&FFiguresLogTimer, &QTimer::timeout, this, [this] {
        if (!gbDebug)
            return;
        if (TRichEditCtrl* log = TrxLogCtrl())
            log->AddHint(QStringLiteral("Search figures:\r\n") + SearchFiguresLines().join(QStringLiteral("\r\n")));
    });
    setsSearchWord(gsDefSearchWord.toUpper());
    FiSearchPort = gwDefSearchPort;
}

TUdpTrx::~TUdpTrx()
{
    // The endpoint goes first: no datagram reaches a half-destroyed transceiver; the sweep sends through it.
    delete FSweep;
    FSweep = nullptr;
    delete FUdpSvr;
    FUdpSvr = nullptr;
}

void TUdpTrx::setsSearchWord(const QString& v)
{
    FsSearchWord = v;
    // A fresh parser per keyword, so discovery answers are always judged against the keyword in
    // force.
    setIParseSearch(std::make_shared<TMultiOrderParse>(v));
}

void TUdpTrx::DoSendStr(TDevice* ADev, const QString& AsStr)
{
    if (ADev && FUdpSvr)
        FUdpSvr->SendStrTo(ADev->BindPeerIP(), ADev->BindPeerPort(), AsStr, ADev->BindIndex());
}

bool TUdpTrx::setsSearchHosts(const QString& AsText, QString& AsError)
{
    FsSearchHosts = AsText;
    // The text is kept even when it fails to parse; the error stays set until a list parses, and
    // Search refuses to send while it is set.
    FsSearchHostsError.clear();
    if (FSearchHosts.Parse(AsText, AsError))
        return true;
    FsSearchHostsError = AsError;
    return false;
}

void TUdpTrx::Search()
{
    if (!FsSearchHostsError.isEmpty()) {
        if (TRichEditCtrl* log = TrxLogCtrl())
            log->AddWarn(QStringLiteral("Search not sent: the list of addresses to search is malformed: %1").arg(FsSearchHostsError));
        return;
    }
    FSweep->Stop();
    FUdpSvr->SearchDev(FsSearchWord, FiSearchPort);
    FFigures.clear();
    for (int i = 0; i < FUdpSvr->BindingCount(); ++i) {
        TrSearchFigures f;
        f.sLocalIp = FUdpSvr->Binding(i)._sIP;
        // A row counts one broadcast only when BindingOfLocalIp returns this very index: a binding
        // that is not open (-1), or a second binding on the same address, shows 0.
        f.iBroadcasts = FUdpSvr->BindingOfLocalIp(f.sLocalIp) == i ? 1 : 0;
        FFigures << f;
    }
    if (!FSearchHosts.IsEmpty()) {
        if (TRichEditCtrl* log = TrxLogCtrl())
            log->AddHint(QStringLiteral("Searching %1 addresses by unicast (%2), %3 datagrams every %4 ms")
                             .arg(FSearchHosts.Count())
                             .arg(FsSearchHosts.simplified())
                             .arg(TUnicastSweep::ciPerTick)
                             .arg(TUnicastSweep::ciTickMs));
    }
    FSweep->Start(FSearchHosts, TUdpSvr::EncodeAscii(FsSearchWord), FiSearchPort);
    // With an empty list Start returns without starting the timer, so the search counts as sent at
    // once.
    if (!FSweep->IsRunning())
        SearchSentDone();
}

void TUdpTrx::SearchSentDone()
{
    FFiguresLogTimer.start();
    emit SearchSent();
}

QList<TrSearchFigures> TUdpTrx::SearchFigures() const
{
    QList<TrSearchFigures> figures = FFigures;
    for (TrSearchFigures& f : figures)
        f.iUnicasts = FSweep->SentByLocalIp().value(f.sLocalIp);
    return figures;
}

quint32 TUdpTrx::iUnicastNoRoute() const { return FSweep->iNoRoute(); }
quint32 TUdpTrx::iUnicastFailed() const { return FSweep->iFailed(); }
bool TUdpTrx::IsUnicastRunning() const { return FSweep->IsRunning(); }

QStringList TUdpTrx::SearchFiguresLines() const
{
    int wIp = int(QStringLiteral("LOCAL").size());
    const QList<TrSearchFigures> figures = SearchFigures();
    for (const TrSearchFigures& f : figures)
        wIp = qMax(wIp, int(f.sLocalIp.size()));
    QStringList lines;
    lines << QStringLiteral("%1  BROADCAST  UNICAST  RECEIVED  MODULES  UNREADABLE  OVERSIZED").arg(QStringLiteral("LOCAL").leftJustified(wIp));
    for (const TrSearchFigures& f : figures)
        lines << QStringLiteral("%1  %2  %3  %4  %5  %6  %7")
                     .arg(f.sLocalIp.leftJustified(wIp))
                     .arg(f.iBroadcasts, 9)
                     .arg(f.iUnicasts, 7)
                     .arg(f.iReceived, 8)
                     .arg(f.iModules, 7)
                     .arg(f.iUnreadable, 10)
                     .arg(f.iOversized, 9);
    if (iUnicastNoRoute() > 0 || iUnicastFailed() > 0)
        lines << QStringLiteral("not sent: %1 addresses without a route from a local address, %2 refused by the system")
                     .arg(iUnicastNoRoute())
                     .arg(iUnicastFailed());
    return lines;
}

QString TUdpTrx::DecodeDiscoveryAnswer(const QByteArray& AData)
{
    // Stateless, so each datagram is judged on its own; ASCII is always valid UTF-8 and returns
    // here.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(AData);
    if (!utf8.hasError())
        return text;
    // Modules sold here often carry a name in the Chinese national encoding; any byte sequence decodes.
    QStringDecoder gb18030("GB18030", QStringDecoder::Flag::Stateless);
    // When this build's decoder does not know GB18030, the ASCII decoding is used and bytes above
    // 127 become U+FFFD.
    if (gb18030.isValid())
        return gb18030.decode(AData);
    return TUdpSvr::DecodeAscii(AData);
}

TrSearchFigures* TUdpTrx::FiguresOf(const QString& AsLocalIp)
{
    // The first row with that local address; null when the last search had no binding on it.
    for (TrSearchFigures& f : FFigures)
        if (f.sLocalIp == AsLocalIp)
            return &f;
    return nullptr;
}

void TUdpTrx::SetTrxParam(const std::any& ApParam)
{
    // Accepts the record by value or as a pointer to a const record; any other content is ignored.
    const TrUdpTrxParam* p = std::any_cast<TrUdpTrxParam>(&ApParam);
    if (const auto* pp = std::any_cast<const TrUdpTrxParam*>(&ApParam); !p && pp)
        p = *pp;
    if (!p)
        return;
    setsSearchWord(p->_sSearchWord);
    setiSearchPort(p->_iSearchPort);
    // The parse error is dropped here but stays in FsSearchHostsError, so the next Search logs it
    // and sends nothing.
    QString error;
    setsSearchHosts(p->_sHosts, error);
}

bool TUdpTrx::GetIsActive()
{
    return FUdpSvr->Active();
}

bool TUdpTrx::SetIsActive(bool AbActive)
{
    if (AbActive) {
        // Activation binds every local address on the search port, as a search does.
        FUdpSvr->F5Bindings(FiSearchPort);
    } else {
        FUdpSvr->setActive(false);
    }
    // F5Bindings' result is not used; success means the endpoint ended in the requested state.
    return FUdpSvr->Active() == AbActive;
}

TRichEditCtrl* TUdpTrx::CreatLogCtrl(ILineView* ARichEdit)
{
    return FUdpSvr->CreatLogCtrl(ARichEdit);
}

bool TUdpTrx::IsSearchRequest(const QString& AsRcv) const
{
    QString text = AsRcv;
    // Trailing CR and LF are stripped, so "KEY\r\n" matches just as "KEY" does; an empty text
    // never counts.
    while (text.endsWith(QLatin1Char('\r')) || text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return !text.isEmpty() && text.compare(FsSearchWord, Qt::CaseInsensitive) == 0;
}

TRichEditCtrl* TUdpTrx::TrxLogCtrl() const
{
    return FUdpSvr ? FUdpSvr->LogCtrl() : nullptr;
}

void TUdpTrx::UdpRead(const QByteArray& AData, const TrBinding& ABinding)
{
    // One ASCII decoding serves the keyword check and order parsing; discovery parsing decodes the
    // bytes again.
    const QString text = TUdpSvr::DecodeAscii(AData);
    // Search keywords seen on the port (ours looped back or another program's) are not counted as
    // received.
    TrSearchFigures* figures = IsSearchRequest(text) ? nullptr : FiguresOf(ABinding._sIP);
    if (figures)
        ++figures->iReceived;
    if (TDevice* dev = FDevices.GetDevByPeer(ABinding)) {
        PerformParseOrder(dev, text);
        return;
    }
    // The device count before and after parsing decides the figure: when it grew the answer counts
    // as a module, otherwise as unreadable.
    const int before = FDevices.Count();
    PerformParseSearch(DecodeDiscoveryAnswer(AData), ABinding);
    // Re-found: a handler of the new device may have started another search, which renews the figures.
    if ((figures = IsSearchRequest(text) ? nullptr : FiguresOf(ABinding._sIP)))
        ++(FDevices.Count() > before ? figures->iModules : figures->iUnreadable);
}
