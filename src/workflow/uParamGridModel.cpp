/*
 * Serves the parameter grid as a tree item model. Under an invisible root sit a summary row for
 * the transceiver's device list, then a device row, the database's categories and one command row
 * per query order, with one editor column per order parameter. Rows are owned by their parents,
 * addressed through the index's internal pointer, and also found by lower-cased name through
 * FByName. BuildParamGrid rebuilds everything inside one model reset, while FbResetting holds back
 * per-row signals. Later edits, caption refreshes and clicks emit dataChanged. A change of
 * transceiver clears the grid because the editors point at parameters of the old devices.
 */
#include "uParamGridModel.h"

#include "uDevice.h"
#include "uDmDatabase.h"
#include "uParam.h"
#include "uProFun.h"
#include "uResText.h"
#include "uSendHub.h"

#include <QBrush>
#include <QColor>
#include <QFont>

namespace {
// Lower-cases the ASCII letters A to Z only: row names compare without regard to ASCII case.
QString AsciiLower(QString AsText)
{
    // Only A to Z change, so "CmdA" and "cmda" find the same row while case variants of other
    // letters stay distinct.
    for (QChar& c : AsText)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() - 'A' + 'a');
    return AsText;
}

// A command row's read state as a screen reader says it.
QString ContentStyleText(TeContentStyle AStyle)
{
    // Any other style, csUnExecuted included, reads as not read.
    switch (AStyle) {
    case csWaitQueryResult: return LoadResText(resGridRowWaiting);
    case csQueryResultSuccess: return LoadResText(resQuerySuccess);
    case csQueryResultFailure: return LoadResText(resQueryFail);
    default: return LoadResText(resGridRowNotRead);
    }
}

// Parameter type names that choose the editor; they are compared exactly, and any other text falls
// to the plain text editor.
const QString csTextEdit = QStringLiteral("TcxTextEditProperties");
const QString csComboBox = QStringLiteral("TcxComboBoxProperties");
const QString csRadioGroup = QStringLiteral("TcxRadioGroupProperties");
} // namespace

struct TParamGridModel::TrGridEditor {
    QString sCaption;
    QString sHint;
    QString sParamType;
    TeEditorKind Kind = ekTextEdit;
    QStringList Options;
    QVariant Value;
    // Not owned here, so a row must not outlive the device whose order holds this parameter.
    TOdrParam* Param = nullptr;  // owned by the device's query order
};

struct TParamGridModel::TrGridRow {
    QString sName;
    TeGridRowKind Kind = rkCategory;
    TrGridRow* Parent = nullptr;
    // createIndex uses this number, so it must equal the row's place in Parent->Children;
    // UpdateDevsRow renumbers after inserting at the front.
    int iRow = 0;  // position among the parent's children
    std::vector<std::unique_ptr<TrGridRow>> Children;
    // categories
    QString sCaption;
    QString sHint;
    // giDevice also tells RefreshRowCaptions which row is the device row.
    int iImage = giNone;
    TeHeaderStyle HeaderStyle = hsNone;
    bool bExpanded = true;
    // command rows
    TeContentStyle ContentStyle = csWaitQueryResult;
    std::vector<TrGridEditor> Editors;
};

// FRoot is the invisible root: IndexOf turns it into the invalid index that views treat as the
// top.
TParamGridModel::TParamGridModel(TDmDatabase& ADb, TSendHub& AHub, QObject* AOwner)
    : QAbstractItemModel(AOwner), FDb(ADb), FHub(AHub), FRoot(std::make_unique<TrGridRow>())
{
    // The editors refer to parameters of the previous transceiver's devices, which go with it.
    connect(&FHub, &TSendHub::SendChanged, this, &TParamGridModel::Clear);
}

TParamGridModel::~TParamGridModel() = default;

// ---- building ----

void TParamGridModel::Clear()
{
    beginResetModel();
    // FByName and the remembered hits hold raw pointers into these rows, so all of them are
    // cleared together.
    FRoot->Children.clear();
    FByName.clear();
    FiMaxEditors = 0;
    ForgetHits();
    endResetModel();
}

