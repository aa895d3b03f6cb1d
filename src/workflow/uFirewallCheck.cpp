/*
 * Judges whether the host firewall lets inbound IPv4 UDP to the BOOTP and TFTP ports through, by
 * running nft, iptables, ufw and firewall-cmd and reading what they print. Each reader walks its
 * rules once per port. A rule's condition is three-valued (no, yes, undecided), and Hit turns a
 * rule into a verdict. When no rule decides, the reader falls back to the chain or default policy,
 * then folds both ports into open, blocked or unknown with FromVerdicts. Check merges the tools'
 * answers, and any blocked answer wins. The program runner comes in through the constructor; by
 * default RunTool starts the real tool.
 */
#include "uFirewallCheck.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>

namespace {
// Every reader evaluates each of these ports separately; one port blocked is enough for
// FromVerdicts to answer blocked.
const quint16 cUpgradePorts[] = {TFirewallCheck::cwBootpPort, TFirewallCheck::cwTftpPort};

// What a firewall does with an inbound UDP packet to one port: one of these, or nothing yet (the rules so
// far did not decide).
enum TeVerdict { vdNone, vdAccept, vdDrop, vdUnknown };
// Whether a rule's condition holds for that packet; "undecided" when it depends on what we cannot know
// here (the sender's address, the interface name, a rate).
enum TeHolds { hoNo, hoYes, hoUndecided };

// A three-valued AND where a definite no outweighs undecided: Both(hoUndecided, hoNo) is hoNo, and
// Both(hoUndecided, hoYes) is hoUndecided.
TeHolds Both(TeHolds A, TeHolds B)
{
    if (A == hoNo || B == hoNo)
        return hoNo;
    return (A == hoUndecided || B == hoUndecided) ? hoUndecided : hoYes;
}

// Negating an undecided condition stays undecided.
TeHolds Negated(TeHolds A, bool AbNegate)
{
    if (!AbNegate || A == hoUndecided)
        return A;
    return A == hoYes ? hoNo : hoYes;
}

// The packet meets a rule whose condition holds to this degree and whose verdict is AVerdict.
TeVerdict Hit(TeHolds AHolds, TeVerdict AVerdict)
{
    // A rule that does not apply, or that carries no verdict, leaves the decision to the rules
    // after it.
    if (AHolds == hoNo || AVerdict == vdNone)
        return vdNone;
    if (AHolds == hoYes)
        return AVerdict;
    // A rule that may or may not hit us: an accept makes the outcome unknown; a drop aimed at some
    // senders or interfaces is not taken as aimed at the upgrade.
    return (AVerdict == vdAccept || AVerdict == vdUnknown) ? vdUnknown : vdNone;
}

// Both ports' verdicts into one answer.
TeFirewallState FromVerdicts(const QList<TeVerdict>& AVerdicts)
{
    // A drop on either port means blocked; an empty list gives unknown.
    if (AVerdicts.contains(vdDrop))
        return fsBlocked;
    if (AVerdicts.contains(vdUnknown) || AVerdicts.isEmpty())
        return fsUnknown;
    return fsOpen;
}

// "67", "60:70" or "60-70" holds the port.
bool PortRangeHolds(const QString& AsRange, quint16 AwPort)
{
    // Splits on ':' or '-'. "60:70" gives lo 60 and hi 70, and "67" gives lo = hi = 67. More than
    // two ends, or a part that is not a number, fails; ok2 starts true because a single port has
    // no second end.
    const QStringList ends = AsRange.split(QRegularExpression(QStringLiteral("[:-]")));
    bool ok1 = false, ok2 = true;
    const int lo = ends.value(0).toInt(&ok1);
    const int hi = ends.size() > 1 ? ends.value(1).toInt(&ok2) : lo;
    return ok1 && ok2 && ends.size() <= 2 && lo <= AwPort && AwPort <= hi;
}

bool PortListHolds(const QString& AsList, quint16 AwPort)
{
    // Each comma-separated item is trimmed, so "67, 69" holds 69.
    for (const QString& ports : AsList.split(QLatin1Char(',')))
        if (PortRangeHolds(ports.trimmed(), AwPort))
            return true;
    return false;
}

// ---- nftables, from its JSON listing ----

// A value on the right of a match: one value, a range, an anonymous set or a list of these.
bool NftValueHolds(const QJsonValue& AValue, const std::function<bool(const QJsonValue&)>& AIs)
{
    // Recurses through arrays and {"set": …} wrappers until it reaches single values, which AIs
    // tests; any one hit is enough.
    if (AValue.isArray()) {
        const QJsonArray items = AValue.toArray();
        return std::any_of(items.begin(), items.end(), [&AIs](const QJsonValue& v) { return NftValueHolds(v, AIs); });
    }
    if (AValue.isObject() && AValue.toObject().contains(QLatin1String("set")))
        return NftValueHolds(AValue[QLatin1String("set")], AIs);
    return AIs(AValue);
}

bool NftPortHolds(const QJsonValue& AValue, quint16 AwPort)
{
    return NftValueHolds(AValue, [AwPort](const QJsonValue& v) {
        // A {"range": [lo, hi]} object holds the port inclusively; a plain number must equal it.
        if (v.isObject() && v[QLatin1String("range")].isArray()) {
            const QJsonArray r = v[QLatin1String("range")].toArray();
            return r.size() == 2 && r[0].toInt() <= AwPort && AwPort <= r[1].toInt();
        }
        return v.isDouble() && v.toInt() == AwPort;
    });
}

bool NftTextHolds(const QJsonValue& AValue, const QString& AsText)
{
    return NftValueHolds(AValue, [&AsText](const QJsonValue& v) { return v.isString() && v.toString() == AsText; });
}

// One match expression of a rule, for an inbound UDP packet to AwPort that opens a new flow on an outside
// interface.
TeHolds NftMatch(const QJsonObject& AMatch, quint16 AwPort)
{
    // Operators other than equality, inequality and membership are not evaluated and leave the
    // rule undecided.
    const QString op = AMatch.value(QLatin1String("op")).toString();
    if (op != QLatin1String("==") && op != QLatin1String("!=") && op != QLatin1String("in"))
        return hoUndecided;
    // "in" is treated like "==", since a set on the right is already handled by NftValueHolds.
    const bool negate = op == QLatin1String("!=");
    const QJsonObject left = AMatch.value(QLatin1String("left")).toObject();
    const QJsonValue right = AMatch.value(QLatin1String("right"));
    if (left.contains(QLatin1String("payload"))) {
        const QJsonObject p = left.value(QLatin1String("payload")).toObject();
        const QString proto = p.value(QLatin1String("protocol")).toString();
        const QString field = p.value(QLatin1String("field")).toString();
        // A destination port test on the UDP or generic transport header, checked against the port
        // in hand.
        if ((proto == QLatin1String("udp") || proto == QLatin1String("th")) && field == QLatin1String("dport"))
            return Negated(NftPortHolds(right, AwPort) ? hoYes : hoNo, negate);
        // Other UDP fields, such as the source port or length, depend on the packet and stay
        // undecided.
        if (proto == QLatin1String("udp"))
            return hoUndecided;
        if (proto == QLatin1String("ip") && field == QLatin1String("protocol"))
            return Negated(NftTextHolds(right, QStringLiteral("udp")) ? hoYes : hoNo, negate);
        // Any other transport's header never matches a UDP packet.
        if (proto == QLatin1String("tcp") || proto == QLatin1String("sctp") || proto == QLatin1String("icmp") ||
            proto == QLatin1String("dccp"))
            return hoNo;
        // The packet considered is IPv4, so IPv6 headers never match.
        if (proto == QLatin1String("ip6") || proto == QLatin1String("icmpv6"))
            return hoNo;
        return hoUndecided;
    }
    if (left.contains(QLatin1String("meta"))) {
        const QString key = left.value(QLatin1String("meta")).toObject().value(QLatin1String("key")).toString();
        if (key == QLatin1String("l4proto"))
            return Negated(NftTextHolds(right, QStringLiteral("udp")) ? hoYes : hoNo, negate);
        if (key == QLatin1String("nfproto"))
            return Negated(NftTextHolds(right, QStringLiteral("ipv4")) ? hoYes : hoNo, negate);
        // The packet arrives on an outside interface, so "iif lo" is no and "iif != lo" is yes.
        // Other interface names stay undecided.
        if ((key == QLatin1String("iif") || key == QLatin1String("iifname")) && NftTextHolds(right, QStringLiteral("lo")))
            return negate ? hoYes : hoNo;
        return hoUndecided;
    }
    if (left.contains(QLatin1String("ct"))) {
        const QString key = left.value(QLatin1String("ct")).toObject().value(QLatin1String("key")).toString();
        // The packet opens a new flow, so a state test holds when its value or set contains "new".
        if (key == QLatin1String("state"))
            return Negated(NftTextHolds(right, QStringLiteral("new")) ? hoYes : hoNo, negate);
        return hoUndecided;
    }
    return hoUndecided;
}

// Indexes the JSON listing's chains and rules under a family/table/name key, so jump targets
// resolve inside the same table.
class TNftRuleset {
public:
    explicit TNftRuleset(const QJsonArray& AItems)
    {
        for (const QJsonValue& item : AItems) {
            const QJsonObject o = item.toObject();
            if (o.contains(QLatin1String("chain"))) {
                const QJsonObject c = o.value(QLatin1String("chain")).toObject();
                // Chains take their key from "name" and rules from "chain", so both meet under one
                // key such as "inet/filter/input".
                FChains.insert(Key(c, QLatin1String("name")), c);
            } else if (o.contains(QLatin1String("rule"))) {
                const QJsonObject r = o.value(QLatin1String("rule")).toObject();
                // Rules are appended in listing order, which is the order RunChain evaluates them.
                FRules[Key(r, QLatin1String("chain"))].append(r);
            }
        }
    }

