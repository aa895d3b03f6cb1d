#pragma once
// Cases about files a user may not read or write, run where permission bits bind: CI runs the tests as root,
// and root reads and writes whatever the bits say.
#include <functional>

// Runs AFn in a forked child. When the tests run as root, the child first gives up root for the unprivileged
// user "nobody" (uid and gid 65534, no supplementary groups); otherwise it keeps the tests' user. GoogleTest
// assertions inside AFn print as they fail, in the child; the call then adds one failure here when any of
// them failed, or when the child could not drop root or ended otherwise than by returning from AFn.
// Whatever AFn opens or makes must be reachable by that user: make its files in the child, or open up the
// folders the parent made for it.
void RunUnprivileged(const std::function<void()>& AFn);