void TParamGridModel::BuildParamGrid(TDevice* ADev)
{
    // A null device leaves an empty grid, the same as Clear.
    if (!ADev) {
        Clear();
        return;
    }
    beginResetModel();
    // Set inside the reset so that UpdateDevsRow and EmitRowChanged emit no insert or change
    // signals; endResetModel tells the view everything.
    FbResetting = true;
    FRoot->Children.clear();
    FByName.clear();
    FiMaxEditors = 0;
    ForgetHits();
    // The summary row goes in first and is always row 0 of the root; the device row follows it.
    UpdateDevsRow();
    TrGridRow* dev = AppendRow(FRoot.get(), TDevice::GetDevRowName(ADev->DsMac()), rkCategory);
    dev->HeaderStyle = hsCatgDef;
    dev->iImage = giDevice;
    dev->sCaption = TDevice::GetDevRowCaption(ADev->DsMac());
    dev->sHint = ADev->DsMac();
    AddCategories(dev);
    // Categories come before commands so that each command can find its category row by name.
    AddCommands(ADev);
    FbResetting = false;
    endResetModel();
}

void TParamGridModel::AddCategories(TrGridRow* ADevRow)
{
    const TDbCursor catgs = FDb.QueryCatgs();
    for (int r = 0; r < catgs.RowCount(); ++r) {
        // The owner "Dev" puts the category straight under the device row.
        const QString own = catgs.Value(r, QStringLiteral("catg_own_category"));
        // A parent the query has not reached yet, or that does not exist, leaves the category at the top.
        TrGridRow* parent = own == QLatin1String("Dev") ? ADevRow : Find(TDmDatabase::GetCatgRowName(own));
        if (!parent || parent->Kind != rkCategory)
            parent = FRoot.get();
        const QString name = TDmDatabase::GetCatgRowName(catgs.Value(r, QStringLiteral("catg_name")));
        // A category name that is already listed reuses that row, and the later database row
        // overwrites its style, hint and caption.
        TrGridRow* row = Find(name);
        if (!row)
            row = AppendRow(parent, name, rkCategory);
        row->HeaderStyle = hsCatgDef;
        // Only the value 0 collapses; any other value keeps the default of expanded.
        if (catgs.Value(r, QStringLiteral("catg_expand")).toInt() == 0)
            row->bExpanded = false;
        row->sHint = catgs.Value(r, QStringLiteral("catg_hint"));
        row->sCaption = LocalizedCaption(name, catgs.Value(r, QStringLiteral("catg_caption")),
                                         catgs.Value(r, QStringLiteral("catg_caption_en")));
    }
}

void TParamGridModel::AddCommands(TDevice* ADev)
{
    const TOrders& orders = ADev->Orders();
    for (int k = 0; k < orders.Count(); ++k) {
        // Orders that are not query orders get no row.
        TQueryOrder* order = orders.GetItem(k)->AsQueryOrder();
        if (!order)
            continue;
        const QString name = TQueryOrder::GetCmdRowName(order->sCmdWord());
        // The first command of a name wins.
        if (Find(name))
            continue;
        // A command whose category is missing, or whose name belongs to a command row, goes to the
        // top level.
        TrGridRow* parent = Find(TDmDatabase::GetCatgRowName(order->sCatg()));
        if (!parent || parent->Kind != rkCategory)
            parent = FRoot.get();
        TrGridRow* row = AppendRow(parent, name, rkCommand);
        row->ContentStyle = csWaitQueryResult;
        for (int p = 0; p < order->Params().Count(); ++p)
            AddEditor(row, order->Params().GetItem(p));
        // The widest row decides the column count (1 + FiMaxEditors). With one row of 3 editors
        // and another of 5, the first row leaves columns 4 and 5 empty.
        FiMaxEditors = qMax(FiMaxEditors, int(row->Editors.size()));
    }
}

