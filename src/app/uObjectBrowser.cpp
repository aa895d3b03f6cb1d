/*
 * Builds a top-level inspector that shows a tree of objects below a root beside a table of the
 * picked object's properties. The tree view reads the tree model through a case-insensitive proxy
 * that filters on every column. Typing in the filter edit narrows that proxy and expands the tree.
 * When the current tree row changes, its proxy index is mapped back to the tree model, the object
 * found there is loaded into the property model, and its on-screen widget is framed. A repeating
 * timer refreshes the property model every second, and a single-shot timer removes the frame 1.5
 * seconds after it appears.
 */
#include "uObjectBrowser.h"

#include "uComponentModel.h"
#include "uResText.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QRubberBand>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
// Period of the property table's refresh, in milliseconds.
constexpr int ciLiveMs = 1000;
// How long a highlight frame stays up, in milliseconds.
constexpr int ciHighlightMs = 1500;

// The widget that shows an object: the object itself, or the first visible widget of an action.
QWidget* ShownWidget(QObject* AObject)
{
    // A hidden widget has no place on screen to frame, so it yields null.
    if (auto* widget = qobject_cast<QWidget*>(AObject))
        return widget->isVisible() ? widget : nullptr;
    // For an action, the frame goes on a visible widget that carries it, such as a tool button; a
    // window (a popup menu, for instance) is passed over.
    if (auto* action = qobject_cast<QAction*>(AObject))
        for (QObject* shown : action->associatedObjects())
            if (auto* widget = qobject_cast<QWidget*>(shown); widget && widget->isVisible() && !widget->isWindow())
                return widget;
    // Objects that are neither widgets nor actions with a shown widget get no frame.
    return nullptr;
}
} // namespace

// Qt::Window keeps the browser a separate top-level window even when it has a parent.
TFrmObjectBrowser::TFrmObjectBrowser(QObject* ARoot, QWidget* AParent) : QWidget(AParent, Qt::Window)
{
    setObjectName(QStringLiteral("FrmInspector"));
    resize(820, 560);
    FTreeModel = new TComponentTreeModel(this);
    FTreeModel->SetSkipped(this);
    FTreeModel->SetRoot(ARoot);
    FFilterModel = new QSortFilterProxyModel(this);
    FFilterModel->setSourceModel(FTreeModel);
    // A parent row stays visible when any descendant matches, so each match keeps its path up to
    // the root.
    FFilterModel->setRecursiveFilteringEnabled(true);
    FFilterModel->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // A key column of -1 matches the text against every column, so both the object name and the
    // class are searched.
    FFilterModel->setFilterKeyColumn(-1);
    FPropertyModel = new TPropertyTableModel(this);

    FFilter = new QLineEdit(this);
    FFilter->setObjectName(QStringLiteral("InspectorFilter"));
    FFilter->setClearButtonEnabled(true);
    FTree = new QTreeView(this);
    FTree->setObjectName(QStringLiteral("InspectorTree"));
    FTree->setModel(FFilterModel);
    FTree->setUniformRowHeights(true);
    FTree->header()->setSectionResizeMode(TComponentTreeModel::ccName, QHeaderView::Interactive);
    FTree->header()->resizeSection(TComponentTreeModel::ccName, 230);
    FProperties = new QTableView(this);
    FProperties->setObjectName(QStringLiteral("InspectorProperties"));
    FProperties->setModel(FPropertyModel);
    FProperties->verticalHeader()->hide();
    // Each property row is the font's height plus 6 pixels.
    FProperties->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    FProperties->horizontalHeader()->setStretchLastSection(true);
    FProperties->horizontalHeader()->resizeSection(TPropertyTableModel::pcName, 170);
    FProperties->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FProperties->setSelectionBehavior(QAbstractItemView::SelectRows);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(FTree);
    splitter->addWidget(FProperties);
    splitter->setSizes({400, 420});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FFilter);
    layout->addWidget(splitter, 1);

    connect(FFilter, &QLineEdit::textChanged, this, [this](const QString& AsText) {
        FFilterModel->setFilterFixedString(AsText);
        // The proxy keeps the parents of matches but leaves them collapsed, so everything is
        // expanded to make the matches visible.
        FTree->expandAll();
    });
    // currentRowChanged fires for keyboard moves as well as clicks, so both update the property
    // table and the frame.
    connect(FTree->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& ACurrent) { ShowObject(ACurrent); });
    // Values are read again each second while the window is open, so they stay the live ones.
    FLiveTimer = new QTimer(this);
    FLiveTimer->setInterval(ciLiveMs);
    connect(FLiveTimer, &QTimer::timeout, FPropertyModel, &TPropertyTableModel::Refresh);
    FLiveTimer->start();
    FHighlightTimer = new QTimer(this);
    FHighlightTimer->setSingleShot(true);
    FHighlightTimer->setInterval(ciHighlightMs);
    // Resetting the pointer deletes the rubber band, which removes the frame from the screen.
    connect(FHighlightTimer, &QTimer::timeout, this, [this] { FHighlight.reset(); });

    // At the start only the top level is opened.
    FTree->expandToDepth(0);
    Retranslate();
}

