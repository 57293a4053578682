/*
 * Puts a QTreeView over a BrowseItemModel and forwards the tree's expand and collapse signals to
 * it. Double-click, Enter and the context menu become signals that carry node handles. The model
 * is created lazily, on the first show or the first ItemModel or Refresh call, and is built anew
 * when the session changes. For that reason the host, filter and drag settings are kept in members
 * and applied again to each new model. The handles of the selection are sorted into tree order
 * once and cached. The cache is dropped whenever the selection or the rows change. The session is
 * held with AddRef and Release.
 */
#include "controls/BrowserControl.h"

#include "network/session/OrvekSession.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace qv::controls {
namespace {

using network::browse::NodeInfo;

QString FromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

BrowserControl::BrowserControl(QWidget* parent) : QWidget(parent), tree_(new QTreeView(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tree_);
    tree_->setHeaderHidden(true);
    tree_->setUniformRowHeights(true);
    // A double-click emits nodeActivated, so the tree does not also expand the node on a
    // double-click by default.
    tree_->setExpandsOnDoubleClick(false);
    tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree_->setDragDropMode(QAbstractItemView::DragOnly);
    tree_->setDragEnabled(true);
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Lets eventFilter turn Enter and Return into nodeActivated.
    tree_->installEventFilter(this);

    connect(tree_, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        // The model may not exist yet, before the first show.
        if (model_ != nullptr)
            model_->SetExpanded(index, true);
    });
    connect(tree_, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (model_ != nullptr)
            model_->SetExpanded(index, false);
    });
    connect(tree_, &QTreeView::doubleClicked, this,
            [this](const QModelIndex& index) { emit nodeActivated(BrowseItemModel::HandleOf(index)); });
    connect(tree_, &QTreeView::customContextMenuRequested, this, &BrowserControl::ShowMenuAt);
}

void BrowserControl::SetEvents(BrowserControlEvents events)
{
    // Drops the earlier connections, so each call replaces the callbacks instead of adding to
    // them. A callback left empty stays unconnected.
    disconnect(eventsConnections_[0]);
    disconnect(eventsConnections_[1]);
    disconnect(eventsConnections_[2]);
    if (events.nodeActivated)
        eventsConnections_[0] = connect(this, &BrowserControl::nodeActivated, this, events.nodeActivated);
    if (events.nodeMenuRequested)
        eventsConnections_[1] = connect(this, &BrowserControl::nodeMenuRequested, this, events.nodeMenuRequested);
    if (events.selectionChanged)
        eventsConnections_[2] = connect(this, &BrowserControl::selectionChanged, this, events.selectionChanged);
}

BrowserControl::~BrowserControl()
{
    // The tree goes before the model it shows.
    delete tree_;
    // The model is deleted before the session is released, because the model was handed the
    // session pointer.
    delete model_;
    if (session_ != nullptr)
        session_->Release();
}

BrowseItemModel* BrowserControl::ItemModel()
{
    if (model_ == nullptr)
        MakeModel();
    return model_;
}

void BrowserControl::MakeModel()
{
    // The old model and its selection model are kept until the tree shows the new model. setModel
    // gives the tree a new selection model and does not delete the old one.
    BrowseItemModel* old = model_;
    QItemSelectionModel* oldSelection = tree_->selectionModel();
    model_ = new BrowseItemModel(session_, this);
    model_->Model().SetHostToBrowse(hostToBrowse_.toStdString());
    // The stored settings go in before the first ApplyChanges, so the first rows are already
    // filtered.
    model_->SetProcessFilter(processFilter_);
    model_->SetDragEnabled(dragEnabled_);
    model_->ApplyChanges();
    tree_->setModel(model_);
    delete oldSelection;
    delete old;
    selectionOrder_.reset();

    const auto forgetOrder = [this] { selectionOrder_.reset(); };
    // Connected to each new selection model, because the old one and its connections were deleted
    // above.
    connect(tree_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        selectionOrder_.reset();
        emit selectionChanged();
    });
    connect(model_, &QAbstractItemModel::rowsInserted, this, forgetOrder);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, forgetOrder);
    connect(model_, &QAbstractItemModel::layoutChanged, this, forgetOrder);
    connect(model_, &QAbstractItemModel::modelReset, this, forgetOrder);
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    emit currentNodeChanged(BrowseItemModel::HandleOf(current));
            });
    ApplyRootIndex();
    // Opens the neighbourhood so its children are visible. SetExpanded does nothing for a node of
    // that kind.
    tree_->expand(model_->index(0, 0));
}

void BrowserControl::ApplyRootIndex()
{
    if (model_ != nullptr)
        tree_->setRootIndex(showNeighbourhood_ ? QModelIndex() : model_->index(0, 0));
}

void BrowserControl::showEvent(QShowEvent* event)
{
    // Makes the model on the first show, if nothing has made it before.
    ItemModel();
    QWidget::showEvent(event);
}

void BrowserControl::SetShowNeighbourhood(int show)
{
    showNeighbourhood_ = show != 0;
    ApplyRootIndex();
}

void BrowserControl::SetProcessFilter(const QString& pattern)
{
    // Kept for the models made later, as well as applied to the current one.
    processFilter_ = pattern;
    if (model_ != nullptr)
        model_->SetProcessFilter(pattern);
}

