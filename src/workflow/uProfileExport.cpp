/*
 * Sorts each value a module answered into a profile. A read-only command of the set goes to
 * ReadOnly, and a command the set does not know is dropped. A value that identifies the module
 * goes to Identity unless identity is wanted; identity means the name command, or a value holding
 * the module's IP or MAC as a whole token.
 */
#include "uProfileExport.h"

#include "uDevice.h"

#include <QRegularExpression>

namespace {

// `AsNeedle` in `AsHay` with no letter, digit or dot on either side (10.1.0.1 is not in 10.1.0.10).
bool ContainsToken(const QString& AsHay, const QString& AsNeedle)
{
    if (AsNeedle.isEmpty())
        return false;
    const QString token = QStringLiteral("[0-9A-Za-z.]");
    const QRegularExpression re(QStringLiteral("(?<!%1)%2(?!%1)").arg(token, QRegularExpression::escape(AsNeedle)),
                                QRegularExpression::CaseInsensitiveOption);
    return re.match(AsHay).hasMatch();
}

}  // namespace

bool TProfileExport::bIsIdentity(const QString& AsCmd, const QString& AsValues, const QString& AsMac, const QString& AsIp)
{
    if (AsCmd.compare(csNameCmd, Qt::CaseInsensitive) == 0)
        return true;
    if (ContainsToken(AsValues, AsIp))
        return true;
    // The MAC as 12 hex digits, or in pairs with ":" or "-" between them.
    QString mac = AsMac;
    // With every non-hex character removed, any spelling of the MAC becomes bare digits. Anything
    // other than 12 digits, an empty MAC included, skips the MAC checks.
    mac.remove(QRegularExpression(QStringLiteral("[^0-9A-Fa-f]")));
    if (mac.size() != 12)
        return false;
    QStringList pairs;
    for (int i = 0; i < 12; i += 2)
        pairs << mac.mid(i, 2);
    return ContainsToken(AsValues, mac) || ContainsToken(AsValues, pairs.join(QLatin1Char(':'))) || ContainsToken(AsValues, pairs.join(QLatin1Char('-')));
}

void TProfileExport::Add(TProfile& AProfile, const TProfileCommandSet& ASet, const TDevice& ADev, const QString& AsCmd, const QString& AsValues,
                         bool AbWithIdentity)
{
    if (const QString readOnly = ASet.FindReadOnly(AsCmd); !readOnly.isEmpty()) {
        AProfile.ReadOnly << TProfileEntry{readOnly, AsValues, 0};
        return;
    }
    // Find gives the set's spelling of the command; empty means the set does not know it, and the
    // value is dropped.
    const QString cmd = ASet.Find(AsCmd);
    if (cmd.isEmpty())
        return;
    if (!AbWithIdentity && bIsIdentity(cmd, AsValues, ADev.DsMac(), ADev.DsIp()))
        AProfile.Identity << TProfileEntry{cmd, AsValues, 0};
    else
        AProfile.Entries << TProfileEntry{cmd, AsValues, 0};
}
