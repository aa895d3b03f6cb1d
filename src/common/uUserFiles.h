#pragma once
// Which folder holds the files the program writes (Cfg.ini, Language.ini and the command database it uses).
// A program folder the user can write (a build folder, an unpacked archive) keeps them beside the executable;
// an installed program, whose folder belongs to the system, keeps them in the user's configuration folder.
#include <QString>

struct TrCfgDirChoice {
    QString sDir;           // ends in a path separator
    bool bPerUser = false;  // the user's configuration folder, because the program folder cannot be written
};

// `AsAppDir` when that folder can be written, else $XDG_CONFIG_HOME/zykcfg, else ~/.config/zykcfg.
// Looks only: nothing is created.
TrCfgDirChoice ChooseCfgDir(const QString& AsAppDir);

// Creates the chosen folder when it does not exist yet; false with the reason when it cannot be made.
bool MakeCfgDir(const QString& AsDir, QString& AsError);
