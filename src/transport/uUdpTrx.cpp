#include "uUdpTrx.h"

#include "uParseImpl.h"
#include "uPublic.h"

TUdpTrx::TUdpTrx(QObject* AOwner) : TTrx(AOwner)
{
    FUdpSvr = new TUdpSvr(this);
    FUdpSvr->setOnRead([this](const QByteArray& AData, const TrBinding& ABinding) { UdpRead(AData, ABinding); });
    setsSearchWord(gsDefSearchWord.toUpper());
    FiSearchPort = gwDefSearchPort;
}

TUdpTrx::~TUdpTrx()
{
    // The endpoint goes first: no datagram reaches a half-destroyed transceiver.
    delete FUdpSvr;
    FUdpSvr = nullptr;
}

void TUdpTrx::setsSearchWord(const QString& v)
{
    FsSearchWord = v;
    setIParseSearch(std::make_shared<TMultiOrderParse>(v));
}

void TUdpTrx::DoSendStr(TDevice* ADev, const QString& AsStr)
{
    if (ADev && FUdpSvr)
        FUdpSvr->SendStrTo(ADev->BindPeerIP(), ADev->BindPeerPort(), AsStr, ADev->BindIndex());
}

void TUdpTrx::Search()
{
    FUdpSvr->SearchDev(FsSearchWord, FiSearchPort);
}

void TUdpTrx::SetTrxParam(const std::any& ApParam)
{
    if (const auto* p = std::any_cast<TrUdpTrxParam>(&ApParam)) {
        setsSearchWord(p->_sSearchWord);
        setiSearchPort(p->_iSearchPort);
    } else if (const auto* pp = std::any_cast<const TrUdpTrxParam*>(&ApParam); pp && *pp) {
        setsSearchWord((*pp)->_sSearchWord);
        setiSearchPort((*pp)->_iSearchPort);
    }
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
    return FUdpSvr->Active() == AbActive;
}

TRichEditCtrl* TUdpTrx::CreatLogCtrl(ILineView* ARichEdit)
{
    return FUdpSvr->CreatLogCtrl(ARichEdit);
}

bool TUdpTrx::IsSearchRequest(const QString& AsRcv) const
{
    QString text = AsRcv;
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
    const QString text = TUdpSvr::DecodeAscii(AData);
    if (TDevice* dev = FDevices.GetDevByPeer(ABinding))
        PerformParseOrder(dev, text);
    else
        PerformParseSearch(text, ABinding);
}
