#pragma once
// --hosts of the network transport: addresses and ranges searched by unicast beside the broadcast,
// written inline or read from a file ("@FILE", one item or more per line, "#" starting a comment).
#include <QCommandLineParser>
#include <QString>

// The list --hosts names, checked; empty without --hosts. False with a message naming the bad item (and
// the file's line).
bool CliHostsText(const QCommandLineParser& AParser, QString& AsText, QString& AsError);
// Whether `AsIp` lies on a network of one of this machine's interfaces (a broadcast reaches it).
bool IsOnLocalNetwork(const QString& AsIp);
