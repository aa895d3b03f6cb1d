#pragma once
// The program's Cfg.ini: which settings objects it holds and in which order. The window and zykcfg-cli
// both read it through this, so a value means the same to both.
#include "uCfgFile.h"

// The program-wide settings objects in start-up order (saved in the reverse order).
std::vector<TIniSettings*> ProgramSettings();
// `AsFileName` read into and written from the program-wide settings objects.
TCfgFile ProgramCfgFile(const QString& AsFileName);
// Reads the program-wide settings objects from `AIni` without the file handling of TCfgFile (zykcfg-cli
// never writes Cfg.ini); returns a message for every value that gave way to its default.
QStringList LoadProgramSettings(const TIniFile& AIni);
