// The firewall check reads what nftables, iptables, ufw and firewalld answer, and asks them in the
// caller's own network namespace. The nftables listings below were printed by nft 1.0.6 for the rule sets
// in their comments; the others are the tools' usual listings.
#include "uFirewallCheck.h"
#include "uNetLab.h"
#include "uTestSkip.h"

#include <QTemporaryFile>
#include <gtest/gtest.h>

// Lets gtest print a TeFirewallState by its FirewallStateName in failure messages instead of as a
// bare number. It sits outside the anonymous namespace, at file scope.
void PrintTo(TeFirewallState AState, std::ostream* AOut) { *AOut << FirewallStateName(AState).toStdString(); }

namespace {

// One tool listing and the verdict its reader must give. sWhat is streamed into failure messages
// to name the case, since the loops below keep going after a mismatch.
struct TrCase {
    const char* sWhat;
    const char* sText;
    TeFirewallState Expected;
};

// The metainfo object that nft puts first in a JSON listing. Each case appends its own objects by
// literal concatenation and closes the array with "]}"; the empty rule set is this head alone.
#define NFT_HEAD R"({"nftables": [{"metainfo": {"version": "1.0.6", "release_name": "Lester Gooch #5", "json_schema_version": 1}})"

// nft JSON cases, each with the rule set it lists in the comment above it. A drop policy on a
// filter chain at the input hook blocks unless UDP 67 and 69 are both accepted. Acceptance may
// come by single ports, a set, a range covering them, a chain reached by jump, or an accept of all
// UDP. A reject for 69 blocks even under an accept policy, and an accept that depends on the
// sender gives fsUnknown. Nat chains and ip6 tables do not count, and empty or non-JSON output
// gives fsUnknown.
const TrCase cNftCases[] = {
    {"empty rule set", NFT_HEAD "]}", fsOpen},
    // policy drop; iif "lo" accept; ct state established,related accept; tcp dport 22 accept
    {"drop policy, only ssh",
     NFT_HEAD R"(, {"table": {"family": "inet", "name": "filter", "handle": 1}}, {"chain": {"family": "inet", "table": "filter", "name": "input", "handle": 1, "type": "filter", "hook": "input", "prio": 0, "policy": "drop"}}, {"rule": {"family": "inet", "table": "filter", "chain": "input", "handle": 2, "expr": [{"match": {"op": "==", "left": {"meta": {"key": "iif"}}, "right": "lo"}}, {"accept": null}]}}, {"rule": {"family": "inet", "table": "filter", "chain": "input", "handle": 3, "expr": [{"match": {"op": "in", "left": {"ct": {"key": "state"}}, "right": ["established", "related"]}}, {"accept": null}]}}, {"rule": {"family": "inet", "table": "filter", "chain": "input", "handle": 4, "expr": [{"match": {"op": "==", "left": {"payload": {"protocol": "tcp", "field": "dport"}}, "right": 22}}, {"accept": null}]}}]})",
     fsBlocked},
    // the same with udp dport { 67, 69 } accept
    {"drop policy, upgrade ports open",
     NFT_HEAD R"(, {"table": {"family": "inet", "name": "filter", "handle": 2}}, {"chain": {"family": "inet", "table": "filter", "name": "input", "handle": 1, "type": "filter", "hook": "input", "prio": 0, "policy": "drop"}}, {"rule": {"family": "inet", "table": "filter", "chain": "input", "handle": 2, "expr": [{"match": {"op": "==", "left": {"meta": {"key": "iif"}}, "right": "lo"}}, {"accept": null}]}}, {"rule": {"family": "inet", "table": "filter", "chain": "input", "handle": 3, "expr": [{"match": {"op": "in", "left": {"ct": {"key": "state"}}, "right": ["established", "related"]}}, {"accept": null}]}}, {"rule": {"family": "inet", "table": "filter", "chain": "input", "handle": 5, "expr": [{"match": {"op": "==", "left": {"payload": {"protocol": "udp", "field": "dport"}}, "right": {"set": [67, 69]}}}, {"accept": null}]}}, {"rule": {"family": "inet", "table": "filter", "chain": "input", "handle": 6, "expr": [{"match": {"op": "==", "left": {"payload": {"protocol": "tcp", "field": "dport"}}, "right": 22}}, {"accept": null}]}}]})",
     fsOpen},
    // table ip: udp dport 67 accept, but nothing for 69
    {"only BOOTP open",
     NFT_HEAD R"(, {"table": {"family": "ip", "name": "filter", "handle": 3}}, {"chain": {"family": "ip", "table": "filter", "name": "INPUT", "handle": 1, "type": "filter", "hook": "input", "prio": 0, "policy": "drop"}}, {"rule": {"family": "ip", "table": "filter", "chain": "INPUT", "handle": 2, "expr": [{"match": {"op": "in", "left": {"ct": {"key": "state"}}, "right": ["established", "related"]}}, {"accept": null}]}}, {"rule": {"family": "ip", "table": "filter", "chain": "INPUT", "handle": 3, "expr": [{"match": {"op": "==", "left": {"payload": {"protocol": "udp", "field": "dport"}}, "right": 67}}, {"accept": null}]}}]})",
     fsBlocked},
    // policy accept; udp dport 69 counter reject
    {"reject rule for TFTP",
     NFT_HEAD R"(, {"table": {"family": "inet", "name": "fw", "handle": 4}}, {"chain": {"family": "inet", "table": "fw", "name": "in", "handle": 1, "type": "filter", "hook": "input", "prio": 0, "policy": "accept"}}, {"rule": {"family": "inet", "table": "fw", "chain": "in", "handle": 2, "expr": [{"match": {"op": "==", "left": {"payload": {"protocol": "udp", "field": "dport"}}, "right": 69}}, {"counter": {"packets": 0, "bytes": 0}}, {"reject": {"type": "icmpx", "expr": "port-unreachable"}}]}}]})",
     fsBlocked},
    // udp dport 60-70 accept
    {"port range",
     NFT_HEAD R"(, {"table": {"family": "inet", "name": "filter", "handle": 5}}, {"chain": {"family": "inet", "table": "filter", "name": "input", "handle": 1, "type": "filter", "hook": "input", "prio": 0, "policy": "drop"}}, {"rule": {"family": "inet", "table": "filter", "chain": "input", "handle": 2, "expr": [{"match": {"op": "==", "left": {"payload": {"protocol": "udp", "field": "dport"}}, "right": {"range": [60, 70]}}}, {"accept": null}]}}]})",
     fsOpen},
    // meta l4proto udp jump services (udp dport { 67, 69 } accept; return); counter drop
    {"accepted in a jumped-to chain",
     NFT_HEAD R"(, {"table": {"family": "inet", "name": "filter", "handle": 6}}, {"chain": {"family": "inet", "table": "filter", "name": "services", "handle": 1}}, {"chain": {"family": "inet", "table": "filter", "name": "input", "handle": 2, "type": "filter", "hook": "input", "prio": 0, "policy": "drop"}}, {"rule": {"family": "inet", "table": "filter", "chain": "services", "handle": 4, "expr": [{"match": {"op": "==", "left": {"payload": {"protocol": "udp", "field": "dport"}}, "right": {"set": [67, 69]}}}, {"accept": null}]}}, {"rule": {"family": "inet", "table": "filter", "chain": "services", "handle": 5, "expr": [{"return": null}]}}, {"rule": {"family": "inet", "table": "filter", "chain": "input", "handle": 6, "expr": [{"match": {"op": "==", "left": {"meta": {"key": "iifname"}}, "right": "lo"}}, {"accept": null}]}}, {"rule": {"family": "inet", "table": "filter", "chain": "input", "handle": 7, "expr": [{"match": {"op": "==", "left": {"meta": {"key": "l4proto"}}, "right": "udp"}}, {"jump": {"target": "services"}}]}}, {"rule": {"family": "inet", "table": "filter", "chain": "input", "handle": 8, "expr": [{"counter": {"packets": 0, "bytes": 0}}, {"drop": null}]}}]})",
     fsOpen},
    // ip saddr 192.168.1.0/24 accept: whether the module is in that network is not known here
    {"accept for some senders only",
     NFT_HEAD R"(, {"table": {"family": "inet", "name": "filter", "handle": 7}}, {"chain": {"family": "inet", "table": "filter", "name": "input", "handle": 1, "type": "filter", "hook": "input", "prio": 0, "policy": "drop"}}, {"rule": {"family": "inet", "table": "filter", "chain": "input", "handle": 2, "expr": [{"match": {"op": "==", "left": {"payload": {"protocol": "ip", "field": "saddr"}}, "right": {"prefix": {"addr": "192.168.1.0", "len": 24}}}}, {"accept": null}]}}]})",
     fsUnknown},
    // meta l4proto udp accept
    {"all UDP accepted",
     NFT_HEAD R"(, {"table": {"family": "inet", "name": "filter", "handle": 8}}, {"chain": {"family": "inet", "table": "filter", "name": "input", "handle": 1, "type": "filter", "hook": "input", "prio": 0, "policy": "drop"}}, {"rule": {"family": "inet", "table": "filter", "chain": "input", "handle": 2, "expr": [{"match": {"op": "==", "left": {"meta": {"key": "l4proto"}}, "right": "udp"}}, {"accept": null}]}}]})",
     fsOpen},
    // nat chains on the input hook and an IPv6-only filter drop nothing of IPv4 UDP
    {"nat and ip6 chains only",
     NFT_HEAD R"(, {"table": {"family": "ip", "name": "nat", "handle": 9}}, {"chain": {"family": "ip", "table": "nat", "name": "prerouting", "handle": 1, "type": "nat", "hook": "prerouting", "prio": -100, "policy": "accept"}}, {"chain": {"family": "ip", "table": "nat", "name": "input", "handle": 2, "type": "nat", "hook": "input", "prio": 100, "policy": "accept"}}, {"table": {"family": "ip6", "name": "filter", "handle": 10}}, {"chain": {"family": "ip6", "table": "filter", "name": "input", "handle": 1, "type": "filter", "hook": "input", "prio": 0, "policy": "drop"}}]})",
     fsOpen},
    {"no output (no rights)", "", fsUnknown},
    {"not JSON", "table inet filter {\n\tchain input {\n", fsUnknown},
};

// Rule-spec listings: -P sets a chain's policy, -N makes a chain and -A appends a rule. An ACCEPT
// policy with no rules is open, while a DROP policy needs UDP 67 and 69 accepted. A multiport list
// with 67 plus the range 68:70 covering 69 is enough. A final catch-all REJECT blocks despite an
// ACCEPT policy, and rules in user chains reached by -j are followed, as in ufw's set. "! -p tcp"
// accepts UDP, while a sender-limited accept and no output are both unknown.
const TrCase cIptablesCases[] = {
    {"nothing set", "-P INPUT ACCEPT\n-P FORWARD ACCEPT\n-P OUTPUT ACCEPT\n", fsOpen},
    {"drop policy, ssh only",
     "-P INPUT DROP\n-P FORWARD DROP\n-P OUTPUT ACCEPT\n-A INPUT -i lo -j ACCEPT\n"
     "-A INPUT -m conntrack --ctstate RELATED,ESTABLISHED -j ACCEPT\n-A INPUT -p tcp -m tcp --dport 22 -j ACCEPT\n",
     fsBlocked},
    {"drop policy, upgrade ports open",
     "-P INPUT DROP\n-P FORWARD DROP\n-P OUTPUT ACCEPT\n-A INPUT -i lo -j ACCEPT\n"
     "-A INPUT -m conntrack --ctstate RELATED,ESTABLISHED -j ACCEPT\n-A INPUT -p udp -m udp --dport 67 -j ACCEPT\n"
     "-A INPUT -p udp -m udp --dport 69 -j ACCEPT\n",
     fsOpen},
    {"multiport and a range",
     "-P INPUT DROP\n-P FORWARD ACCEPT\n-P OUTPUT ACCEPT\n-A INPUT -p udp -m multiport --dports 53,67,123 -j ACCEPT\n"
     "-A INPUT -p udp -m udp --dport 68:70 -j ACCEPT\n",
     fsOpen},
    {"final reject (classic server set)",
     "-P INPUT ACCEPT\n-P FORWARD ACCEPT\n-P OUTPUT ACCEPT\n-A INPUT -m state --state RELATED,ESTABLISHED -j ACCEPT\n"
     "-A INPUT -p icmp -j ACCEPT\n-A INPUT -i lo -j ACCEPT\n-A INPUT -p tcp -m state --state NEW -m tcp --dport 22 -j ACCEPT\n"
     "-A INPUT -j REJECT --reject-with icmp-host-prohibited\n-A FORWARD -j REJECT --reject-with icmp-host-prohibited\n",
     fsBlocked},
    {"ufw's chains with the ports allowed",
     "-P INPUT DROP\n-P FORWARD DROP\n-P OUTPUT ACCEPT\n-N ufw-before-input\n-N ufw-after-input\n-N ufw-user-input\n"
     "-N ufw-skip-to-policy-input\n-N ufw-logging-deny\n-A INPUT -j ufw-before-input\n-A INPUT -j ufw-after-input\n"
     "-A ufw-after-input -p udp -m udp --dport 137 -j ufw-skip-to-policy-input\n"
     "-A ufw-after-input -m addrtype --dst-type BROADCAST -j ufw-skip-to-policy-input\n"
     "-A ufw-before-input -i lo -j ACCEPT\n-A ufw-before-input -m conntrack --ctstate RELATED,ESTABLISHED -j ACCEPT\n"
     "-A ufw-before-input -m conntrack --ctstate INVALID -j ufw-logging-deny\n"
     "-A ufw-before-input -m conntrack --ctstate INVALID -j DROP\n"
     "-A ufw-before-input -p udp -m udp --sport 67 --dport 68 -j ACCEPT\n-A ufw-before-input -j ufw-user-input\n"
     "-A ufw-logging-deny -m limit --limit 3/min --limit-burst 10 -j LOG --log-prefix \"[UFW BLOCK] \"\n"
     "-A ufw-skip-to-policy-input -j DROP\n-A ufw-user-input -p tcp -m tcp --dport 22 -j ACCEPT\n"
     "-A ufw-user-input -p udp -m udp --dport 67 -j ACCEPT\n-A ufw-user-input -p udp -m udp --dport 69 -j ACCEPT\n",
     fsOpen},
    {"negated protocol", "-P INPUT DROP\n-A INPUT ! -p tcp -j ACCEPT\n", fsOpen},
    {"accept from one network only", "-P INPUT DROP\n-A INPUT -s 192.168.1.0/24 -j ACCEPT\n", fsUnknown},
    {"no output (no rights)", "", fsUnknown},
};

// ufw status listings. Inactive is open; active with a deny-incoming default needs UDP 67 and 69
// allowed, and "67,69/udp" is read as both ports. The TFTP case shows that list order counts: a
// DENY for 69/udp above a wider ALLOW for 60:80 blocks even with an allow default. An allow from
// one network only is unknown, as is empty output when ufw needs root.
const TrCase cUfwCases[] = {
    {"inactive", "Status: inactive\n", fsOpen},
    {"active, ssh only",
     "Status: active\nLogging: on (low)\nDefault: deny (incoming), allow (outgoing), disabled (routed)\nNew profiles: skip\n\n"
     "To                         Action      From\n--                         ------      ----\n"
     "22/tcp                     ALLOW IN    Anywhere\n22/tcp (v6)                ALLOW IN    Anywhere (v6)\n\n",
     fsBlocked},
    {"active, upgrade ports allowed",
     "Status: active\nLogging: on (low)\nDefault: deny (incoming), allow (outgoing), disabled (routed)\nNew profiles: skip\n\n"
     "To                         Action      From\n--                         ------      ----\n"
     "OpenSSH                    ALLOW IN    Anywhere\n67,69/udp                  ALLOW IN    Anywhere\n"
     "OpenSSH (v6)               ALLOW IN    Anywhere (v6)\n67,69/udp (v6)             ALLOW IN    Anywhere (v6)\n\n",
     fsOpen},
    {"active, TFTP denied before a wide allow",
     "Status: active\nLogging: on (low)\nDefault: allow (incoming), allow (outgoing), disabled (routed)\nNew profiles: skip\n\n"
     "To                         Action      From\n--                         ------      ----\n"
     "69/udp                     DENY IN     Anywhere\n60:80/udp                  ALLOW IN    Anywhere\n\n",
     fsBlocked},
    {"active, allowed from the LAN only",
     "Status: active\nLogging: on (low)\nDefault: deny (incoming), allow (outgoing), disabled (routed)\nNew profiles: skip\n\n"
     "To                         Action      From\n--                         ------      ----\n"
     "Anywhere                   ALLOW IN    192.168.1.0/24\n\n",
     fsUnknown},
    {"root needed (no output)", "", fsUnknown},
};

// firewalld is read from two answers, its state query and its zone listing, so each case carries
// both texts.
struct TrFirewalldCase {
    const char* sWhat;
    const char* sState;
    const char* sListAll;
    TeFirewallState Expected;
};

// One active zone listing in firewalld's layout, where only target, services, ports and protocols
// vary. The interface and every other line are the same in all cases.
#define FWD_ZONE(target, services, ports, protocols)                                                              \
    "public (active)\n  target: " target "\n  icmp-block-inversion: no\n  interfaces: eth0\n  sources: \n"        \
    "  services: " services "\n  ports: " ports "\n  protocols: " protocols "\n  forward: yes\n  masquerade: no\n" \
    "  forward-ports: \n  source-ports: \n  icmp-blocks: \n  rich rules: \n"

// Not running is open whatever the listing holds. A running default-target zone needs DHCP and
// TFTP let in, by the services dhcp and tftp, by 67/udp and 69/udp, or by a port range covering
// both. 69 as TCP only still blocks. Target ACCEPT opens with empty lists, while running with no
// listing, or no state answer at all, is unknown.
const TrFirewalldCase cFirewalldCases[] = {
    {"not running", "not running\n", "", fsOpen},
    {"default zone", "running\n", FWD_ZONE("default", "dhcpv6-client mdns ssh", "", ""), fsBlocked},
    {"services dhcp and tftp", "running\n", FWD_ZONE("default", "dhcp dhcpv6-client ssh tftp", "", ""), fsOpen},
    {"ports", "running\n", FWD_ZONE("default", "ssh", "67/udp 69/udp", ""), fsOpen},
    {"port range", "running\n", FWD_ZONE("default", "ssh", "60-70/udp", ""), fsOpen},
    {"TFTP as TCP only", "running\n", FWD_ZONE("default", "dhcp ssh", "69/tcp", ""), fsBlocked},
    {"trusted zone", "running\n", FWD_ZONE("ACCEPT", "", "", ""), fsOpen},
    {"running but no listing", "running\n", "", fsUnknown},
    {"no answer", "", "", fsUnknown},
};

} // namespace

