#pragma once
// One simulated module: what it reports in discovery, the values of its AT commands, and its answers.
// Transport-free: the network, serial and upgrade sides hand it texts and send back what it returns.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// Per-module behaviour, set by the command line's module options.
struct TSimModuleCfg {
    QString sIp;
    QString sMac;                 // 12 hex digits; made from the IP when empty
    QString sName = QStringLiteral("ZK-MODULE");
    QString sVer = QStringLiteral("V1.0.3");
    bool bNameFirst = false;      // discovery answer: IP, name, MAC, version
    bool bQuoteName = false;      // discovery answer: the name in double quotes
    bool bSearchCrLf = false;     // discovery answer ends with CR LF
    bool bEcho = false;           // each answer starts with the command line it answers
    bool bEchoSplit = false;      // ... and the echo goes in its own datagram
    QSet<QString> FailCmds;       // commands answered with sErrorText
    QSet<QString> SilentCmds;     // commands never answered
    QSet<QString> IgnoredSetCmds; // sets answered OK that leave the value as it was
    int iStopAfter = -1;          // answers this many AT lines, then nothing at all (-1: no limit)
    bool bMute = false;           // answers nothing, not even discovery
    QString sErrorText = QStringLiteral("ERR\r\n");
    int iJitterMs = 0;            // discovery answer delayed by a random 0..iJitterMs ms (the side applies it)
    int iAnswerDelayMs = 0;       // AT answers delayed by this many ms (the network side applies it)
    bool bLateSearch = false;     // each AT answer comes after a copy of the discovery answer (network side)
    QByteArray sNameCodec = "UTF-8";  // how the discovery answer carries the name (UTF-8, GB18030, ...)
    QString sReportIp;            // the address the discovery answer reports (empty: its own)
    int iSearchSize = 0;          // the discovery answer padded with spaces to this many bytes (0: not padded)
};

// Command words and their default values (comma-joined), in command-set order.
struct TSimCommandSet {
    QStringList Words;
    QHash<QString, QString> Defaults;
    QSet<QString> ReadOnly;  // what a module only reports: a set of it is answered with an error
    bool IsEmpty() const { return Words.isEmpty(); }
    // From a command database file; false and a message when it cannot be read.
    bool LoadFromDb(const QString& AsDbFile, QString& AsError);
};

class TSimModule {
public:
    TSimModule(const TSimModuleCfg& ACfg, const TSimCommandSet& ACommands);

    const TSimModuleCfg& Cfg() const { return FCfg; }
    QString sIp() const { return FCfg.sIp; }
    QString sMac() const { return FCfg.sMac; }

    // The discovery answer when `AKeyword` is the search keyword `AsSearchWord`; empty for no answer.
    QByteArray AnswerSearch(const QByteArray& AKeyword, const QString& AsSearchWord) const;
    // The discovery answer itself.
    QByteArray SearchAnswer() const;
    // The datagrams (or blocks) answering a received text of AT command lines; empty for silence.
    QList<QByteArray> AnswerText(const QByteArray& AText);

    // Stored values; a set command writes here, a query reads here.
    QString Value(const QString& AsCmd) const { return FValues.value(AsCmd); }
    bool HasCommand(const QString& AsCmd) const { return FValues.contains(AsCmd); }
    void SetValue(const QString& AsCmd, const QString& AsValue) { FValues.insert(AsCmd, AsValue); }
    bool bEcho() const { return FbEcho; }
    // A restart after an upgrade: silent meanwhile (or for good), then on with the version it now runs.
    void setbMute(bool AbMute) { FCfg.bMute = AbMute; }
    void setsVer(const QString& AsVer);
    int iAnsweredLines() const { return FiAnswered; }

    // "02A0" followed by the four bytes of the IPv4 address in hex.
    static QString MacFromIp(const QString& AsIp);

private:
    QByteArray AnswerLine(const QString& AsLine);

    TSimModuleCfg FCfg;
    QHash<QString, QString> FValues;
    bool FbKnownSetOnly = false;  // with a command set, unknown commands are errors
    QSet<QString> FReadOnly;
    bool FbEcho = false;
    int FiAnswered = 0;
};
