#pragma once
// What the file readers' fuzz targets share: a broken property aborts the run with its name.
#include <QByteArray>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

inline void Check(bool AbHolds, const char* AsWhat)
{
    if (!AbHolds) {
        std::fprintf(stderr, "property broken: %s\n", AsWhat);
        std::abort();
    }
}

inline QByteArray Bytes(const uint8_t* AData, size_t ASize) { return QByteArray(reinterpret_cast<const char*>(AData), qsizetype(ASize)); }
