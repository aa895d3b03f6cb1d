#pragma once
// Two modules on one static address cut each other (and often their whole group) off the network. Before a
// profile or sheet goes to several modules, every value that would put a module on a static address is
// compared across the modules.
#include "uProfileApply.h"

#include <QStringList>

class TProfileAddressCheck {
public:
    // The static address `AsValues` give a module: the IPv4 address that follows the mode "STATIC" (any
    // case) among the comma-separated fields, as in "STATIC,10.1.0.50,255.255.0.0,10.1.0.1"; empty when
    // the values set no static address.
    static QString StaticAddress(const QString& AsValues);

    // One message per command and address that `AJobs` would give to more than one module, naming the
    // modules; empty when every static address goes to one module at most.
    static QStringList ClonedAddresses(const QList<TApplyJob>& AJobs);
};
