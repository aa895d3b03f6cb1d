#pragma once
// TQuickActions: the one-click commands of the command database's `perform` table. Each row becomes a
// toolbar button that sends its command text to every selected device, and an entry of the device list's
// row menu that sends it to the device the menu was opened on. They are made the first time a device is
// read and refreshed (captions only) on every read after; rows that leave the table keep their actions.
// The window makes a button when ActionAdded says so and sets its caption on CaptionChanged.
#include <QList>
#include <QObject>
#include <QString>

class TDevListLogic;
class TDmDatabase;
class TParamGridModel;
class TSendHub;

// One quick action as made from its row; the command text and the bold style stay as made.
struct TrQuickAction {
    QString sName;
    QString sCommand;
    bool bBold = false;
    QString sCaption;
};
Q_DECLARE_METATYPE(TrQuickAction)

class TQuickActions : public QObject {
    Q_OBJECT
public:
    // `AGrid` chooses the captions' language.
    TQuickActions(TDmDatabase& ADb, TSendHub& AHub, TDevListLogic& ADevList, const TParamGridModel& AGrid,
                  QObject* AOwner = nullptr);

    // The text a row sends: `AsContent` with "[0d]" and "[0a]" (any letter case) as carriage return and
    // line feed, or "AT+<name>\r" when the content is empty.
    static QString CommandText(const QString& AsName, const QString& AsContent);
    // Object names of a row's toolbar button and of the gap before it.
    static QString ButtonName(const QString& AsName) { return QStringLiteral("btnPfm_") + AsName; }
    static QString SpacerName(const QString& AsName) { return QStringLiteral("spcPfm_") + AsName; }

    // The actions made so far, in the order they were made.
    const QList<TrQuickAction>& Actions() const { return FActions; }
    const TrQuickAction* Find(const QString& AsName) const;

public slots:
    // Makes the actions of rows not seen before and refreshes every row's captions, in table order.
    void Build();
    // A toolbar button was clicked: its command goes to every selected device.
    void SendToSelected(const QString& AsName);

signals:
    // A new action: the window appends its button to the toolbar. Its caption follows at once.
    void ActionAdded(const TrQuickAction& AAction);
    void CaptionChanged(const QString& AsName, const QString& AsCaption);

private:
    int IndexOf(const QString& AsName) const;

    TDmDatabase& FDb;
    TSendHub& FHub;
    TDevListLogic& FDevList;
    const TParamGridModel& FGrid;
    QList<TrQuickAction> FActions;
    // Position of each action's entry among the row menu's added entries.
    QList<int> FMenuEntries;
};
