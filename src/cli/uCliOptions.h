#pragma once
// zykcfg-cli's shared options (those of every subcommand, and those of every transport) and the checks of
// what options and arguments name.
#include <QCommandLineParser>
#include <QString>

// -h/--help, --help-all and -v/--version, in this program's words.
void AddHelpCliOptions(QCommandLineParser& AParser);
// Adds the options every subcommand understands, and with `AbWithTransports` those of every transport.
void AddCommonCliOptions(QCommandLineParser& AParser, bool AbWithTransports = true);

// Why `AsPath` cannot be read as the file `AsWhat` names ("settings file", "image"): it does not exist, is
// a directory or another non-file, or cannot be opened; empty when it can be read.
QString CliInputFileProblem(const QString& AsPath, const QString& AsWhat);
