#pragma once
// A small blocking TFTP client for read requests, as a module's boot loader runs it: the module simulator
// fetches its firmware with it. Options blksize and tsize, modes octet and netascii, block-number rollover.
#include <QByteArray>
#include <QString>
#include <atomic>

struct TTftpFetchOptions {
    QString sMode = QStringLiteral("octet");
    int iBlksize = 0;        // 0: no blksize option (512-byte blocks)
    bool bAskTsize = false;  // ask for the transfer size
    int iTimeoutMs = 1000;   // wait for each answer before asking again
    int iRetries = 5;        // how often one packet is sent again before giving up
    QString sLocalIp;        // the address to send from; empty: any
    int iRefuseAt = 0;       // > 0: this block is answered with an ERROR and the fetch ends, as a module refusing an image does
};

struct TTftpFetchResult {
    bool bOk = false;
    QByteArray Data;
    QString sError;
    qint64 iTsize = -1;      // as the server announced it; -1 when it did not
    int iBlksize = 512;      // the block size in use
};

// Fetches AsFileName from the server; AbStop (if given) ends the wait early.
TTftpFetchResult TftpFetch(const QString& AsServerIp, quint16 AwPort, const QString& AsFileName, const TTftpFetchOptions& AOptions,
                           const std::atomic<bool>* AbStop = nullptr);
