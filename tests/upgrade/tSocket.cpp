// The socket owner: a descriptor is closed exactly once, by whoever holds it last.
#include "uSocket.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
bool IsOpenFd(int AiFd) { return ::fcntl(AiFd, F_GETFD) != -1; }
} // namespace

TEST(Socket, OwnsItsDescriptorUntilItGoesOrHandsItOver)
{
    int first = -1;
    {
        TSocket a = TSocket::OpenUdp();
        ASSERT_TRUE(a.IsOpen());
        first = a.Fd();
        EXPECT_TRUE(::fcntl(first, F_GETFD) & FD_CLOEXEC);  // no child process inherits it

        TSocket b = std::move(a);
        EXPECT_FALSE(a.IsOpen());
        EXPECT_EQ(b.Fd(), first);
        a = TSocket();  // assigning to the emptied one closes nothing
        EXPECT_TRUE(IsOpenFd(first));

        TSocket c = TSocket::OpenUdp(true);
        const int second = c.Fd();
        EXPECT_TRUE(::fcntl(second, F_GETFL) & O_NONBLOCK);
        b = std::move(c);  // the first goes, the second moves over
        EXPECT_FALSE(IsOpenFd(first));
        EXPECT_EQ(b.Fd(), second);

        const int released = b.Release();
        EXPECT_FALSE(b.IsOpen());
        EXPECT_TRUE(IsOpenFd(released));
        ::close(released);
        first = second;
    }
    EXPECT_FALSE(IsOpenFd(first));
}

TEST(Socket, BindsAndReportsItsAddressOrWhyNot)
{
    TSocket socket = TSocket::OpenUdp();
    ASSERT_TRUE(socket.Bind(QHostAddress(QHostAddress::LocalHost), 0));
    const sockaddr_in local = socket.LocalAddress();
    EXPECT_EQ(TSocket::HostAddress(local), QHostAddress(QHostAddress::LocalHost));
    EXPECT_NE(TSocket::Port(local), 0);
    const sockaddr_in again = TSocket::ToSockAddr(TSocket::HostAddress(local), TSocket::Port(local));
    EXPECT_EQ(again.sin_addr.s_addr, local.sin_addr.s_addr);
    EXPECT_EQ(again.sin_port, local.sin_port);

    // An address no interface holds (documentation range) cannot be bound; the system says why.
    TSocket other = TSocket::OpenUdp();
    EXPECT_FALSE(other.Bind(QHostAddress(QStringLiteral("192.0.2.1")), 0));
    EXPECT_FALSE(TSocket::LastError().isEmpty());
    EXPECT_TRUE(other.IsOpen());

    // An empty owner refuses everything without touching a descriptor.
    TSocket none;
    EXPECT_FALSE(none.Bind(QHostAddress(QHostAddress::LocalHost), 0));
    EXPECT_EQ(TSocket::Port(none.LocalAddress()), 0);
    none.Shutdown();
}