void TParamGridModel::AddEditor(TrGridRow* ARow, TOdrParam* AParam)
{
    TrGridEditor e;
    e.Param = AParam;
    e.sHint = AParam->sParamHint();
    e.sParamType = AParam->sParamType();
    // The key, for example the row name, "-" and the parameter name, is what an outside dictionary
    // is asked with.
    e.sCaption = LocalizedCaption(ARow->sName + QLatin1Char('-') + AParam->sParamName(), AParam->sParamCaption(),
                                  AParam->sParamCaptionEn());
    if (e.sParamType == csComboBox) {
        e.Kind = ekComboBox;
        // A combo box takes the default as its value even when it is none of the options, unlike
        // the radio group below.
        e.Options = SplitQuotedText(AParam->sParamOptional(), QLatin1Char(','));
        e.Value = AParam->sParamDef();
    } else if (e.sParamType == csRadioGroup) {
        e.Kind = ekRadioGroup;
        e.Options = SplitText(AParam->sParamOptional(), QLatin1Char(','));
        // The value is the chosen button's caption; none is chosen when no caption equals the default.
        if (e.Options.contains(AParam->sParamDef()))
            e.Value = AParam->sParamDef();
    } else if (e.sParamType == csTextEdit) {
        e.Kind = ekTextEdit;
        e.Value = AParam->sParamDef();
    } else {
        // An editor name the program does not know: one-line text without an initial value.
        e.Kind = ekTextEdit;
    }
    ARow->Editors.push_back(std::move(e));
}

TParamGridModel::TrGridRow* TParamGridModel::AppendRow(TrGridRow* AParent, const QString& AsName, TeGridRowKind AKind)
{
    auto row = std::make_unique<TrGridRow>();
    row->sName = AsName;
    row->Kind = AKind;
    row->Parent = AParent;
    // The count before the push is the new child's position.
    row->iRow = int(AParent->Children.size());
    TrGridRow* p = row.get();
    AParent->Children.push_back(std::move(row));
    // insert replaces an entry with the same lower-cased name, so Find returns the last row
    // appended under that name.
    FByName.insert(AsciiLower(AsName), p);
    return p;
}

void TParamGridModel::UpdateDevsRow()
{
    ISend* send = FHub.Send();
    // The row name comes from the device list, or from a null list when there is no transceiver.
    const QString name = TDevices::GetDevsRowName(send ? send->GetDevices() : nullptr);
    TrGridRow* row = Find(name);
    // After a reset the row is always missing and is made. Outside a reset it is inserted only
    // when no row of this name exists, and the view is told.
    if (!row) {
        if (!FbResetting)
            beginInsertRows({}, 0, 0);
        auto made = std::make_unique<TrGridRow>();
        made->sName = name;
        made->Parent = FRoot.get();
        row = made.get();
        FRoot->Children.insert(FRoot->Children.begin(), std::move(made));
        // Each existing row moves down by one, so every iRow is renumbered to keep the indexes
        // right.
        for (size_t i = 0; i < FRoot->Children.size(); ++i)
            FRoot->Children[i]->iRow = int(i);
        FByName.insert(AsciiLower(name), row);
        if (!FbResetting)
            endInsertRows();
    }
    row->iImage = giSummary;
    row->sCaption = send ? send->GetDevsRowCaption() : QString();
    row->HeaderStyle = hsImp;
    if (!FbResetting)
        EmitRowChanged(row);
    // The quick bar shows only with a transceiver that has at least one selected device.
    SetQuickBarVisible(send && send->GetDevices()->SelectedCount() > 0);
}

void TParamGridModel::SetQuickBarVisible(bool AbVisible)
{
    // Emits only on a real change, so repeated updates stay silent.
    if (AbVisible == FbQuickBarVisible)
        return;
    FbQuickBarVisible = AbVisible;
    emit QuickBarVisibleChanged(AbVisible);
}

QString TParamGridModel::LocalizedCaption(const QString& AsKey, const QString& AsCaption, const QString& AsCaptionEn) const
{
    // With language 0 or English the English caption is shown, and with Chinese the other caption.
    // Any other language asks FDictionary with the key and the English text, or shows the English
    // text when no dictionary is set.
    if (FiLanguage == 0 || FiLanguage == ciLangEnglish)
        return AsCaptionEn;
    if (FiLanguage == ciLangChinese)
        return AsCaption;
    return FDictionary ? FDictionary(AsKey, AsCaptionEn) : AsCaptionEn;
}