// ReadNftJson takes the raw bytes nft printed; the other readers take text decoded from UTF-8.
TEST(FirewallCheck, ReadsNftablesListings)
{
    for (const TrCase& c : cNftCases)
        EXPECT_EQ(TFirewallCheck::ReadNftJson(QByteArray(c.sText)), c.Expected) << c.sWhat;
}

TEST(FirewallCheck, ReadsIptablesListings)
{
    for (const TrCase& c : cIptablesCases)
        EXPECT_EQ(TFirewallCheck::ReadIptables(QString::fromUtf8(c.sText)), c.Expected) << c.sWhat;
}

TEST(FirewallCheck, ReadsUfwStatus)
{
    for (const TrCase& c : cUfwCases)
        EXPECT_EQ(TFirewallCheck::ReadUfw(QString::fromUtf8(c.sText)), c.Expected) << c.sWhat;
}

// ReadFirewalld gets the state answer first and the zone listing second.
TEST(FirewallCheck, ReadsFirewalldState)
{
    for (const TrFirewalldCase& c : cFirewalldCases)
        EXPECT_EQ(TFirewallCheck::ReadFirewalld(QString::fromUtf8(c.sState), QString::fromUtf8(c.sListAll)), c.Expected)
            << c.sWhat;
}

TEST(FirewallCheck, OneBlockingToolIsEnoughAndSilentToolsDoNotBlock)
{
    // Each row gives every tool's answer for one run of Check. std::nullopt means the tool gave no
    // answer at all, as a missing program does, while an empty QByteArray is an answer with
    // nothing in it.
    struct {
        const char* sWhat;
        std::optional<QByteArray> Nft, Iptables, Ufw, FirewalldState;
        TeFirewallState Expected;
    } rows[] = {
        {"no tool answers", std::nullopt, std::nullopt, std::nullopt, std::nullopt, fsUnknown},
        {"nft open, ufw blocks", QByteArray(cNftCases[0].sText), std::nullopt, QByteArray(cUfwCases[1].sText),
         std::nullopt, fsBlocked},
        {"nft blocks alone", QByteArray(cNftCases[1].sText), std::nullopt, std::nullopt, std::nullopt, fsBlocked},
        {"iptables open, the rest unreadable", QByteArray(""), QByteArray(cIptablesCases[0].sText), QByteArray(""),
         std::nullopt, fsOpen},
        {"firewalld not running", std::nullopt, std::nullopt, std::nullopt, QByteArray("not running\n"), fsOpen},
    };
    // The rows fix how answers combine. With no answers the result is unknown, and one blocking
    // tool makes it blocked even next to an open one. An open answer is not undone by tools whose
    // output cannot be read, such as the empty nft and ufw answers in the fourth row.
    for (const auto& r : rows) {
        QStringList asked;
        // Check runs the tools through the callback given to its constructor. This one logs each
        // call as program plus arguments and answers from the current row; check is destroyed at
        // the end of each pass, before r changes.
        TFirewallCheck check([&](const QString& AsProgram, const QStringList& AArgs) -> std::optional<QByteArray> {
            asked.append(AsProgram + QLatin1Char(' ') + AArgs.join(QLatin1Char(' ')));
            if (AsProgram == QLatin1String("nft"))
                return r.Nft;
            if (AsProgram == QLatin1String("iptables"))
                return r.Iptables;
            if (AsProgram == QLatin1String("ufw"))
                return r.Ufw;
            // Any program other than nft, iptables and ufw gets FirewalldState, so every firewalld
            // query in a run receives the same text.
            return r.FirewalldState;
        });
        EXPECT_EQ(check.Check(), r.Expected) << r.sWhat;
        // Whatever the other answers are, nft is asked for its ruleset as JSON.
        EXPECT_TRUE(asked.contains(QLatin1String("nft -j list ruleset"))) << r.sWhat;
    }
}