    // The verdict of every input filter chain that sees IPv4, for each upgrade port.
    TeFirewallState Verdict() const
    {
        QList<TeVerdict> verdicts;
        for (auto it = FChains.cbegin(); it != FChains.cend(); ++it) {
            const QJsonObject& c = it.value();
            const QString family = c.value(QLatin1String("family")).toString();
            // Only base chains of type filter on the input hook see the packet, and only in
            // families that carry IPv4.
            if (c.value(QLatin1String("hook")).toString() != QLatin1String("input") ||
                c.value(QLatin1String("type")).toString() != QLatin1String("filter") ||
                (family != QLatin1String("ip") && family != QLatin1String("inet")))
                continue;
            const bool policyDrop = c.value(QLatin1String("policy")).toString() == QLatin1String("drop");
            for (quint16 port : cUpgradePorts) {
                const TeVerdict v = RunChain(it.key(), port, 0);
                // When the rules do not decide, the chain policy applies; a chain without a "drop"
                // policy counts as accepting.
                verdicts.append(v != vdNone ? v : (policyDrop ? vdDrop : vdAccept));
            }
        }
        // No input chain at all: nothing filters.
        return verdicts.isEmpty() ? fsOpen : FromVerdicts(verdicts);
    }

private:
    static QString Key(const QJsonObject& AObj, QLatin1String AName)
    {
        return AObj.value(QLatin1String("family")).toString() + QLatin1Char('/') + AObj.value(QLatin1String("table")).toString() +
               QLatin1Char('/') + AObj.value(AName).toString();
    }

