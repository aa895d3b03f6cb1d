#pragma once
// TUdpTrx: the network transceiver. Discovery by broadcasting the search keyword from every local address;
// every received datagram goes to its known device (by sender address and port) or to discovery parsing;
// each device's orders leave from the binding it was discovered on, to the address and port it answered from.
#include "uTRX.h"
#include "uUdpSvr.h"

#include <QString>

// The record SetTrxParam takes on the network.
struct TrUdpTrxParam {
    QString _sSearchWord;
    quint16 _iSearchPort = 48899;
    quint16 _iBindPort = 48899;  // the same as the search port; not used here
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
    void Search() override;
    TRichEditCtrl* CreatLogCtrl(ILineView* ARichEdit) override;

    QString sSearchWord() const { return FsSearchWord; }
    // Also replaces the discovery parser, so answers are judged against the keyword in force.
    void setsSearchWord(const QString& v);
    quint16 iSearchPort() const { return FiSearchPort; }
    // Takes effect at the next Search.
    void setiSearchPort(quint16 v) { FiSearchPort = v; }

    TUdpSvr* UdpSvr() const { return FUdpSvr; }

protected:
    // The search keyword itself, with or without a line end: another program's search, or our own seen again.
    bool IsSearchRequest(const QString& AsRcv) const override;
    TRichEditCtrl* TrxLogCtrl() const override;

private:
    void UdpRead(const QByteArray& AData, const TrBinding& ABinding);

    TUdpSvr* FUdpSvr = nullptr;
    TDevice* FCurrentDev = nullptr;
    QString FsSearchWord;
    quint16 FiSearchPort = 48899;
};
