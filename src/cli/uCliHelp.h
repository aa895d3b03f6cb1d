#pragma once
// zykcfg-cli's help texts: the overall usage, and one page per command with its own options apart from the
// transport and common ones, and examples.
#include "uCliCommand.h"

#include <QTextStream>

void PrintCliUsage(QTextStream& AOut);
QString CliCommandHelp(const TCliCommand& ACommand);