    TeVerdict RunChain(const QString& AsKey, quint16 AwPort, int AiDepth) const
    {
        // Deep or looping jumps stop at depth 16 with an unknown verdict.
        if (AiDepth > 16)
            return vdUnknown;
        // Keeps the family and table part of the key: "inet/filter/input" gives "inet/filter/",
        // and a jump target "dhcp" then resolves to "inet/filter/dhcp".
        const QString tablePrefix = AsKey.left(AsKey.lastIndexOf(QLatin1Char('/')) + 1);
        for (const QJsonObject& rule : FRules.value(AsKey)) {
            // Each rule starts as holding; every match statement is ANDed in through Both.
            TeHolds holds = hoYes;
            TeVerdict verdict = vdNone;
            QString target;
            bool isGoto = false;
            for (const QJsonValue& e : rule.value(QLatin1String("expr")).toArray()) {
                const QJsonObject stmt = e.toObject();
                if (stmt.contains(QLatin1String("match")))
                    holds = Both(holds, NftMatch(stmt.value(QLatin1String("match")).toObject(), AwPort));
                else if (stmt.contains(QLatin1String("accept")))
                    verdict = vdAccept;
                else if (stmt.contains(QLatin1String("drop")) || stmt.contains(QLatin1String("reject")))
                    verdict = vdDrop;
                else if (stmt.contains(QLatin1String("jump")) || stmt.contains(QLatin1String("goto"))) {
                    isGoto = stmt.contains(QLatin1String("goto"));
                    target = stmt.value(isGoto ? QLatin1String("goto") : QLatin1String("jump"))
                                 .toObject().value(QLatin1String("target")).toString();
                } else if (stmt.contains(QLatin1String("return"))) {
                    // A return ends the chain only when its rule surely applies; an undecided
                    // return is passed over and later rules still count.
                    if (holds == hoYes)
                        return vdNone;
                }
            }
            if (!target.isEmpty()) {
                // A jump or goto whose condition surely fails is skipped.
                if (holds == hoNo)
                    continue;
                const TeVerdict sub = RunChain(tablePrefix + target, AwPort, AiDepth + 1);
                // An uncertain jump into a chain that may accept or is unknown makes the outcome
                // unknown; a drop found there is ignored, as Hit decides.
                if (holds == hoUndecided) {
                    if (Hit(holds, sub) != vdNone)
                        return vdUnknown;
                } else if (sub != vdNone || isGoto) {
                    return sub;
                }
                continue;
            }
            // A plain rule: "udp dport 67 accept" gives accept for 67 and nothing for 69.
            if (const TeVerdict v = Hit(holds, verdict); v != vdNone)
                return v;
        }
        return vdNone;
    }

