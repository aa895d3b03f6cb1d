/*
 * Builds the device list pane: a find row, a table over the logic's sorted model and a button row,
 * all driven by a TDevListLogic. User input becomes calls on the logic. Rows are translated from
 * the shown, sorted order to the model's source order by SourceRow, and the logic's
 * CurrentRowChanged is translated back with ShownRow. A click is mapped to a column from the
 * header's section widths and forwarded to LeftClick. Both context menus are rebuilt from current
 * data each time they open, and the constructor hands the pane to the logic with SetView last.
 */
#include "uDevListPane.h"

#include "uAppIcons.h"
#include "uResText.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOption>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Side of the list images in pixels: rows are 4 pixels taller and columns at least 6 pixels wider.
constexpr int ciImageSize = 32;

// A theme icon, or a drawing of our own when the theme has none.
QIcon ThemeIconOr(const QString& AsName, const QIcon& AFallback)
{
    const QIcon themed = QIcon::fromTheme(AsName);
    return themed.isNull() ? AFallback : themed;
}

// The style's check box indicator, centred on a 32 by 32 image.
QIcon CheckImage(const QStyle* AStyle, bool AbChecked)
{
    QPixmap pixmap(ciImageSize, ciImageSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QStyleOptionButton option;
    // An 18-pixel indicator centred on a 32-pixel image starts at (32 - 18) / 2 = 7 on both axes.
    const int side = 18;
    option.rect = QRect((ciImageSize - side) / 2, (ciImageSize - side) / 2, side, side);
    option.state = QStyle::State_Enabled | (AbChecked ? QStyle::State_On : QStyle::State_Off);
    AStyle->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter);
    return QIcon(pixmap);
}
} // namespace

