#pragma once
// zykcfg-cli upgrade --sheet: one image to the modules of a sheet, several at once.
class QCommandLineParser;
class TCliContext;

void AddRolloutOptions(QCommandLineParser& AParser);
int RunRollout(TCliContext& ACtx);