    QHash<QString, QJsonObject> FChains;
    QHash<QString, QList<QJsonObject>> FRules;
};

// ---- iptables, from `iptables -S` ----

TeHolds IptablesRuleHolds(const QStringList& ARule, quint16 AwPort, QString& AsTarget)
{
    // Walks the tokens of one "-A" line after the chain name and ANDs each option's condition. A
    // "!" negates only the option that follows it, and the jump or goto target is handed back in
    // AsTarget.
    TeHolds holds = hoYes;
    bool negate = false;
    for (int i = 0; i < ARule.size(); ++i) {
        const QString& t = ARule[i];
        const QString arg = ARule.value(i + 1);
        TeHolds h = hoYes;
        if (t == QLatin1String("!")) {
            negate = true;
            continue;
        }
        if (t == QLatin1String("-p") || t == QLatin1String("--protocol")) {
            // "17" is UDP's IP protocol number, and "all" matches any protocol.
            h = (arg == QLatin1String("udp") || arg == QLatin1String("17") || arg == QLatin1String("all")) ? hoYes : hoNo;
            ++i;
        } else if (t == QLatin1String("--dport") || t == QLatin1String("--destination-port")) {
            h = PortRangeHolds(arg, AwPort) ? hoYes : hoNo;
            ++i;
        } else if (t == QLatin1String("--dports") || t == QLatin1String("--destination-ports")) {
            h = PortListHolds(arg, AwPort) ? hoYes : hoNo;
            ++i;
        } else if (t == QLatin1String("--ctstate") || t == QLatin1String("--state")) {
            // "ESTABLISHED,RELATED" does not hold for a new flow; "NEW,ESTABLISHED" does.
            h = arg.split(QLatin1Char(',')).contains(QLatin1String("NEW")) ? hoYes : hoNo;
            ++i;
        } else if (t == QLatin1String("-i") || t == QLatin1String("--in-interface")) {
            // As in nftables, the loopback interface is no and any other named interface is
            // undecided.
            h = arg == QLatin1String("lo") ? hoNo : hoUndecided;
            ++i;
        } else if (t == QLatin1String("-m") || t == QLatin1String("--match") || t == QLatin1String("--comment") ||
                   t == QLatin1String("--reject-with") || t == QLatin1String("--log-prefix")) {
            ++i;  // a module's name or a note: no condition of its own
            continue;
        } else if (t == QLatin1String("-j") || t == QLatin1String("--jump") || t == QLatin1String("-g") ||
                   t == QLatin1String("--goto")) {
            AsTarget = arg;
            ++i;
            continue;
        } else {
            // Options not known here, such as a source address or a rate limit, leave the rule
            // undecided.
            h = hoUndecided;
            // An option's value is no option of its own.
            if (!arg.startsWith(QLatin1Char('-')) && arg != QLatin1String("!"))
                ++i;
        }
        holds = Both(holds, Negated(h, negate));
        negate = false;
    }
    return holds;
}

// Evaluates a chain's rules in order. User chains registered by "-N" or filled by "-A" are
// descended into. A target that is neither a verdict nor a known chain gives no verdict, so the
// walk goes on.
TeVerdict IptablesRunChain(const QHash<QString, QList<QStringList>>& ARules, const QString& AsChain, quint16 AwPort,
                           int AiDepth)
{
    if (AiDepth > 16)
        return vdUnknown;
    for (const QStringList& rule : ARules.value(AsChain)) {
        QString target;
        const TeHolds holds = IptablesRuleHolds(rule, AwPort, target);
        if (holds == hoNo || target.isEmpty())
            continue;
        TeVerdict verdict = vdNone;
        if (target == QLatin1String("ACCEPT"))
            verdict = vdAccept;
        else if (target == QLatin1String("DROP") || target == QLatin1String("REJECT"))
            verdict = vdDrop;
        else if (target == QLatin1String("RETURN")) {
            if (holds == hoYes)
                return vdNone;
            // An uncertain RETURN is passed over, like in nftables.
            continue;
        } else if (ARules.contains(target))
            verdict = IptablesRunChain(ARules, target, AwPort, AiDepth + 1);
        if (const TeVerdict v = Hit(holds, verdict); v != vdNone)
            return v;
    }
    return vdNone;
}

// ---- ufw, from `ufw status verbose` ----

// The "To" column names the port (possibly after an address or with an interface).
TeHolds UfwToHolds(const QString& AsTo, quint16 AwPort)
{
    // A bare "Anywhere" covers all ports; "Anywhere on eth0" depends on the interface.
    if (AsTo.startsWith(QLatin1String("Anywhere")))
        return AsTo == QLatin1String("Anywhere") ? hoYes : hoUndecided;
    const QStringList parts = AsTo.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString ports = parts.value(0);
    if (parts.size() != 1 && ports[0].isDigit())
        return hoUndecided;  // a port on one address or interface
    // "67,69/udp" gives the ports "67,69" with protocol udp; "22/tcp" is no. Without a slash the
    // rule covers both protocols.
    const qsizetype slash = ports.indexOf(QLatin1Char('/'));
    if (slash >= 0) {
        const QString proto = ports.mid(slash + 1);
        ports = ports.left(slash);
        if (proto != QLatin1String("udp"))
            return hoNo;
    }
    // An application profile (OpenSSH, "Apache Full"): none of the usual ones opens the upgrade ports.
    if (!ports.isEmpty() && !ports[0].isDigit())
        return hoNo;
    return PortListHolds(ports, AwPort) ? hoYes : hoNo;
}
} // namespace

