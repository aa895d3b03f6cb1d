#pragma once
// Parameters of an AT command: their description from the command database and three value slots.
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// Splits a comma list of parameter values. Only "," separates; spaces and every other character belong to
// the items. An item that starts with a double quote runs to the next lone double quote ("" inside stands for
// one), the quotes are not part of the value, and a quote that is never closed runs to the end of the text;
// characters between a closing quote and the next "," still belong to that item. Two adjacent commas give an
// empty item, a final comma a final empty item, an empty text no items. With `AiMaxItems` >= 0 splitting
// stops once that many items have been read (the rest of the text is not looked at).
QStringList SplitParamList(const QString& AsText, qsizetype AiMaxItems = -1);

// Splits a text the way discovery answers are split: as SplitParamList, except that outside quotes every
// character with code 1 to 32 (space, CR, LF, tab, other controls) also separates items, runs of them count
// as one separator, and leading and trailing ones give no items ("a , b" gives a and b; "a,b," gives a, b and
// a final empty item, "a,b, " only a and b).
QStringList SplitQuotedText(const QString& AsText, QChar ADelimiter, qsizetype AiMaxItems = -1);

// Joins values into a comma list that SplitParamList reads back unchanged: a value that contains "," or
// starts with a double quote is quoted, its quotes doubled.
QString JoinParamList(const QStringList& AValues);

// One value field of an AT command.
class TOdrParam {
public:
    // Numbers of the value slots for the indexed accessor.
    static constexpr int ciDefSlot = -1;      // the default from the database
    static constexpr int ciQueriedSlot = 0;   // the value last read from the module
    static constexpr int ciChangedSlot = 1;   // the value the user entered

    QString sParamOwnCmd() const { return FsParamOwnCmd; }
    void setsParamOwnCmd(const QString& v) { FsParamOwnCmd = v; }
    QString sParamType() const { return FsParamType; }
    void setsParamType(const QString& v) { FsParamType = v; }
    QString sParamName() const { return FsParamName; }
    void setsParamName(const QString& v) { FsParamName = v; }
    QString sParamCaption() const { return FsParamCaption; }
    void setsParamCaption(const QString& v) { FsParamCaption = v; }
    QString sParamCaptionEn() const { return FsParamCaptionEn; }
    void setsParamCaptionEn(const QString& v) { FsParamCaptionEn = v; }
    QString sParamHint() const { return FsParamHint; }
    void setsParamHint(const QString& v) { FsParamHint = v; }
    QString sParamOptional() const { return FsParamOptional; }
    void setsParamOptional(const QString& v) { FsParamOptional = v; }
    QString sParamDef() const { return FsParamDef; }
    void setsParamDef(const QString& v) { FsParamDef = v; }
    QString sParamQueried() const { return FsParamQueried; }
    void setsParamQueried(const QString& v) { FsParamQueried = v; }
    QString sParamChanged() const { return FsParamChanged; }
    void setsParamChanged(const QString& v) { FsParamChanged = v; }

    // The value slots by number: -1 default, 0 queried, 1 changed. Reading any other number gives the
    // default; writing any other number does nothing.
    QString sParamValue(int AiIndex) const;
    void setsParamValue(int AiIndex, const QString& AsValue);

    // The queried and the changed value differ.
    bool bIsChanged() const { return FsParamQueried != FsParamChanged; }

private:
    QString FsParamOwnCmd;
    QString FsParamType;
    QString FsParamName;
    QString FsParamCaption;
    QString FsParamCaptionEn;
    QString FsParamHint;
    QString FsParamOptional;
    QString FsParamDef;
    QString FsParamQueried;
    QString FsParamChanged;
};

// The parameters of one command, in the order their values follow "=" in a set command; owns its items.
class TOdrParams {
public:
    TOdrParams() = default;
    TOdrParams(const TOdrParams&) = delete;
    TOdrParams& operator=(const TOdrParams&) = delete;

    // Appends a new empty parameter and returns it.
    TOdrParam* Add();
    // The parameter at a zero-based position, or nullptr outside the list.
    TOdrParam* GetItem(int AiIndex) const;
    int Count() const { return int(FItems.size()); }
    void Clear() { FItems.clear(); }

    // Reading joins the slot's values with JoinParamList; writing splits the text with SplitParamList and
    // gives item i to parameter i: missing items become empty values, extra items are ignored, and a list
    // without parameters changes nothing.
    QString sParamsDef() const { return sParamsSlot(TOdrParam::ciDefSlot); }
    void setsParamsDef(const QString& AsText) { setsParamsSlot(TOdrParam::ciDefSlot, AsText); }
    QString sParamsQueried() const { return sParamsSlot(TOdrParam::ciQueriedSlot); }
    void setsParamsQueried(const QString& AsText) { setsParamsSlot(TOdrParam::ciQueriedSlot, AsText); }
    QString sParamsChanged() const { return sParamsSlot(TOdrParam::ciChangedSlot); }
    void setsParamsChanged(const QString& AsText) { setsParamsSlot(TOdrParam::ciChangedSlot, AsText); }

    // Any parameter's queried and changed values differ.
    bool bIsParamsChanged() const;

private:
    QString sParamsSlot(int AiSlot) const;
    void setsParamsSlot(int AiSlot, const QString& AsText);

    std::vector<std::unique_ptr<TOdrParam>> FItems;
};
