#include "uProgramSettings.h"

#include "uIniFwUp.h"
#include "uIniOpt.h"
#include "uIniSearch.h"
#include "uIniSys.h"

std::vector<TIniSettings*> ProgramSettings() { return {&gIniOpt, &gIniFwUp, &gIniSearch, &gIniSys}; }

TCfgFile ProgramCfgFile(const QString& AsFileName) { return TCfgFile(AsFileName, ProgramSettings()); }
