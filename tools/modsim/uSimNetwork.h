#pragma once
// The network side: every module answers discovery broadcasts on the search port and AT commands sent to
// its own address. One socket per module, bound to the module's address (it receives the module's
// unicasts and sends its answers), plus one wildcard socket for the broadcasts. All sockets share the
// port, so several simulators can serve different modules of one network.
#include "uSimSide.h"

#include <QObject>
#include <QHash>
#include <QHostAddress>

class QUdpSocket;

class TSimNetwork : public QObject, public TSimSide {
    Q_OBJECT
public:
    QString sName() const override { return QStringLiteral("network"); }
    QList<TSimOption> Options() const override;
    bool Wanted(const TSimArgs& AArgs) const override { return !AArgs.Has(QStringLiteral("no-network")); }
    bool Start(std::vector<std::unique_ptr<TSimModule>>& AModules, const TSimArgs& AArgs, QString& AsError) override;
    QString sReadyText() const override;

private:
    void ReadBroadcasts();
    void ReadModule(int AiIndex);
    void Send(int AiIndex, const QByteArray& AData, const QHostAddress& ATo, quint16 APort);

    std::vector<TSimModule*> FModules;
    std::vector<QUdpSocket*> FSockets;
    QUdpSocket* FBroadcast = nullptr;
    quint16 FiPort = 48899;
    QString FsSearchWord;
    bool FbLog = false;
};
