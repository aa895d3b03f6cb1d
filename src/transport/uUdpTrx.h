#pragma once
// TUdpTrx: the network transceiver. Discovery by broadcasting the search keyword from every local address;
// every received datagram goes to its known device (by sender address and port) or to discovery parsing;
// each device's orders leave from the binding it was discovered on, to the address and port it answered from.
#include "uHostList.h"
#include "uTRX.h"
#include "uUdpSvr.h"

#include <QString>
#include <QTimer>

class TUnicastSweep;

// The record SetTrxParam takes on the network.
struct TrUdpTrxParam {
    QString _sSearchWord;
    quint16 _iSearchPort = 48899;
    quint16 _iBindPort = 48899;  // the same as the search port; not used here
    QString _sHosts;             // addresses searched by unicast beside the broadcast (THostList's syntax)
};

// What one search did on one local address.
struct TrSearchFigures {
    QString sLocalIp;
    int iBroadcasts = 0;      // search datagrams broadcast from it
    quint32 iUnicasts = 0;    // search datagrams sent from it to single addresses
    int iReceived = 0;        // datagrams that came back on it (our own search seen again not counted)
    int iModules = 0;         // modules newly listed from answers on it
    int iUnreadable = 0;      // answers that could not be read as a module's
    int iOversized = 0;       // datagrams longer than the endpoint takes, dropped unread
};

class TUdpTrx : public TTrx {
    Q_OBJECT
public:
    explicit TUdpTrx(QObject* AOwner = nullptr);
    ~TUdpTrx() override;

    void DoSendStr(TDevice* ADev, const QString& AsStr) override;

    TDevice* GetCurrentDev() override { return FCurrentDev; }
    void SetCurrentDev(TDevice* ADev) override { FCurrentDev = ADev; }
    TDevices* GetDevices() override { return &FDevices; }
    QString GetDevsRowCaption() override { return TDevices::GetDevsRowCaption(&FDevices); }
    void SetTrxParam(const std::any& ApParam) override;
    bool GetIsActive() override;
    bool SetIsActive(bool AbActive) override;
    // Broadcasts the keyword and, with a list of addresses set, sends it to each of them too (paced, see
    // TUnicastSweep). Sends nothing, saying why in the log, while the list set is malformed.
    void Search() override;
    TRichEditCtrl* CreatLogCtrl(ILineView* ARichEdit) override;

    QString sSearchWord() const { return FsSearchWord; }
    // Also replaces the discovery parser, so answers are judged against the keyword in force.
    void setsSearchWord(const QString& v);
    quint16 iSearchPort() const { return FiSearchPort; }
    // Takes effect at the next Search.
    void setiSearchPort(quint16 v) { FiSearchPort = v; }

    // The addresses searched by unicast; a malformed list is kept as text, refused with a message (also
    // in sSearchHostsError()) and searches nothing until it is replaced.
    bool setsSearchHosts(const QString& AsText, QString& AsError);
    QString sSearchHosts() const { return FsSearchHosts; }
    QString sSearchHostsError() const { return FsSearchHostsError; }
    const THostList& SearchHosts() const { return FSearchHosts; }

    // The figures of the last search, one row per local address, and what the unicast part could not send.
    // While the unicast part is under way, what it has sent so far.
    QList<TrSearchFigures> SearchFigures() const;
    quint32 iUnicastNoRoute() const;
    quint32 iUnicastFailed() const;
    bool IsUnicastRunning() const;
    // The figures as lines of a table (with a line for what could not be sent), for the CLI and the log.
    QStringList SearchFiguresLines() const;
    // With the debug mode on, the figures go to the log this long after the last search datagram left.
    static constexpr int ciFiguresLogDelayMs = 1000;

    TUdpSvr* UdpSvr() const { return FUdpSvr; }
    // The endpoint's read handler: a datagram from a known device goes to its orders, any other to discovery
    // parsing. Public for the read path's fuzz target, which has no sockets.
    void UdpRead(const QByteArray& AData, const TrBinding& ABinding);

    // A discovery answer's text: UTF-8 when the bytes are UTF-8 (ASCII is), else GB18030. Only names are
    // ever other than ASCII; answers to orders stay 7-bit ASCII.
    static QString DecodeDiscoveryAnswer(const QByteArray& AData);

signals:
    // The unicast part of a search has sent its last datagram (at once for a search without a list).
    void SearchSent();

protected:
    // The search keyword itself, with or without a line end: another program's search, or our own seen again.
    bool IsSearchRequest(const QString& AsRcv) const override;
    TRichEditCtrl* TrxLogCtrl() const override;

private:
    TrSearchFigures* FiguresOf(const QString& AsLocalIp);
    void SearchSentDone();

    TUdpSvr* FUdpSvr = nullptr;
    TDevice* FCurrentDev = nullptr;
    QString FsSearchWord;
    quint16 FiSearchPort = 48899;
    QString FsSearchHosts;
    QString FsSearchHostsError;
    THostList FSearchHosts;
    TUnicastSweep* FSweep = nullptr;
    QList<TrSearchFigures> FFigures;
    QTimer FFiguresLogTimer;
};