TEST(FirewallCheck, AMissingToolIsNoAnswer)
{
    // A program path that does not exist gives no value at all, not an empty answer.
    EXPECT_FALSE(TFirewallCheck::RunTool(QStringLiteral("/nonexistent/nft"), {}, 1000).has_value());
}

// The check asks the tools in the namespace it is called from: a drop policy in a namespace of our own
// is seen from inside it and nowhere else.
TEST(FirewallCheckNetns, SeesAnInputChainWithPolicyDropInItsOwnNamespace)
{
    // Skips where TNetLab::SkipReason gives a reason, or where nft gives no answer to --version.
    if (const QString why = TNetLab::SkipReason(); !why.isEmpty())
        ZYK_SKIP(why.toStdString());
    if (!TFirewallCheck::RunTool(QStringLiteral("nft"), {QStringLiteral("--version")}, 5000))
        ZYK_SKIP("nft is not installed");
    TNetLab lab;
    // Two namespaces: the rules go into closed, while open keeps an empty rule set to compare
    // with.
    const QString closed = lab.AddNs(QStringLiteral("fwc"));
    const QString open = lab.AddNs(QStringLiteral("fwo"));
    // On failure, sError says why the lab could not be set up.
    ASSERT_TRUE(lab.IsOk()) << lab.sError().toStdString();

    QTemporaryFile rules;
    ASSERT_TRUE(rules.open());
    // An input hook with policy drop that lets in only loopback and TCP 22. Nothing accepts UDP 67
    // or 69, just as in the "drop policy, only ssh" case above.
    rules.write("table inet filter {\n"
                "chain input {\n"
                "type filter hook input priority 0; policy drop;\n"
                "iif \"lo\" accept\n"
                "tcp dport 22 accept\n"
                "}\n"
                "}\n");
    // nft reads the file by its name, so the buffered bytes must reach the file before nft runs.
    rules.flush();
    QString output;
    // nft -f loads the rules inside closed; a non-zero exit fails the test and prints what nft
    // wrote.
    ASSERT_EQ(lab.Run(closed, {QStringLiteral("nft"), QStringLiteral("-f"), rules.fileName()}, &output), 0)
        << output.toStdString();

    {
        // While in lives, the check runs inside closed; the braces end that stay before open is
        // entered.
        TNetLab::TEnter in(closed);
        ASSERT_TRUE(in.IsOk());
        // A default-constructed TFirewallCheck asks the real tools.
        EXPECT_EQ(TFirewallCheck().Check(), fsBlocked);
    }
    {
        TNetLab::TEnter in(open);
        ASSERT_TRUE(in.IsOk());
        // In the other namespace the same check finds no drop policy and reports open, so the
        // rules loaded into closed are not seen from outside it.
        EXPECT_EQ(TFirewallCheck().Check(), fsOpen);
    }
}
