#pragma once
// What the upgrade's fuzz targets share: a broken property aborts the run with its name.
#include <cstdio>
#include <cstdlib>

inline void Check(bool AbHolds, const char* AsWhat)
{
    if (!AbHolds) {
        std::fprintf(stderr, "property broken: %s\n", AsWhat);
        std::abort();
    }
}