void BrowserControl::SetHostToBrowse(const QString& host)
{
    hostToBrowse_ = host;
    if (model_ != nullptr) {
        model_->Model().SetHostToBrowse(host.toStdString());
        // Applied at once, so the rows follow the new host without waiting for a notice.
        model_->ApplyChanges();
    }
}

void BrowserControl::SetExpandOnDoubleClick(int expand)
{
    tree_->setExpandsOnDoubleClick(expand != 0);
}

void BrowserControl::SetMultiSelection(int multiple)
{
    multiSelection_ = multiple != 0;
    tree_->setSelectionMode(multiSelection_ ? QAbstractItemView::ExtendedSelection
                                            : QAbstractItemView::SingleSelection);
}

void BrowserControl::SetSession(network::session::IOrvekSession* session)
{
    // Takes the new reference before releasing the old one, so passing the current session again
    // does not free it in between.
    if (session != nullptr)
        session->AddRef();
    if (session_ != nullptr)
        session_->Release();
    session_ = session;
    // Always rebuilds the model, so its connections use the new session.
    MakeModel();
}

void BrowserControl::SetShowHeader(int show)
{
    tree_->setHeaderHidden(show == 0);
}

void BrowserControl::SetAlternatingRowColors(int alternate)
{
    tree_->setAlternatingRowColors(alternate != 0);
}

void BrowserControl::SetRegisteredName(const QString& name)
{
    registeredName_ = name;
    if (model_ != nullptr) {
        // Refreshes and reads again right away; with no model yet there is nothing to refresh.
        model_->Model().Refresh();
        model_->ApplyChanges();
    }
}

void BrowserControl::SetDragEnabled(int enabled)
{
    dragEnabled_ = enabled != 0;
    tree_->setDragEnabled(dragEnabled_);
    if (model_ != nullptr)
        model_->SetDragEnabled(dragEnabled_);
}

void BrowserControl::Refresh()
{
    // Makes the model if needed, and sends the host again before refreshing.
    BrowseItemModel* model = ItemModel();
    model->Model().SetHostToBrowse(hostToBrowse_.toStdString());
    model->Model().Refresh();
    model->ApplyChanges();
}

std::optional<NodeInformation> BrowserControl::Information(NodeHandle handle) const
{
    // Handle 0 is none and is never looked up.
    if (model_ == nullptr || handle == 0)
        return std::nullopt;
    const std::optional<NodeInfo> node = model_->Model().Info(handle);
    if (!node)
        return std::nullopt;
    NodeInformation information;
    information.typeName = FromUtf8(node->typeName);
    information.displayName = FromUtf8(node->displayName);
    information.url = FromUtf8(node->url);
    information.access = static_cast<std::int32_t>(node->access);
    information.dataType = node->dataType;
    return information;
}

const std::vector<NodeHandle>& BrowserControl::SelectedInOrder() const
{
    if (!selectionOrder_) {
        QModelIndexList rows;
        // selectedRows gives one index for each selected row, in column 0.
        if (model_ != nullptr && tree_->selectionModel() != nullptr)
            rows = tree_->selectionModel()->selectedRows();
        std::sort(rows.begin(), rows.end(),
                  [this](const QModelIndex& a, const QModelIndex& b) { return model_->DisplaysBefore(a, b); });
        std::vector<NodeHandle> handles;
        handles.reserve(static_cast<std::size_t>(rows.size()));
        for (const QModelIndex& row : rows)
            handles.push_back(BrowseItemModel::HandleOf(row));
        selectionOrder_ = std::move(handles);
    }
    // The reference holds until the next selection or row change resets the cache.
    return *selectionOrder_;
}

int BrowserControl::SelectedCount() const
{
    return static_cast<int>(SelectedInOrder().size());
}

NodeHandle BrowserControl::FirstSelected() const
{
    const auto& selected = SelectedInOrder();
    return selected.empty() ? 0 : selected.front();
}

NodeHandle BrowserControl::NextSelected(NodeHandle handle) const
{
    const auto& selected = SelectedInOrder();
    auto found = std::find(selected.begin(), selected.end(), handle);
    // Gives 0 for a handle that is not selected and for the last one, so a loop from FirstSelected
    // through NextSelected ends on 0.
    if (found == selected.end() || ++found == selected.end())
        return 0;
    return *found;
}

void BrowserControl::ShowMenuAt(const QPoint& position)
{
    const QModelIndex index = tree_->indexAt(position);
    if (!index.isValid())
        return;
    // Right-clicking an unselected row selects only that row, so the menu acts on the row under
    // the pointer. Right-clicking a selected row keeps the whole selection.
    if (!tree_->selectionModel()->isSelected(index))
        tree_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    emit nodeMenuRequested(BrowseItemModel::HandleOf(index));
}

bool BrowserControl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == tree_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QModelIndex current = tree_->currentIndex();
        // Nothing in the tree is editable, so Enter is never an editor's.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && current.isValid()) {
            emit nodeActivated(BrowseItemModel::HandleOf(current));
            // The key press is consumed, so the tree does not handle it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qv::controls