TFrmObjectBrowser::~TFrmObjectBrowser() = default;

void TFrmObjectBrowser::Retranslate()
{
    setWindowTitle(LoadResText(resInspTitle));
    FFilter->setPlaceholderText(LoadResText(resInspFilter));
    FFilter->setAccessibleName(LoadResText(resInspFilter));
    FTree->setAccessibleName(LoadResText(resInspComponents));
    FProperties->setAccessibleName(LoadResText(resInspProperties));
    // Emitted on the models' behalf so that the views read the column titles again under the new
    // language.
    emit FTreeModel->headerDataChanged(Qt::Horizontal, 0, TComponentTreeModel::ccCount - 1);
    emit FPropertyModel->headerDataChanged(Qt::Horizontal, 0, TPropertyTableModel::pcCount - 1);
}

void TFrmObjectBrowser::Rebuild()
{
    // The property table is emptied first, because the object it shows may be among those that
    // went.
    FPropertyModel->SetObject(nullptr);
    FTreeModel->Rebuild();
    FTree->expandToDepth(0);
    // While a filter is set, the tree is expanded fully again, as it is after typing.
    if (!FFilter->text().isEmpty())
        FTree->expandAll();
}

QWidget* TFrmObjectBrowser::Highlight() const { return FHighlight.get(); }

void TFrmObjectBrowser::ShowObject(const QModelIndex& AProxyIndex)
{
    // The tree shows proxy indexes, so each one is mapped to the tree model before the object is
    // looked up.
    QObject* object = FTreeModel->ObjectOf(FFilterModel->mapToSource(AProxyIndex));
    FPropertyModel->SetObject(object);
    FProperties->resizeColumnToContents(TPropertyTableModel::pcName);
    HighlightObject(object);
}

void TFrmObjectBrowser::HighlightObject(QObject* AObject)
{
    // The previous frame goes first, so at most one is shown; if the new object has no visible
    // widget, no frame is left.
    FHighlight.reset();
    QWidget* widget = ShownWidget(AObject);
    if (!widget)
        return;
    // A frame of its own over the widget, on top of every window, that lets clicks through.
    FHighlight = std::make_unique<QRubberBand>(QRubberBand::Rectangle);
    FHighlight->setObjectName(QStringLiteral("InspectorHighlight"));
    FHighlight->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The rubber band has no parent, so its geometry is in screen coordinates; the widget's origin
    // is mapped to global coordinates to match.
    FHighlight->setGeometry(QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()));
    FHighlight->show();
    // Each pick restarts the 1500 ms countdown.
    FHighlightTimer->start();
}