void TParamGridModel::RefreshCaptions()
{
    // A grid that was never built has nothing to relabel.
    if (FRoot->Children.empty())
        return;
    UpdateDevsRow();
    // Device and editor captions are rebuilt from what the rows hold; category captions are not
    // kept, so the loop below reads them again from the database.
    RefreshRowCaptions(FRoot.get());
    const TDbCursor catgs = FDb.QueryCatgs();
    for (int r = 0; r < catgs.RowCount(); ++r) {
        TrGridRow* row = Find(TDmDatabase::GetCatgRowName(catgs.Value(r, QStringLiteral("catg_name"))));
        if (!row || row->Kind != rkCategory)
            continue;
        row->sCaption = LocalizedCaption(row->sName, catgs.Value(r, QStringLiteral("catg_caption")),
                                         catgs.Value(r, QStringLiteral("catg_caption_en")));
        EmitRowChanged(row);
    }
}

void TParamGridModel::RefreshRowCaptions(TrGridRow* ARow)
{
    for (const std::unique_ptr<TrGridRow>& child : ARow->Children) {
        // The device row's hint holds the MAC, so its caption can be rebuilt from it.
        if (child->iImage == giDevice)
            child->sCaption = TDevice::GetDevRowCaption(child->sHint);
        for (TrGridEditor& e : child->Editors)
            if (e.Param)
                e.sCaption = LocalizedCaption(child->sName + QLatin1Char('-') + e.Param->sParamName(),
                                              e.Param->sParamCaption(), e.Param->sParamCaptionEn());
        EmitRowChanged(child.get());
        // Depth first, so every row below the root is visited once.
        RefreshRowCaptions(child.get());
    }
}

// ---- look-ups ----

TParamGridModel::TrGridRow* TParamGridModel::Find(const QString& AsName) const
{
    // Unknown names give nullptr.
    return FByName.value(AsciiLower(AsName), nullptr);
}

QModelIndex TParamGridModel::GridRowByName(const QString& AsName) const { return IndexOf(Find(AsName)); }

QString TParamGridModel::GetsCmdWordByGridRow(const QModelIndex& ARow) const
{
    const TrGridRow* row = RowOf(ARow);
    // The command word comes from the first editor's parameter, so a command row without
    // parameters gives empty text.
    if (!row || row->Kind != rkCommand || row->Editors.empty() || !row->Editors.front().Param)
        return QString();
    return row->Editors.front().Param->sParamOwnCmd();
}

QString TParamGridModel::GetsParamsByGridRow(const QModelIndex& ARow) const
{
    const TrGridRow* row = RowOf(ARow);
    if (!row || row->Kind != rkCommand)
        return QString();
    QStringList values;
    for (const TrGridEditor& e : row->Editors)
        values << e.Value.toString();
    // Editors holding "1", nothing and "abc" give "1,,abc", since an unset value turns into empty
    // text.
    return values.join(QLatin1Char(','));
}

bool TParamGridModel::GetCmdRowVisiable(const QModelIndex& ARow) const
{
    const TrGridRow* row = RowOf(ARow);
    if (!row)
        return false;
    // Only the ancestors below the root count; a collapsed row is still visible when its parents
    // are expanded.
    for (const TrGridRow* p = row->Parent; p && p != FRoot.get(); p = p->Parent)
        if (!p->bExpanded)
            return false;
    return true;
}

QModelIndexList TParamGridModel::FlatRows() const
{
    QModelIndexList rows;
    // Pre-order: each row comes before its children, so the list follows the tree from top to
    // bottom.
    std::function<void(const TrGridRow*)> walk = [&](const TrGridRow* AParent) {
        for (const auto& child : AParent->Children) {
            rows << IndexOf(child.get());
            walk(child.get());
        }
    };
    walk(FRoot.get());
    return rows;
}

bool TParamGridModel::bIsCommandRow(const QModelIndex& ARow) const
{
    const TrGridRow* row = RowOf(ARow);
    return row && row->Kind == rkCommand;
}

bool TParamGridModel::bIsCategoryRow(const QModelIndex& ARow) const
{
    const TrGridRow* row = RowOf(ARow);
    return row && row->Kind == rkCategory;
}

// ---- editors and styles ----

int TParamGridModel::EditorCount(const QModelIndex& ARow) const
{
    const TrGridRow* row = RowOf(ARow);
    return row ? int(row->Editors.size()) : 0;
}

QModelIndex TParamGridModel::EditorIndex(const QModelIndex& ARow, int AiEditor) const
{
    if (AiEditor < 0 || AiEditor >= EditorCount(ARow))
        return {};
    // Editor i lives in column 1 + i; column 0 holds the joined captions.
    return IndexOf(RowOf(ARow), 1 + AiEditor);
}