TDevListPane::TDevListPane(TDevListLogic* ALogic, QWidget* AParent) : QGroupBox(AParent), FLogic(ALogic)
{
    setObjectName(QStringLiteral("cxGroupBoxDevs"));
    auto* layout = new QVBoxLayout(this);

    auto* findRow = new QHBoxLayout;
    FFindEdit = new QLineEdit(this);
    FFindEdit->setObjectName(QStringLiteral("cxTextEditPos"));
    FFindEdit->setClearButtonEnabled(true);
    FFindEdit->installEventFilter(this);
    FFindNext = new QToolButton(this);
    FFindNext->setObjectName(QStringLiteral("cxButtonFindNext"));
    FFindNext->setIcon(ThemeIcon(QStringLiteral("edit-find"), QStyle::SP_FileDialogContentsView));
    findRow->addWidget(FFindEdit, 1);
    findRow->addWidget(FFindNext);
    layout->addLayout(findRow);

    FView = new QTableView(this);
    FView->setObjectName(QStringLiteral("cxListViewDevs"));
    FView->setModel(FLogic->SortedModel());
    FView->setFrameShape(QFrame::NoFrame);
    FView->setSelectionBehavior(QAbstractItemView::SelectRows);
    FView->setSelectionMode(QAbstractItemView::SingleSelection);
    FView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FView->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    FView->setShowGrid(false);
    FView->setAlternatingRowColors(true);
    FView->setWordWrap(false);
    FView->setIconSize(QSize(ciImageSize, ciImageSize));
    FView->verticalHeader()->hide();
    // Rows have a fixed height of 36 pixels (32 + 4), so each image fits with a small margin.
    FView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    FView->verticalHeader()->setDefaultSectionSize(ciImageSize + 4);
    FView->setContextMenuPolicy(Qt::CustomContextMenu);
    // The viewport gets the mouse events and the view gets the key presses, so both are filtered:
    // releases for clicks, and Space and Enter for keys.
    FView->viewport()->installEventFilter(this);
    FView->installEventFilter(this);
    ApplyColumnWidths();
    // A click on a header sorts by that column, the next one the other way, the third back to arrival order.
    QHeaderView* header = FView->horizontalHeader();
    // Section -1 means no column is sorted at start, so the rows keep the order they arrived in.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setSortIndicatorShown(true);
    header->setSortIndicatorClearable(true);
    FView->setSortingEnabled(true);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this, &TDevListPane::ShowHeaderMenu);
    layout->addWidget(FView, 1);

    auto* buttons = new QHBoxLayout;
    FClear = new QPushButton(this);
    FClear->setObjectName(QStringLiteral("cxButtonClearLvDevs"));
    QFont bold = FClear->font();
    bold.setBold(true);
    FClear->setFont(bold);
    FSelectAll = new QPushButton(this);
    FSelectAll->setObjectName(QStringLiteral("cxButton8"));
    FInvert = new QPushButton(this);
    FInvert->setObjectName(QStringLiteral("cxButton4"));
    FAutoSingle = new QCheckBox(this);
    FAutoSingle->setObjectName(QStringLiteral("cxCheckBoxAutoSingle"));
    FAutoSingle->setChecked(FLogic->bAutoSingle());
    buttons->addWidget(FClear);
    buttons->addWidget(FSelectAll);
    buttons->addWidget(FInvert);
    buttons->addStretch(1);
    buttons->addWidget(FAutoSingle);
    layout->addLayout(buttons);

    FRowMenu = new QMenu(this);
    FRowMenu->setObjectName(QStringLiteral("dxBarPopupMenuLv"));
    FHeaderMenu = new QMenu(this);
    FHeaderMenu->setObjectName(QStringLiteral("LvHeaderMenu"));
    // ExportList asks for a file through FChooser rather than the dialog itself; this default
    // opens a save dialog over the top-level window with no starting path.
    FChooser = [this](const QString& AsTitle, const QString& AsFilter) {
        return QFileDialog::getSaveFileName(window(), AsTitle, QString(), AsFilter);
    };

    BuildImages();
    Retranslate();

    connect(FFindEdit, &QLineEdit::textChanged, FLogic, &TDevListLogic::FindTextChanged);
    connect(FFindEdit, &QLineEdit::returnPressed, FLogic, &TDevListLogic::FindNext);
    // Each keystroke goes to FindTextChanged; CommitText gets the text only when editing finishes.
    connect(FFindEdit, &QLineEdit::editingFinished, this, [this] { FLogic->CommitText(FFindEdit->text()); });
    connect(FFindNext, &QToolButton::clicked, FLogic, &TDevListLogic::FindNext);
    connect(FClear, &QPushButton::clicked, FLogic, &TDevListLogic::Clear);
    connect(FSelectAll, &QPushButton::clicked, FLogic, &TDevListLogic::SelectAll);
    connect(FInvert, &QPushButton::clicked, FLogic, &TDevListLogic::Invert);
    connect(FAutoSingle, &QCheckBox::toggled, FLogic, &TDevListLogic::setbAutoSingle);
    connect(FView, &QWidget::customContextMenuRequested, this, &TDevListPane::ShowRowMenu);
    // The selection reports shown rows; the logic gets the source row, or -1 when nothing is
    // current.
    connect(FView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& ACurrent) { FLogic->setiCurrentRow(SourceRow(ACurrent)); });
    connect(FLogic, &TDevListLogic::CurrentRowChanged, this, [this](int AiRow) {
        if (AiRow < 0) {
            FView->clearSelection();
            FView->selectionModel()->clearCurrentIndex();
            return;
        }
        // The logic's source row is turned into a shown row for the sorted view and selected as a
        // whole row at the IP column.
        const QModelIndex index = FView->model()->index(FLogic->SortedModel()->ShownRow(AiRow), TDevListModel::lcIp);
        FView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        FView->scrollTo(index);
    });
    connect(FLogic, &TDevListLogic::OpenUrlRequested, this, [](const QUrl& AUrl) { QDesktopServices::openUrl(AUrl); });
    // Called last, so the logic only reaches a pane whose widgets and connections all exist.
    FLogic->SetView(this);
}

void TDevListPane::BuildImages()
{
    QMap<int, QIcon> images;
    // The check boxes prefer the theme's symbolic icons and fall back to the style's indicator
    // drawn by CheckImage; the error image comes from ThemeIcon.
    images[TDevListModel::liNotSelected] = ThemeIconOr(QStringLiteral("checkbox-symbolic"), CheckImage(style(), false));
    images[TDevListModel::liSelected] = ThemeIconOr(QStringLiteral("checkbox-checked-symbolic"), CheckImage(style(), true));
    images[TDevListModel::liSetFailed] = ThemeIcon(QStringLiteral("dialog-error"), QStyle::SP_MessageBoxCritical);
    // The model receives the images keyed by its image constants and shows them itself.
    FLogic->Model()->SetImages(images);
}

