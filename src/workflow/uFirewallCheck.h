#pragma once
// TFirewallCheck: would a host firewall drop inbound UDP to the upgrade ports (67 BOOTP, 69 TFTP)? It asks
// each firewall tool it finds (nftables, iptables, ufw, firewalld) in the caller's network namespace, each
// within a time limit, and reads its answer. One tool saying "blocked" is enough; tools that are missing,
// refuse (no rights) or answer something unreadable count as unknown, and unknown never blocks an upgrade.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

enum TeFirewallState { fsUnknown, fsOpen, fsBlocked };

class TFirewallCheck {
public:
    // Runs a tool; its standard output, or nothing when it could not run, failed or ran out of time.
    using TRunner = std::function<std::optional<QByteArray>(const QString& AsProgram, const QStringList& AArgs)>;
    static constexpr int ciDefTimeoutMs = 3000;
    static constexpr quint16 cwBootpPort = 67;
    static constexpr quint16 cwTftpPort = 69;

    explicit TFirewallCheck(TRunner ARunner = {});

    TeFirewallState Check() const;

    // Readers of each tool's answer.
    // `nft -j list ruleset`
    static TeFirewallState ReadNftJson(const QByteArray& AJson);
    // `iptables -S`
    static TeFirewallState ReadIptables(const QString& AsText);
    // `ufw status verbose`
    static TeFirewallState ReadUfw(const QString& AsText);
    // `firewall-cmd --state`, then `firewall-cmd --list-all` (empty when the state is not "running").
    static TeFirewallState ReadFirewalld(const QString& AsState, const QString& AsListAll);

    // Blocked when any answer says so; open when at least one answered and none blocks; else unknown.
    static TeFirewallState Combine(const QList<TeFirewallState>& AStates);

    // Runs a program with QProcess, standard output only, within AiTimeoutMs.
    static std::optional<QByteArray> RunTool(const QString& AsProgram, const QStringList& AArgs, int AiTimeoutMs);

private:
    TRunner FRunner;
};

QString FirewallStateName(TeFirewallState AState);
