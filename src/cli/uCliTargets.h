#pragma once
// Modules found by a search that cannot be told apart: one MAC answering from more than one place (two
// networks, or a copied MAC), or one address that more than one module reports.
#include "uDevice.h"

#include <QList>
#include <QStringList>

class THostList;

// One warning per MAC that answers from more than one place and per address more than one module reports.
QStringList DuplicateTargetWarnings(const QList<TDevice*>& ADevs);
// The modules of `ADevs`, one per MAC: of a MAC that answers from several places, the one whose address
// `AHosts` (--hosts) holds when it holds exactly one of them. False with one problem per MAC that stays
// ambiguous: writing "the module with MAC X" would reach whichever answered, or both.
bool OneModulePerMac(const QList<TDevice*>& ADevs, const THostList& AHosts, QList<TDevice*>& AChosen, QStringList& AProblems);
