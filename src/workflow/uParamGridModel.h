#pragma once
// TParamGridModel: the parameter grid as a tree, without widgets. Rebuilt from the command database's
// categories and one device's query orders on every read: a summary row for the selected devices, the
// device's row, the category tree, and under it one command row per AT command with one editor per
// parameter. Rows carry stable names ("cxGrid_Devs_SelectedCount", "cxGrid_Dev_Dev", "cxGrid_Catg_<name>",
// "cxGrid_Cmd_<word>") so the read and write workflows find a command's row again.
//
// Shape for a view: column 0 is the caption column; column 1 + i is editor i of a command row (columnCount
// is 1 + the largest editor count of the grid; a row with fewer editors has empty, disabled cells there).
// Roles (every row, column 0 unless said otherwise):
//   Qt::DisplayRole     category: its caption; command row: its editors' captions joined with ", ";
//                       editor cell: its value as text
//   Qt::EditRole        editor cell: its value (a null QVariant when unset); setData() on it is a user's
//                       committed edit and emits EditorValueCommitted when the value's text changed
//   Qt::ToolTipRole     category: its hint; editor cell: the parameter's hint
//   Qt::BackgroundRole  every cell of a command row: light yellow while waiting, red after a failed or timed
//                       out read, none otherwise
//   Qt::FontRole        category: the header font (summary row: bold 8 pt; device and categories: bold 10 pt)
//   Qt::ForegroundRole  category: the header colour (summary row red, others RGB(0, 0, 64))
//   grRowName           QString: the row's name
//   grRowKind           int TeGridRowKind
//   grImageIndex        int: 0 device row, 1 summary row, -1 none; editor cell: 6 while it carries the
//                       click marker, else -1
//   grHeaderStyle       int TeHeaderStyle (categories)
//   grContentStyle      int TeContentStyle (command rows, every column)
//   grExpanded          bool (categories): expanded; setData() with it mirrors the view's expand/collapse
//   grEditorCount       int (command rows)
//   grEditorKind        int TeEditorKind (editor cell)
//   grParamType         QString (editor cell): the database's editor name
//   grOptions           QStringList (editor cell): the drop-down's items or the radio buttons' captions
//   grCaption           QString (editor cell): the editor's caption
//   grMarked            bool (editor cell): carries the click marker
//   Qt::AccessibleTextRole         editor cell: "caption: value"
//   Qt::AccessibleDescriptionRole  every cell of a command row: its read state (waiting, success, failure, not read)
#include <QAbstractItemModel>
#include <QHash>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class TDevice;
class TDmDatabase;
class TOdrParam;
class TSendHub;

enum TeGridRowKind { rkCategory = 0, rkCommand = 1 };
enum TeHeaderStyle { hsNone = 0, hsImp = 1, hsCatgDef = 2 };
// Content style of a command row: what the row's last read left it as.
enum TeContentStyle { csUnExecuted = 0, csWaitQueryResult = 1, csQueryResultSuccess = 2, csQueryResultFailure = 3 };
// Editor kinds: a drop-down that also takes typed text, radio buttons in two columns, one-line text.
enum TeEditorKind { ekComboBox = 0, ekRadioGroup = 1, ekTextEdit = 2 };

// Language identifiers the captions know without a dictionary.
inline constexpr int ciLangEnglish = 1033;
inline constexpr int ciLangChinese = 2052;

class TParamGridModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum TeGridRole {
        grRowName = Qt::UserRole + 1,
        grRowKind,
        grImageIndex,
        grHeaderStyle,
        grContentStyle,
        grExpanded,
        grEditorCount,
        grEditorKind,
        grParamType,
        grOptions,
        grCaption,
        grMarked,
    };
    enum TeGridImage { giNone = -1, giDevice = 0, giSummary = 1, giMarker = 6 };

    // The caption of a dictionary key in a language other than English and Chinese: the key's translation
    // (which may be empty); a key the dictionary lacks is added with the English caption, which is returned.
    using TCaptionDictionary = std::function<QString(const QString& AsKey, const QString& AsCaptionEn)>;

    TParamGridModel(TDmDatabase& ADb, TSendHub& AHub, QObject* AOwner = nullptr);
    ~TParamGridModel() override;

    // Rebuilds the whole grid for `ADev` from the database's categories and the device's query orders
    // (rebuilt by the caller right before). nullptr leaves the grid empty.
    void BuildParamGrid(TDevice* ADev);
    // Removes every row.
    void Clear();
    // Creates or refreshes the summary row of the selected devices, first among the top-level rows, and
    // says whether the quick-action bar (with the set-all button) shows.
    void UpdateDevsRow();
    bool bQuickBarVisible() const { return FbQuickBarVisible; }

    // The first row in top-to-bottom order (every category expanded) whose name equals `AsName`, ignoring
    // the case of ASCII letters; column 0. Invalid for none.
    QModelIndex GridRowByName(const QString& AsName) const;
    // A command row's command word (its first editor's parameter's), or an empty text.
    QString GetsCmdWordByGridRow(const QModelIndex& ARow) const;
    // A command row's editor values as text, in order, joined with "," (no quoting).
    QString GetsParamsByGridRow(const QModelIndex& ARow) const;
    // Every ancestor of the row is expanded.
    bool GetCmdRowVisiable(const QModelIndex& ARow) const;
    // Every row in top-to-bottom order (every category expanded); column 0.
    QModelIndexList FlatRows() const;
    bool bIsCommandRow(const QModelIndex& ARow) const;
    bool bIsCategoryRow(const QModelIndex& ARow) const;

    // Language of the captions: 0 for the built-in English, otherwise a language identifier.
    int iLanguage() const { return FiLanguage; }
    void setiLanguage(int AiLanguage) { FiLanguage = AiLanguage; }
    void SetCaptionDictionary(TCaptionDictionary ADictionary) { FDictionary = std::move(ADictionary); }
    QString LocalizedCaption(const QString& AsKey, const QString& AsCaption, const QString& AsCaptionEn) const;
    // The shown rows' captions again, in the current language: the summary and device rows' texts and the
    // categories' and editors' database captions. Values, styles and expansion stay.
    void RefreshCaptions();

    // Editor `AiEditor` of a command row: its cell, parameter and value.
    QModelIndex EditorIndex(const QModelIndex& ARow, int AiEditor) const;
    TOdrParam* EditorParam(const QModelIndex& ARow, int AiEditor) const;
    QVariant EditorValue(const QModelIndex& ARow, int AiEditor) const;
    int EditorCount(const QModelIndex& ARow) const;
    // Sets a command row's editor values and content style as a reply does: never a user's edit.
    void SetRowValues(const QModelIndex& ARow, const QStringList& AValues);
    void SetContentStyle(const QModelIndex& ARow, TeContentStyle AStyle);
    TeContentStyle ContentStyle(const QModelIndex& ARow) const;
    bool bExpanded(const QModelIndex& ARow) const;
    void SetExpanded(const QModelIndex& ARow, bool AbExpanded);

    // A click ended on `ARow`, over editor `AiEditor` (-1 for none): the category or command row under
    // the click is remembered and the editor carries the click marker (an earlier marker goes).
    void RowClicked(const QModelIndex& ARow, int AiEditor);
    QModelIndex PrevHitCatgRow() const;
    QModelIndex PrevHitCmdRow() const;
    // The editor cell carrying the click marker, or invalid.
    QModelIndex PrevHitEditor() const;

    // While a read is prepared the grid takes no edits; the view follows EnabledChanged.
    bool bEnabled() const { return FbEnabled; }
    void setbEnabled(bool AbEnabled);

    int rowCount(const QModelIndex& AParent = {}) const override;
    int columnCount(const QModelIndex& AParent = {}) const override;
    QModelIndex index(int AiRow, int AiColumn, const QModelIndex& AParent = {}) const override;
    QModelIndex parent(const QModelIndex& AIndex) const override;
    QVariant data(const QModelIndex& AIndex, int AiRole = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& AIndex, const QVariant& AValue, int AiRole = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& AIndex) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    // The user committed a value in an editor cell (column 1 + editor number).
    void EditorValueCommitted(const QModelIndex& AEditorCell);
    void QuickBarVisibleChanged(bool AbVisible);
    void EnabledChanged(bool AbEnabled);

private:
    struct TrGridEditor;
    struct TrGridRow;

    TrGridRow* RowOf(const QModelIndex& AIndex) const;
    QModelIndex IndexOf(const TrGridRow* ARow, int AiColumn = 0) const;
    TrGridRow* Find(const QString& AsName) const;
    TrGridRow* AppendRow(TrGridRow* AParent, const QString& AsName, TeGridRowKind AKind);
    void AddCategories(TrGridRow* ADevRow);
    void AddCommands(TDevice* ADev);
    void AddEditor(TrGridRow* ARow, TOdrParam* AParam);
    void ForgetHits();
    void EmitRowChanged(const TrGridRow* ARow);
    void RefreshRowCaptions(TrGridRow* ARow);
    void SetQuickBarVisible(bool AbVisible);

    TDmDatabase& FDb;
    TSendHub& FHub;
    std::unique_ptr<TrGridRow> FRoot;
    // ASCII-lower-cased name to row; names are unique in a grid.
    QHash<QString, TrGridRow*> FByName;
    int FiMaxEditors = 0;
    bool FbResetting = false;
    bool FbQuickBarVisible = false;
    bool FbEnabled = true;
    int FiLanguage = 0;
    TCaptionDictionary FDictionary;
    TrGridRow* FPrevHitCatgRow = nullptr;
    TrGridRow* FPrevHitCmdRow = nullptr;
    TrGridRow* FPrevHitEdtRow = nullptr;
    int FiPrevHitEdt = -1;
};