TOdrParam* TParamGridModel::EditorParam(const QModelIndex& ARow, int AiEditor) const
{
    if (AiEditor < 0 || AiEditor >= EditorCount(ARow))
        return nullptr;
    return RowOf(ARow)->Editors[size_t(AiEditor)].Param;
}

QVariant TParamGridModel::EditorValue(const QModelIndex& ARow, int AiEditor) const
{
    if (AiEditor < 0 || AiEditor >= EditorCount(ARow))
        return {};
    return RowOf(ARow)->Editors[size_t(AiEditor)].Value;
}

void TParamGridModel::SetRowValues(const QModelIndex& ARow, const QStringList& AValues)
{
    TrGridRow* row = RowOf(ARow);
    if (!row || row->Kind != rkCommand)
        return;
    for (size_t i = 0; i < row->Editors.size(); ++i)
        row->Editors[i].Value = i < size_t(AValues.size()) ? AValues[qsizetype(i)] : QString();
    EmitRowChanged(row);
}

void TParamGridModel::SetContentStyle(const QModelIndex& ARow, TeContentStyle AStyle)
{
    TrGridRow* row = RowOf(ARow);
    // Setting the same style again emits nothing.
    if (!row || row->Kind != rkCommand || row->ContentStyle == AStyle)
        return;
    row->ContentStyle = AStyle;
    EmitRowChanged(row);
}

TeContentStyle TParamGridModel::ContentStyle(const QModelIndex& ARow) const
{
    const TrGridRow* row = RowOf(ARow);
    // An invalid index gives csUnExecuted; category rows give their unused default,
    // csWaitQueryResult.
    return row ? row->ContentStyle : csUnExecuted;
}

bool TParamGridModel::bExpanded(const QModelIndex& ARow) const
{
    const TrGridRow* row = RowOf(ARow);
    return row && row->bExpanded;
}

void TParamGridModel::SetExpanded(const QModelIndex& ARow, bool AbExpanded)
{
    TrGridRow* row = RowOf(ARow);
    // Only category rows expand or collapse.
    if (!row || row->Kind != rkCategory || row->bExpanded == AbExpanded)
        return;
    row->bExpanded = AbExpanded;
    const QModelIndex i = IndexOf(row);
    // Only the expansion role changed, so views need not repaint the text.
    emit dataChanged(i, i, {grExpanded});
}

void TParamGridModel::setbEnabled(bool AbEnabled)
{
    if (AbEnabled == FbEnabled)
        return;
    FbEnabled = AbEnabled;
    emit EnabledChanged(AbEnabled);
}

// ---- clicks ----

void TParamGridModel::ForgetHits()
{
    FPrevHitCatgRow = nullptr;
    FPrevHitCmdRow = nullptr;
    FPrevHitEdtRow = nullptr;
    FiPrevHitEdt = -1;
}

void TParamGridModel::RowClicked(const QModelIndex& ARow, int AiEditor)
{
    // The old marker's index is taken before ForgetHits clears the fields it is built from.
    const QModelIndex oldMarker = PrevHitEditor();
    ForgetHits();
    if (oldMarker.isValid())
        emit dataChanged(oldMarker, oldMarker, {grImageIndex, grMarked, Qt::DecorationRole});
    TrGridRow* row = RowOf(ARow);
    if (!row)
        return;
    if (row->Kind == rkCategory) {
        FPrevHitCatgRow = row;
        return;
    }
    FPrevHitCmdRow = row;
    // A click outside the editors, such as column 0 with -1, remembers only the command row.
    if (AiEditor >= 0 && AiEditor < int(row->Editors.size())) {
        FPrevHitEdtRow = row;
        FiPrevHitEdt = AiEditor;
        const QModelIndex marker = PrevHitEditor();
        emit dataChanged(marker, marker, {grImageIndex, grMarked, Qt::DecorationRole});
    }
}

QModelIndex TParamGridModel::PrevHitCatgRow() const { return IndexOf(FPrevHitCatgRow); }
QModelIndex TParamGridModel::PrevHitCmdRow() const { return IndexOf(FPrevHitCmdRow); }

