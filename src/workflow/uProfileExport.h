#pragma once
// What an export makes of the values a module answered: settings become profile lines; what the module
// only reports, and what makes the module itself (its name, any value holding its own address or MAC),
// become comment lines, so that the profile can go to other modules without cloning the first one.
#include "uProfile.h"

class TDevice;

class TProfileExport {
public:
    // The command that holds a module's name.
    static inline const QString csNameCmd = QStringLiteral("MID");

    // Whether `AsValues` of `AsCmd` belong to the module with `AsMac` and `AsIp` alone: its name, or a
    // value that holds its address or its MAC (with or without separators) as a whole field, never as
    // part of a longer number.
    static bool bIsIdentity(const QString& AsCmd, const QString& AsValues, const QString& AsMac, const QString& AsIp);

    // Adds what `ADev` answered to `AsCmd` where it belongs in `AProfile`: a read-only command of `ASet`
    // as a "# read-only:" line, the module's identity as a "# identity:" line (an ordinary line with
    // `AbWithIdentity`), any other setting as a line.
    static void Add(TProfile& AProfile, const TProfileCommandSet& ASet, const TDevice& ADev, const QString& AsCmd, const QString& AsValues,
                    bool AbWithIdentity);
};