void TDevListPane::ApplyColumnWidths()
{
    QHeaderView* header = FView->horizontalHeader();
    header->setHighlightSections(false);
    // Every column is at least 38 pixels wide (32 + 6), which leaves room for a 32-pixel image.
    header->setMinimumSectionSize(ciImageSize + 6);
    // The nominal widths, widened where this font needs more room for a full address or MAC.
    const QFontMetrics metrics = FView->fontMetrics();
    // The view's own text margin on both sides of a cell, and a little air.
    const int padding = 2 * (FView->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, FView) + 1) + 4;
    auto fitting = [&](int AiColumn) {
        const int width = TDevListModel::ColumnWidth(AiColumn);
        if (AiColumn == TDevListModel::lcIp)
            return std::max(width, metrics.horizontalAdvance(QStringLiteral("255.255.255.255")) + padding);
        if (AiColumn == TDevListModel::lcMac)
            return std::max(width, metrics.horizontalAdvance(QStringLiteral("DDDDDDDDDDDD")) + padding);
        return width;
    };
    for (int col = 0; col < TDevListModel::lcCount; ++col) {
        const int width = fitting(col);
        // A negative nominal width makes a stretching column that takes the remaining room; every
        // other width stays at least the minimum section size.
        if (width < 0) {
            header->setSectionResizeMode(col, QHeaderView::Stretch);
        } else {
            // The selection column is Fixed so the user cannot resize it; the others can be
            // dragged.
            header->setSectionResizeMode(col, col == TDevListModel::lcSel ? QHeaderView::Fixed : QHeaderView::Interactive);
            header->resizeSection(col, std::max(width, header->minimumSectionSize()));
        }
    }
    // The sixth column has width 0 and shows nothing: hidden. The optional ones wait for the header's menu.
    FView->setColumnHidden(TDevListModel::lcOp, true);
    for (int col = 0; col < TDevListModel::lcCount; ++col)
        if (TDevListModel::IsOptionalColumn(col))
            FView->setColumnHidden(col, true);
}

void TDevListPane::Retranslate()
{
    setTitle(LoadResText(resCptcxGroupBoxDevs));
    FFindEdit->setPlaceholderText(LoadResText(resCptLvFindHint));
    FFindEdit->setAccessibleName(LoadResText(resCptLvFindHint));
    FFindNext->setToolTip(LoadResText(resCptLvFindNext));
    FFindNext->setAccessibleName(LoadResText(resCptLvFindNext));
    FView->setToolTip(LoadResText(resHintLvDevs));
    FView->setAccessibleName(LoadResText(resCptcxGroupBoxDevs));
    FClear->setText(LoadResText(resCptClearLvDevs));
    FSelectAll->setText(LoadResText(resCptSelectAll));
    FInvert->setText(LoadResText(resCptSelectInvert));
    FAutoSingle->setText(LoadResText(resCptAutoSingle));
    FLogic->Model()->Retranslate();
}

void TDevListPane::ShowWarning(const QString& AsText)
{
    // Window-modal and not waiting: the event loop goes on while the user reads it.
    auto* box = new QMessageBox(QMessageBox::Warning, window()->windowTitle(), AsText, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("DevListWarning"));
    // Frees the box once it is dismissed, since no pointer to it is kept.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

bool TDevListPane::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == FFindEdit && AEvent->type() == QEvent::MouseButtonPress) {
        // After the press has placed the cursor: a click into the box selects its whole text.
        QTimer::singleShot(0, FFindEdit, &QLineEdit::selectAll);
    } else if (AWatched == FView && AEvent->type() == QEvent::KeyPress) {
        // From the keyboard, Space is a click in the first column and Enter a click on the row's text.
        const int key = static_cast<QKeyEvent*>(AEvent)->key();
        // The source row of the current index, or -1 when there is none: keys pressed on no row
        // fall through to the default handling.
        const int row = SourceRow(FView->currentIndex());
        if (row >= 0 && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
            FLogic->LeftClick(row, key == Qt::Key_Space ? TDevListModel::lcSel : TDevListModel::lcIp);
            // Returning true consumes the key, so the view never sees it.
            return true;
        }
    } else if (AWatched == FView->viewport() && AEvent->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(AEvent);
        // Only left-button releases count as clicks; right clicks reach the context menu through
        // customContextMenuRequested.
        if (mouse->button() == Qt::LeftButton)
            ListMouseUp(mouse->position().toPoint());
    }
    return QGroupBox::eventFilter(AWatched, AEvent);
}