QModelIndex TParamGridModel::PrevHitEditor() const
{
    // Column 1 + editor, matching EditorIndex.
    return FPrevHitEdtRow ? IndexOf(FPrevHitEdtRow, 1 + FiPrevHitEdt) : QModelIndex();
}

// ---- the item model ----

TParamGridModel::TrGridRow* TParamGridModel::RowOf(const QModelIndex& AIndex) const
{
    // Indexes of other models are rejected, so their internal pointers are never cast.
    if (!AIndex.isValid() || AIndex.model() != this)
        return nullptr;
    return static_cast<TrGridRow*>(AIndex.internalPointer());
}

QModelIndex TParamGridModel::IndexOf(const TrGridRow* ARow, int AiColumn) const
{
    if (!ARow || ARow == FRoot.get())
        return {};
    // The internal pointer is the row itself; createIndex takes a non-const pointer, hence the
    // cast.
    return createIndex(ARow->iRow, AiColumn, const_cast<TrGridRow*>(ARow));
}

void TParamGridModel::EmitRowChanged(const TrGridRow* ARow)
{
    // During a reset endResetModel covers every change, so single-row signals would be out of
    // place.
    if (FbResetting || !ARow)
        return;
    emit dataChanged(IndexOf(ARow, 0), IndexOf(ARow, columnCount() - 1));
}

int TParamGridModel::rowCount(const QModelIndex& AParent) const
{
    // Only column 0 has children, as tree views expect.
    if (AParent.column() > 0)
        return 0;
    const TrGridRow* row = AParent.isValid() ? RowOf(AParent) : FRoot.get();
    return row ? int(row->Children.size()) : 0;
}

// Every parent reports the same width, the widest row plus the caption column.
int TParamGridModel::columnCount(const QModelIndex&) const { return 1 + FiMaxEditors; }

QModelIndex TParamGridModel::index(int AiRow, int AiColumn, const QModelIndex& AParent) const
{
    if (AiColumn < 0 || AiColumn >= columnCount() || AParent.column() > 0)
        return {};
    const TrGridRow* parent = AParent.isValid() ? RowOf(AParent) : FRoot.get();
    if (!parent || AiRow < 0 || AiRow >= int(parent->Children.size()))
        return {};
    return IndexOf(parent->Children[size_t(AiRow)].get(), AiColumn);
}

QModelIndex TParamGridModel::parent(const QModelIndex& AIndex) const
{
    const TrGridRow* row = RowOf(AIndex);
    // A top-level row's parent is the root, which IndexOf turns into the invalid index.
    return row ? IndexOf(row->Parent) : QModelIndex();
}

QVariant TParamGridModel::data(const QModelIndex& AIndex, int AiRole) const
{
    const TrGridRow* row = RowOf(AIndex);
    if (!row)
        return {};
    const int column = AIndex.column();
    // Name and kind answer for every row and every column.
    switch (AiRole) {
    case grRowName: return row->sName;
    case grRowKind: return int(row->Kind);
    default: break;
    }
    if (row->Kind == rkCategory) {
        if (column != 0)
            return {};
        switch (AiRole) {
        case Qt::DisplayRole: return row->sCaption;
        case Qt::ToolTipRole: return row->sHint;
        case grImageIndex: return row->iImage;
        case grHeaderStyle: return int(row->HeaderStyle);
        case grExpanded: return row->bExpanded;
        case Qt::FontRole: {
            if (row->HeaderStyle == hsNone)
                return {};
            QFont f(QStringLiteral("Tahoma"));
            f.setBold(true);
            // Summary rows (hsImp) use 11 px, device and category rows 13 px.
            f.setPixelSize(row->HeaderStyle == hsImp ? 11 : 13);
            return f;
        }
        case Qt::ForegroundRole:
            if (row->HeaderStyle == hsImp)
                return QBrush(Qt::red);
            return row->HeaderStyle == hsCatgDef ? QVariant(QBrush(QColor(0, 0, 64))) : QVariant();
        default: return {};
        }
    }
    // A command row.
    switch (AiRole) {
    case grContentStyle: return int(row->ContentStyle);
    case grEditorCount: return int(row->Editors.size());
    case Qt::AccessibleDescriptionRole: return ContentStyleText(row->ContentStyle);
    case Qt::BackgroundRole:
        // Waiting rows are yellow, failed rows red, and other states use the view's default
        // background.
        if (row->ContentStyle == csWaitQueryResult)
            return QBrush(QColor(255, 255, 128));
        return row->ContentStyle == csQueryResultFailure ? QVariant(QBrush(Qt::red)) : QVariant();
    default: break;
    }
    // Column 0 joins the editor captions, for example "Baud, Parity".
    if (column == 0) {
        if (AiRole != Qt::DisplayRole)
            return {};
        QStringList captions;
        for (const TrGridEditor& e : row->Editors)
            captions << e.sCaption;
        return captions.join(QStringLiteral(", "));
    }
    if (column - 1 >= int(row->Editors.size()))
        return {};
    const TrGridEditor& e = row->Editors[size_t(column - 1)];
    // Only the one editor clicked last shows the marker.
    const bool marked = FPrevHitEdtRow == row && FiPrevHitEdt == column - 1;
    switch (AiRole) {
    case Qt::DisplayRole: return e.Value.toString();
    case Qt::EditRole: return e.Value;
    case Qt::ToolTipRole: return e.sHint;
    case grImageIndex: return marked ? int(giMarker) : int(giNone);
    case grMarked: return marked;
    case grEditorKind: return int(e.Kind);
    case grParamType: return e.sParamType;
    case grOptions: return e.Options;
    case grCaption: return e.sCaption;
    case Qt::AccessibleTextRole: return e.sCaption + QStringLiteral(": ") + e.Value.toString();
    default: return {};
    }
}

