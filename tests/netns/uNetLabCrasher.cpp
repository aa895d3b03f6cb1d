// Builds a two-network lab, prints its prefix and kills itself without any clean-up.
#include "uNetLab.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TTwoLanLab lab;
    std::printf("%s %s\n", qPrintable(lab.sPrefix()), lab.IsOk() ? "built" : qPrintable(lab.sError()));
    std::fflush(stdout);
    lab.Spawn(lab.sLan1, QStringLiteral("sleep"), {QStringLiteral("60")});
    std::raise(SIGKILL);
    return 0;
}
