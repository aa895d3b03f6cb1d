#pragma once
// zykcfg-cli's help texts, in lines of at most 80 columns: the overall usage with the options every command
// shares (listed there once), one page per command with its own options and examples, and all of it.
#include "uCliCommand.h"

// zykcfg-cli --help: the commands, the shared options and the exit statuses.
QString CliUsage();
// What a command's page says of the shared options: where they are (--help), the options themselves
// (--help-all), or nothing (a page of the full help, which lists them once).
enum TeCliSharedHelp { shPointer, shListed, shNone };
// zykcfg-cli COMMAND --help: the command's own options and examples.
QString CliCommandHelp(const TCliCommand& ACommand, TeCliSharedHelp AShared);
// zykcfg-cli --help-all: the usage and every command's page.
QString CliFullHelp();
