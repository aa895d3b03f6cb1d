#pragma once
// --hosts of the network transport: addresses and ranges searched by unicast beside the broadcast,
// written inline or read from a file ("@FILE", one item or more per line, "#" starting a comment).
#include <QCommandLineParser>
#include <QByteArray>
#include <QString>

// The list --hosts names (every --hosts given, together), checked; empty without --hosts. False with a
// message naming the bad item (and the file's line).
bool CliHostsText(const QCommandLineParser& AParser, QString& AsText, QString& AsError);
// A host list file's content (one item or more per line, "#" starting a comment) as one list text, checked.
// False with the rest of a message that follows the file's name (", line 3: ...", " names no address").
bool CliParseHostFile(const QByteArray& AContent, QString& AsText, QString& AsError);
// Whether `AsIp` lies on a network of one of this machine's interfaces (a broadcast reaches it).
bool IsOnLocalNetwork(const QString& AsIp);
