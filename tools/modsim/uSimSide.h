#pragma once
// The ways simulated modules are reached ("sides": network, serial, upgrade). Each side lives in its own
// files, registers itself with ZYK_SIM_SIDE and declares its own options; main.cpp knows none of them.
//
// Adding a side: write uSimXxx.{h,cpp} in this folder (the build picks up every uSim*.cpp), derive from
// TSimSide, and put `ZYK_SIM_SIDE(TSimXxx)` in the .cpp. Its options are position-independent and land
// in TSimArgs; module options (the ones before each --module) are parsed by main.cpp into TSimModuleCfg.
#include "uSimModule.h"

#include <QMultiHash>
#include <QString>
#include <QTextStream>
#include <functional>
#include <memory>
#include <vector>

struct TSimOption {
    QString sName;        // without the leading "--"
    QString sValueName;   // empty for a switch
    QString sHelp;
};

// Side options as given: name -> values (a switch has one empty value per use).
struct TSimArgs {
    QMultiHash<QString, QString> Values;
    QString sSearchWord;  // --search-word
    bool bLog = false;    // --log: every datagram / block on stderr
    bool Has(const QString& AsName) const { return Values.contains(AsName); }
    QString Value(const QString& AsName, const QString& AsDefault = {}) const { return Values.value(AsName, AsDefault); }
};

class TSimSide {
public:
    virtual ~TSimSide() = default;
    virtual QString sName() const = 0;
    virtual QList<TSimOption> Options() const = 0;
    // Whether this run wants the side (for example the network side unless --no-network).
    virtual bool Wanted(const TSimArgs& AArgs) const = 0;
    // Starts serving the modules (they outlive the side); false with a message on failure.
    virtual bool Start(std::vector<std::unique_ptr<TSimModule>>& AModules, const TSimArgs& AArgs, QString& AsError) = 0;
    // One line for the "ready" report, such as "network: 3 modules on port 48899".
    virtual QString sReadyText() const = 0;
};

using TSimSideFactory = std::function<std::unique_ptr<TSimSide>()>;
std::vector<TSimSideFactory>& SimSideFactories();

struct TSimSideRegistrar {
    explicit TSimSideRegistrar(TSimSideFactory AFactory) { SimSideFactories().push_back(std::move(AFactory)); }
};

#define ZYK_SIM_SIDE(Class) \
    static const TSimSideRegistrar g##Class##Registrar([] { return std::unique_ptr<TSimSide>(new Class()); })

// Trace output of the sides (stderr), used when --log is given.
QTextStream& SimLog();
