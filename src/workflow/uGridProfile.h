#pragma once
// The parameter grid's values as a profile: what "Export parameters…" saves after a read.
#include "uProfile.h"

class TParamGridModel;

// The command rows the last read answered, with the values their editors show (an edit not yet written
// included), in the command set's order, what the module only reports as comment lines, and without
// `AbWithIdentity` its own identity too (as zykcfg-cli export writes them); the header names `ADev`. The
// set's commands the grid holds but the read did not answer (collapsed, failed, timed out) are left out
// and named in `ANotRead`.
TProfile GridProfile(const TParamGridModel& AGrid, const TProfileCommandSet& ASet, const TDevice& ADev, const QDateTime& ATime, QStringList& ANotRead,
                     bool AbWithIdentity = true);