TFirewallCheck::TFirewallCheck(TRunner ARunner) : FRunner(std::move(ARunner))
{
    // An empty runner is replaced by RunTool with the default timeout.
    if (!FRunner)
        FRunner = [](const QString& AsProgram, const QStringList& AArgs) { return RunTool(AsProgram, AArgs, ciDefTimeoutMs); };
}

TeFirewallState TFirewallCheck::Check() const
{
    QList<TeFirewallState> states;
    if (auto out = FRunner(QStringLiteral("nft"), {QStringLiteral("-j"), QStringLiteral("list"), QStringLiteral("ruleset")}))
        states.append(ReadNftJson(*out));
    if (auto out = FRunner(QStringLiteral("iptables"), {QStringLiteral("-S")}))
        states.append(ReadIptables(QString::fromUtf8(*out)));
    if (auto out = FRunner(QStringLiteral("ufw"), {QStringLiteral("status"), QStringLiteral("verbose")}))
        states.append(ReadUfw(QString::fromUtf8(*out)));
    if (auto state = FRunner(QStringLiteral("firewall-cmd"), {QStringLiteral("--state")})) {
        QString listAll;
        if (QString::fromUtf8(*state).trimmed() == QLatin1String("running"))
            listAll = QString::fromUtf8(FRunner(QStringLiteral("firewall-cmd"), {QStringLiteral("--list-all")}).value_or(QByteArray()));
        states.append(ReadFirewalld(QString::fromUtf8(*state), listAll));
    }
    return Combine(states);
}

