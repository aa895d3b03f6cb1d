/*
 * Keeps the side registry and the stderr trace stream as function-local statics, so registrars
 * that run during static initialization find them built.
 */
#include "uSimSide.h"

std::vector<TSimSideFactory>& SimSideFactories()
{
    static std::vector<TSimSideFactory> factories;
    return factories;
}

QTextStream& SimLog()
{
    static QTextStream err(stderr);
    return err;
}
