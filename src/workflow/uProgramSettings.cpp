/*
 * Names the four program-wide settings objects in one place, so TCfgFile and LoadProgramSettings
 * walk them in the same order. Loading gathers each object's warnings right after that object
 * loads.
 */
#include "uProgramSettings.h"

#include "uIniFwUp.h"
#include "uIniOpt.h"
#include "uIniSearch.h"
#include "uIniSys.h"

std::vector<TIniSettings*> ProgramSettings() { return {&gIniOpt, &gIniFwUp, &gIniSearch, &gIniSys}; }

TCfgFile ProgramCfgFile(const QString& AsFileName) { return TCfgFile(AsFileName, ProgramSettings()); }

QStringList LoadProgramSettings(const TIniFile& AIni)
{
    QStringList warnings;
    for (TIniSettings* settings : ProgramSettings()) {
        settings->LoadSettings(&AIni);
        warnings << settings->LoadWarnings();
    }
    return warnings;
}