TeFirewallState TFirewallCheck::Combine(const QList<TeFirewallState>& AStates)
{
    // Blocked from any tool wins; otherwise one open answer is enough, so {unknown, open} gives
    // open, and an empty list gives unknown.
    if (AStates.contains(fsBlocked))
        return fsBlocked;
    return AStates.contains(fsOpen) ? fsOpen : fsUnknown;
}

TeFirewallState TFirewallCheck::ReadNftJson(const QByteArray& AJson)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(AJson, &error);
    // Output that does not parse, or that has no "nftables" array at the top, is unknown.
    if (error.error != QJsonParseError::NoError || !doc.object().value(QLatin1String("nftables")).isArray())
        return fsUnknown;
    return TNftRuleset(doc.object().value(QLatin1String("nftables")).toArray()).Verdict();
}

TeFirewallState TFirewallCheck::ReadIptables(const QString& AsText)
{
    QHash<QString, QList<QStringList>> rules;
    QString inputPolicy;
    for (const QString& line : AsText.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // splitCommand honours quotes, so a quoted comment with spaces stays one token and is
        // skipped together with "--comment".
        QStringList t = QProcess::splitCommand(line.trimmed());
        // "-P INPUT" gives the policy; "-N" registers a chain even while it is empty, so jumps to
        // it are recognised; "-A" stores the tokens after the chain name.
        if (t.size() >= 3 && t[0] == QLatin1String("-P") && t[1] == QLatin1String("INPUT"))
            inputPolicy = t[2];
        else if (t.size() >= 2 && t[0] == QLatin1String("-N"))
            rules.insert(t[1], {});
        else if (t.size() >= 2 && t[0] == QLatin1String("-A"))
            rules[t[1]].append(t.mid(2));
    }
    // Without the built-in chain's policy line the answer is no listing we know.
    if (inputPolicy.isEmpty())
        return fsUnknown;
    QList<TeVerdict> verdicts;
    for (quint16 port : cUpgradePorts) {
        const TeVerdict v = IptablesRunChain(rules, QStringLiteral("INPUT"), port, 0);
        // Any policy other than ACCEPT counts as a drop.
        verdicts.append(v != vdNone ? v : (inputPolicy == QLatin1String("ACCEPT") ? vdAccept : vdDrop));
    }
    return FromVerdicts(verdicts);
}

TeFirewallState TFirewallCheck::ReadUfw(const QString& AsText)
{
    // The first line carries the status; an inactive ufw filters nothing.
    const QStringList lines = AsText.split(QLatin1Char('\n'));
    const QString status = lines.value(0).trimmed();
    if (status == QLatin1String("Status: inactive"))
        return fsOpen;
    if (status != QLatin1String("Status: active"))
        return fsUnknown;
    // ufw denies incoming by default; the verbose listing says so itself.
    TeVerdict byDefault = vdDrop;
    bool inTable = false;
    QList<QStringList> rules;
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("Default:"))) {
            static const QRegularExpression incoming(QStringLiteral("(\\w+) \\(incoming\\)"));
            const QString policy = incoming.match(line).captured(1);
            // From "Default: deny (incoming), allow (outgoing)…" the capture is "deny"; only
            // "allow" counts as accepting.
            byDefault = policy == QLatin1String("allow") ? vdAccept : vdDrop;
        } else if (line.startsWith(QLatin1String("--"))) {
            // The dashed underline of the header starts the rule table.
            inTable = true;
        } else if (inTable && !line.trimmed().isEmpty()) {
            static const QRegularExpression columns(QStringLiteral("\\s{2,}"));
            // Columns are split on two or more spaces because an action such as "ALLOW IN" holds a
            // single space. c[0] is To, c[1] is Action and c[2] is From; IPv6 rows are dropped
            // because the packet is IPv4.
            const QStringList c = line.trimmed().split(columns);
            if (c.size() >= 3 && !c[0].contains(QLatin1String("(v6)")))
                rules.append(c);
        }
    }
    QList<TeVerdict> verdicts;
    for (quint16 port : cUpgradePorts) {
        TeVerdict v = vdNone;
        for (const QStringList& c : rules) {
            const QString action = c[1];
            // Only inbound rules concern the upgrade packets.
            if (action.endsWith(QLatin1String(" OUT")) || action.endsWith(QLatin1String(" FWD")))
                continue;
            // A From column other than "Anywhere" makes the rule depend on the sender, so it is
            // undecided.
            const TeHolds holds = Both(UfwToHolds(c[0], port), c[2] == QLatin1String("Anywhere") ? hoYes : hoUndecided);
            const TeVerdict verdict = action.startsWith(QLatin1String("ALLOW")) || action.startsWith(QLatin1String("LIMIT"))
                                          ? vdAccept
                                          : (action.startsWith(QLatin1String("DENY")) || action.startsWith(QLatin1String("REJECT"))
                                                 ? vdDrop
                                                 : vdNone);
            // Rules are taken in listed order; the first that decides ends the search for this
            // port.
            if ((v = Hit(holds, verdict)) != vdNone)
                break;
        }
        verdicts.append(v != vdNone ? v : byDefault);
    }
    return FromVerdicts(verdicts);
}

