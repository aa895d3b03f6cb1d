// The list of addresses searched by unicast: what each written form covers, and the messages that refuse a
// malformed list.
#include "uHostList.h"

#include <gtest/gtest.h>

namespace {

struct TAcceptCase {
    const char* sText;
    quint32 iCount;
    const char* sFirst;
    const char* sLast;
};

class HostListAccepts : public ::testing::TestWithParam<TAcceptCase> {};

TEST_P(HostListAccepts, CoversTheWrittenAddresses)
{
    const TAcceptCase& c = GetParam();
    THostList list;
    QString error;
    ASSERT_TRUE(list.Parse(QString::fromUtf8(c.sText), error)) << error.toStdString();
    EXPECT_EQ(list.Count(), c.iCount);
    ASSERT_GT(list.Count(), 0u);
    EXPECT_EQ(THostList::IpText(list.At(0)).toStdString(), c.sFirst);
    EXPECT_EQ(THostList::IpText(list.At(list.Count() - 1)).toStdString(), c.sLast);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, HostListAccepts,
    ::testing::Values(TAcceptCase{"10.3.0.7", 1, "10.3.0.7", "10.3.0.7"},
                      TAcceptCase{"10.3.0.10-40", 31, "10.3.0.10", "10.3.0.40"},
                      TAcceptCase{"10.3.0.250-10.3.1.4", 11, "10.3.0.250", "10.3.1.4"},
                      // A network's own address and its broadcast address are left out ...
                      TAcceptCase{"10.3.0.0/22", 1022, "10.3.0.1", "10.3.3.254"},
                      TAcceptCase{"10.3.0.0/16", 65534, "10.3.0.1", "10.3.255.254"},
                      // ... except where the network has no others.
                      TAcceptCase{"10.3.0.4/31", 2, "10.3.0.4", "10.3.0.5"},
                      TAcceptCase{"10.3.0.9/32", 1, "10.3.0.9", "10.3.0.9"},
                      // An address inside the network names the network, as routers write it.
                      TAcceptCase{"192.168.7.77/24", 254, "192.168.7.1", "192.168.7.254"},
                      // Separators: commas, spaces, line breaks, in any mix; order does not matter.
                      TAcceptCase{"10.3.0.9,\n 10.3.0.7\r\n10.3.0.8 ;10.3.0.1", 4, "10.3.0.1", "10.3.0.9"},
                      // Overlaps count once.
                      TAcceptCase{"10.3.0.10-20, 10.3.0.15-30, 10.3.0.12, 10.3.0.31", 22, "10.3.0.10", "10.3.0.31"},
                      TAcceptCase{"10.3.0.0/24, 10.3.0.100-110", 254, "10.3.0.1", "10.3.0.254"}));

TEST(HostList, EmptyTextIsAnEmptyList)
{
    THostList list;
    QString error;
    EXPECT_TRUE(list.Parse(QStringLiteral(" \n ,"), error));
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.Count(), 0u);
}

TEST(HostList, AddressesRunInOrderAcrossRanges)
{
    THostList list;
    QString error;
    ASSERT_TRUE(list.Parse(QStringLiteral("10.9.0.1-2, 10.3.0.254-10.3.1.1"), error));
    QStringList seen;
    for (quint32 i = 0; i < list.Count(); ++i)
        seen << THostList::IpText(list.At(i));
    EXPECT_EQ(seen.join(QLatin1Char(' ')).toStdString(), "10.3.0.254 10.3.0.255 10.3.1.0 10.3.1.1 10.9.0.1 10.9.0.2");
}

struct TRefuseCase {
    const char* sText;
    const char* sMessagePart;  // what the message must say
};

class HostListRefuses : public ::testing::TestWithParam<TRefuseCase> {};

TEST_P(HostListRefuses, WithAMessageNamingTheItem)
{
    const TRefuseCase& c = GetParam();
    THostList list;
    QString error;
    ASSERT_TRUE(list.Parse(QStringLiteral("10.3.0.1"), error));
    EXPECT_FALSE(list.Parse(QString::fromUtf8(c.sText), error));
    EXPECT_NE(error.indexOf(QString::fromUtf8(c.sMessagePart)), -1) << error.toStdString();
    // Nothing of a refused list is kept to be searched, not even its good items.
    EXPECT_TRUE(list.IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Malformed, HostListRefuses,
    ::testing::Values(TRefuseCase{"10.0.0.300", "10.0.0.300 is no IPv4 address: 300 is above 255"},
                      TRefuseCase{"10.3.0.1, a.b", "a.b is no IPv4 address (four numbers"},
                      TRefuseCase{"10.0.0.9-3", "10.0.0.9-3: the range runs backwards (from 10.0.0.9 down to 10.0.0.3)"},
                      TRefuseCase{"10.0.0.0/8", "10.0.0.0/8: a /8 holds 16777216 addresses; the widest network searched is a /16"},
                      TRefuseCase{"10.0.0.0/33", "10.0.0.0/33: the network's prefix length must be a number from 16 to 32"},
                      TRefuseCase{"10.0.0.0/", "prefix length"},
                      TRefuseCase{"10.1.0", "10.1.0 is no IPv4 address"},
                      TRefuseCase{"10.0.0.5-256", "10.0.0.5-256: the range must end in a number from 0 to 255"},
                      TRefuseCase{"10.0.0.5-x", "the range must end"},
                      TRefuseCase{"10.0.0.5-10.0.0.1", "runs backwards"},
                      TRefuseCase{"255.255.255.255", "cannot be a module's address"},
                      TRefuseCase{"224.0.0.1", "multicast"},
                      TRefuseCase{"0.0.0.0", "cannot be a module's address"},
                      TRefuseCase{"+10.0.0.1", "is no IPv4 address"},
                      // Two /16 networks are more than one search sends.
                      TRefuseCase{"10.3.0.0/16, 10.4.0.0/16", "the list names 131068 addresses; at most 65536"}));

}  // namespace