bool TParamGridModel::setData(const QModelIndex& AIndex, const QVariant& AValue, int AiRole)
{
    TrGridRow* row = RowOf(AIndex);
    if (!row)
        return false;
    // Expansion can be set only on a category's first column, and always reports success.
    if (AiRole == grExpanded && row->Kind == rkCategory && AIndex.column() == 0) {
        SetExpanded(AIndex, AValue.toBool());
        return true;
    }
    // Values change only through EditRole on command rows while the grid is enabled.
    if (AiRole != Qt::EditRole || row->Kind != rkCommand || !FbEnabled)
        return false;
    const int editor = AIndex.column() - 1;
    if (editor < 0 || editor >= int(row->Editors.size()))
        return false;
    // An editor left without a change (Tab, Enter, leaving the cell) writes nothing; an unset value shows
    // as empty text, so committing an empty text to it is no change either.
    QVariant& value = row->Editors[size_t(editor)].Value;
    if (value.toString() == AValue.toString())
        return true;
    value = AValue;
    emit dataChanged(AIndex, AIndex, {Qt::DisplayRole, Qt::EditRole});
    // Emitted only for a real change, after the view has been told of the new value.
    emit EditorValueCommitted(AIndex);
    return true;
}

Qt::ItemFlags TParamGridModel::flags(const QModelIndex& AIndex) const
{
    const TrGridRow* row = RowOf(AIndex);
    if (!row)
        return Qt::NoItemFlags;
    // Categories never take the cursor.
    if (row->Kind == rkCategory)
        return AIndex.column() == 0 ? Qt::ItemIsEnabled : Qt::NoItemFlags;
    if (AIndex.column() == 0)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // Columns past this row's editors exist because of wider rows, but they are neither enabled
    // nor selectable.
    if (AIndex.column() - 1 >= int(row->Editors.size()))
        return Qt::ItemNeverHasChildren;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // Editors turn read-only while the grid is disabled, matching the check in setData.
    if (FbEnabled)
        f |= Qt::ItemIsEditable;
    return f;
}

QHash<int, QByteArray> TParamGridModel::roleNames() const
{
    // The base names are kept and the grid's own roles are added, so views that go by role names
    // can reach them.
    QHash<int, QByteArray> names = QAbstractItemModel::roleNames();
    names.insert(grRowName, "rowName");
    names.insert(grRowKind, "rowKind");
    names.insert(grImageIndex, "imageIndex");
    names.insert(grHeaderStyle, "headerStyle");
    names.insert(grContentStyle, "contentStyle");
    names.insert(grExpanded, "expanded");
    names.insert(grEditorCount, "editorCount");
    names.insert(grEditorKind, "editorKind");
    names.insert(grParamType, "paramType");
    names.insert(grOptions, "options");
    names.insert(grCaption, "caption");
    names.insert(grMarked, "marked");
    return names;
}