TeFirewallState TFirewallCheck::ReadFirewalld(const QString& AsState, const QString& AsListAll)
{
    // A stopped firewalld filters nothing.
    const QString state = AsState.trimmed();
    if (state == QLatin1String("not running"))
        return fsOpen;
    if (state != QLatin1String("running"))
        return fsUnknown;
    QHash<QString, QStringList> fields;
    for (const QString& line : AsListAll.split(QLatin1Char('\n'))) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        // Indented "key: values" lines of the zone listing: "  services: ssh dhcpv6-client" gives
        // services = [ssh, dhcpv6-client].
        if (colon > 0 && line.startsWith(QLatin1Char(' ')))
            fields.insert(line.left(colon).trimmed(), line.mid(colon + 1).split(QLatin1Char(' '), Qt::SkipEmptyParts));
    }
    if (!fields.contains(QStringLiteral("services")) && !fields.contains(QStringLiteral("ports")))
        return fsUnknown;
    const QStringList target = fields.value(QStringLiteral("target"));
    // A zone whose target is ACCEPT lets everything in.
    if (target.contains(QLatin1String("ACCEPT")))
        return fsOpen;
    const QStringList services = fields.value(QStringLiteral("services"));
    // "udp" among the protocols opens every UDP port.
    const bool anyUdp = fields.value(QStringLiteral("protocols")).contains(QLatin1String("udp"));
    for (quint16 port : cUpgradePorts) {
        // The BOOTP port is looked for as the "dhcp" service, the other port as "tftp".
        const QLatin1String service = port == cwBootpPort ? QLatin1String("dhcp") : QLatin1String("tftp");
        bool open = anyUdp || services.contains(service);
        for (const QString& p : fields.value(QStringLiteral("ports")))
            open = open || (p.endsWith(QLatin1String("/udp")) && PortRangeHolds(p.chopped(4), port));
        // One port without an opening is enough for blocked.
        if (!open)
            return fsBlocked;
    }
    return fsOpen;
}

std::optional<QByteArray> TFirewallCheck::RunTool(const QString& AsProgram, const QStringList& AArgs, int AiTimeoutMs)
{
    QProcess process;
    // The tools' own words are read, so they must not be translated.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(env);
    // Standard error is kept apart, so only standard output is returned and read.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(AsProgram, AArgs, QIODevice::ReadOnly);
    if (!process.waitForStarted(AiTimeoutMs))
        return std::nullopt;
    process.closeWriteChannel();
    // On timeout the process is killed and waited for again before giving up.
    if (!process.waitForFinished(AiTimeoutMs)) {
        process.kill();
        process.waitForFinished(AiTimeoutMs);
        return std::nullopt;
    }
    // A crash gives nothing, but a normal exit with any exit code still returns its output.
    if (process.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return process.readAllStandardOutput();
}

QString FirewallStateName(TeFirewallState AState)
{
    // Any value other than open or blocked is named "unknown".
    switch (AState) {
    case fsOpen: return QStringLiteral("open");
    case fsBlocked: return QStringLiteral("blocked");
    default: return QStringLiteral("unknown");
    }
}