void TDevListPane::ListMouseUp(const QPoint& APos)
{
    // A release outside every row (below the last one) reaches no device.
    const QModelIndex index = FView->indexAt(APos);
    if (!index.isValid())
        return;
    // Hidden columns enter with width 0 and shown ones with their current width; LvColumnAtX gets
    // these together with the x position and the header's scroll offset.
    QList<int> widths;
    const QHeaderView* header = FView->horizontalHeader();
    for (int col = 0; col < TDevListModel::lcCount; ++col)
        widths.append(header->isSectionHidden(col) ? 0 : header->sectionSize(col));
    FLogic->LeftClick(SourceRow(index), TDevListLogic::LvColumnAtX(widths, APos.x(), header->offset()));
}

void TDevListPane::ShowRowMenu(const QPoint& APos)
{
    const QModelIndex index = FView->indexAt(APos);
    // No menu opens when the press hits no row or the logic returns none for that row.
    const std::optional<TrLvMenu> menu = index.isValid() ? FLogic->OpenRowMenu(SourceRow(index)) : std::nullopt;
    if (!menu)
        return;
    FRowMenu->clear();
    QAction* title = FRowMenu->addAction(menu->sTitle);
    title->setObjectName(QStringLiteral("dxBarSeparator_PmLvTitle"));
    title->setEnabled(false);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    FRowMenu->addSeparator();
    // The title is captured as the MAC in each entry's lambda, so a triggered entry names its
    // device by the title and index it had when the menu opened.
    const QString mac = menu->sTitle;
    for (int i = 0; i < menu->Entries.size(); ++i) {
        QAction* entry = FRowMenu->addAction(menu->Entries[i].sCaption);
        entry->setToolTip(menu->Entries[i].sHint);
        connect(entry, &QAction::triggered, this, [this, mac, i] { FLogic->MenuEntryClicked(mac, i); });
    }
    FRowMenu->popup(FView->viewport()->mapToGlobal(APos));
}

int TDevListPane::SourceRow(const QModelIndex& AShown) const
{
    // For example, if sorting shows source row 5 third, shown row 2 maps back to 5.
    return AShown.isValid() ? FLogic->SortedModel()->SourceRow(AShown.row()) : -1;
}

void TDevListPane::SetColumnShown(int AiColumn, bool AbShown)
{
    // Only optional columns can be toggled; all others keep their state.
    if (!TDevListModel::IsOptionalColumn(AiColumn))
        return;
    FView->setColumnHidden(AiColumn, !AbShown);
    // A column that is shown again gets at least its nominal width back.
    if (AbShown && FView->columnWidth(AiColumn) < TDevListModel::ColumnWidth(AiColumn))
        FView->setColumnWidth(AiColumn, TDevListModel::ColumnWidth(AiColumn));
}

void TDevListPane::ShowHeaderMenu(const QPoint& APos)
{
    // Rebuilt on every opening: one checkable entry per optional column, checked while that column
    // is showing; toggling an entry calls SetColumnShown.
    FHeaderMenu->clear();
    const QAbstractItemModel* model = FView->model();
    for (int col = 0; col < TDevListModel::lcCount; ++col) {
        if (!TDevListModel::IsOptionalColumn(col))
            continue;
        QAction* entry = FHeaderMenu->addAction(model->headerData(col, Qt::Horizontal).toString());
        entry->setCheckable(true);
        entry->setChecked(!FView->isColumnHidden(col));
        connect(entry, &QAction::toggled, this, [this, col](bool AbShown) { SetColumnShown(col, AbShown); });
    }
    FHeaderMenu->popup(FView->horizontalHeader()->mapToGlobal(APos));
}

void TDevListPane::AddExportEntry()
{
    // The entry's action ignores the device it is given and exports the whole list.
    FLogic->AddMenuEntry({{}, {}, [this](TDevice*) { ExportList(); }, &resCptLvMenuExportList});
}

void TDevListPane::ExportList()
{
    const QString file = FChooser(LoadResText(resCptLvMenuExportList), LoadResText(resDevListFileFilter));
    // An empty name means the user cancelled: nothing is written and ExportFinished is not
    // emitted.
    if (file.isEmpty())
        return;
    QString error;
    // On failure the user sees the error and listeners receive it with false. On success they
    // receive the saved message with the listed count and the path in native separators.
    if (!FLogic->SaveList(file, error)) {
        ShowWarning(error);
        emit ExportFinished(false, error);
        return;
    }
    emit ExportFinished(true, LoadResText(resDevListSaved).arg(FLogic->iListedCount()).arg(QDir::toNativeSeparators(file)));
}
