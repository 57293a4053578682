/*
 * Mirrors a BrowseModel's node tree into a Qt item model, keeping a Row for each shown node in a
 * map keyed by node handle. Each Row holds its parent, its position and its children. Change
 * notices from the browse model, and expansions, go through PostApply to ApplyChanges on this
 * object's thread. ApplyChanges reads the root again and calls SyncChildren, which walks the tree
 * depth first. SyncChildren compares each parent's shown children with the fresh list and
 * announces the differences as row removals, insertions and data changes, never as a reset.
 * IndexOf and the internal id of every index carry the node handle, so any lookup starts with a
 * map lookup.
 */
#include "controls/BrowseItemModel.h"

#include "controls/DragBlock.h"
#include "document/DropDecoding.h"
#include "network/browse/BrowseStatus.h"
#include "value/TypeCodes.h"

#include <QByteArray>
#include <QMimeData>

#include <algorithm>
#include <unordered_map>

namespace qv::controls {
namespace {

using network::browse::BrowseModel;
using network::browse::NodeInfo;
using network::browse::NodeKind;

QString FromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

/// Whether the row's shown information differs.
bool ShowsDifferently(const NodeInfo& a, const NodeInfo& b)
{
    return a.displayName != b.displayName || a.typeName != b.typeName || a.url != b.url || a.access != b.access
        || a.dataType != b.dataType || a.numericKind != b.numericKind || a.expandable != b.expandable
        || a.hostStatus != b.hostStatus || a.processStatus != b.processStatus || a.faulty != b.faulty
        || a.statusText != b.statusText;
}

// Hosts and processes show "name: condition", preferring the node's own status text over the text
// of its host or process status. Points and ranges show their URL and type name on two lines.
// Other kinds get no tooltip.
QString ToolTipOf(const NodeInfo& node)
{
    switch (node.kind) {
    case NodeKind::Host:
    case NodeKind::Process: {
        const std::string condition = !node.statusText.empty() ? node.statusText
            : node.kind == NodeKind::Host ? std::string(network::browse::HostStatusText(node.hostStatus))
                                          : std::string(network::browse::ProcessStatusText(node.processStatus));
        return FromUtf8(node.displayName) + QStringLiteral(": ") + FromUtf8(condition);
    }
    case NodeKind::Point:
    case NodeKind::Range:
        return FromUtf8(node.url) + QLatin1Char('\n') + QString::fromLatin1(value::TypeName(node.dataType));
    default:
        return {};
    }
}

} // namespace

BrowseItemModel::BrowseItemModel(network::session::IOrvekSession* session, QObject* parent)
    : QAbstractItemModel(parent)
{
    // The notice may come from any thread: only post the reading to ours.
    model_ = std::make_unique<BrowseModel>([this] { PostApply(); }, session);
    // Acknowledges the pending changes before the first reading, in the same order that
    // ApplyChanges uses.
    model_->AcknowledgeChanges();
    // Makes the root row with default placement (parent 0, row 0); its children are listed by the
    // SyncChildren below.
    Row& root = rows_[BrowseModel::kRootId];
    if (auto info = model_->Info(BrowseModel::kRootId))
        root.info = std::move(*info);
    SyncChildren(BrowseModel::kRootId);
}

BrowseItemModel::~BrowseItemModel()
{
    model_.reset();
}

BrowseItemModel::Row* BrowseItemModel::Find(NodeHandle handle)
{
    auto found = rows_.find(handle);
    return found == rows_.end() ? nullptr : &found->second;
}

const BrowseItemModel::Row* BrowseItemModel::Find(NodeHandle handle) const
{
    auto found = rows_.find(handle);
    return found == rows_.end() ? nullptr : &found->second;
}

QModelIndex BrowseItemModel::IndexOf(NodeHandle handle) const
{
    const Row* row = Find(handle);
    // The handle travels as the index's internal id; HandleOf reads it back. A handle with no row
    // gives an invalid index.
    return row == nullptr ? QModelIndex() : createIndex(row->row, 0, static_cast<quintptr>(handle));
}

NodeHandle BrowseItemModel::HandleOf(const QModelIndex& index)
{
    return index.isValid() ? static_cast<NodeHandle>(index.internalId()) : 0;
}

bool BrowseItemModel::DisplaysBefore(const QModelIndex& a, const QModelIndex& b) const
{
    // Compare the rows on the paths from the top, outermost first.
    auto path = [this](NodeHandle handle) {
        std::vector<int> rows;
        for (const Row* row = Find(handle); row != nullptr; row = Find(row->parent))
            rows.push_back(row->row);
        std::reverse(rows.begin(), rows.end());
        return rows;
    };
    // Vectors compare element by element, so a parent's path is a prefix of its child's path and
    // sorts before it. For example, [0,2] < [0,2,1] < [0,3].
    return path(HandleOf(a)) < path(HandleOf(b));
}

bool BrowseItemModel::Lists(const Row& row) const
{
    // Neighbourhoods and folders always list their children; hosts and processes list them only
    // once expanded; other kinds never do.
    switch (row.info.kind) {
    case NodeKind::Neighbourhood:
    case NodeKind::Folder: return true;
    case NodeKind::Host:
    case NodeKind::Process: return row.expanded;
    default: return false;
    }
}

std::vector<NodeInfo> BrowseItemModel::ChildrenToShow(const Row& row) const
{
    if (!Lists(row))
        return {};
    std::vector<NodeInfo> children = model_->Children(row.info.id);
    // The process filter applies only to a host's children, which are its processes; an empty
    // pattern keeps all of them.
    if (row.info.kind == NodeKind::Host && !processFilter_.pattern().isEmpty())
        std::erase_if(children, [this](const NodeInfo& child) {
            return !processFilter_.match(FromUtf8(child.displayName)).hasMatch();
        });
    return children;
}

void BrowseItemModel::PostApply()
{
    // exchange merges a burst of notices into one queued call. The flag is cleared again at the
    // top of ApplyChanges, so a notice arriving during an apply posts a new one.
    if (!applyPosted_.exchange(true))
        QMetaObject::invokeMethod(this, &BrowseItemModel::ApplyChanges, Qt::QueuedConnection);
}

void BrowseItemModel::ApplyChanges()
{
    applyPosted_ = false;
    if (!model_)
        return;
    // Acknowledges before reading, so a change that arrives after this point raises a new notice
    // rather than being lost.
    model_->AcknowledgeChanges();
    if (auto root = model_->Info(BrowseModel::kRootId))
        Update(BrowseModel::kRootId, std::move(*root));
    SyncChildren(BrowseModel::kRootId);
}

void BrowseItemModel::SyncChildren(NodeHandle handle)
{
    Row* parent = Find(handle);
    if (parent == nullptr)
        return;
    std::vector<NodeInfo> fresh = ChildrenToShow(*parent);
    // Maps each fresh child's id to its position, so that old rows can be matched in constant
    // time.
    std::unordered_map<NodeHandle, std::size_t> freshAt;
    for (std::size_t i = 0; i < fresh.size(); ++i)
        freshAt.emplace(fresh[i].id, i);

    // Keep the rows still there whose order has not changed; remove the
    // others in runs, from the back so that the row numbers ahead hold.
    const std::vector<NodeHandle>& old = parent->children;
    std::vector<bool> keep(old.size(), false);
    std::size_t lastKept = 0;
    bool anyKept = false;
    // Keeps, greedily, the old children whose fresh positions rise. For example, with old [A,B,C]
    // and fresh [C,A,B], A (at 1) and B (at 2) are kept, and C (at 0, not after 2) is removed. C
    // is then inserted again at row 0 below.
    for (std::size_t i = 0; i < old.size(); ++i) {
        auto found = freshAt.find(old[i]);
        if (found != freshAt.end() && (!anyKept || found->second > lastKept)) {
            keep[i] = true;
            lastKept = found->second;
            anyKept = true;
        }
    }
    for (int i = static_cast<int>(keep.size()) - 1; i >= 0;) {
        if (keep[static_cast<std::size_t>(i)]) {
            --i;
            continue;
        }
        const int last = i;
        while (i >= 0 && !keep[static_cast<std::size_t>(i)])
            --i;
        // Removes the run from i+1 to last. Because the runs are taken from the back, the row
        // numbers of the runs still to be removed do not change.
        RemoveRows(handle, i + 1, last);
    }

    // Insert the new rows in runs between the kept ones, and update those.
    std::size_t next = 0;
    int row = 0;
    while (next < fresh.size()) {
        // Looked up again on each pass, because InsertRows changes this parent's children.
        const std::vector<NodeHandle>& children = Find(handle)->children;
        const auto isKeptAt = [&](std::size_t at) {
            // The fresh child at `at` is kept when it already sits at the current row. After the
            // removals, the kept rows are in fresh order, so the scan only moves forward.
            return static_cast<std::size_t>(row) < children.size() && children[static_cast<std::size_t>(row)] == fresh[at].id;
        };
        if (isKeptAt(next)) {
            Update(fresh[next].id, std::move(fresh[next]));
            ++next;
            ++row;
            continue;
        }
        std::size_t end = next;
        // Gathers the fresh children up to the next kept one, so that each run needs only one
        // insert notice.
        while (end < fresh.size() && !isKeptAt(end))
            ++end;
        std::vector<NodeInfo> run(std::make_move_iterator(fresh.begin() + static_cast<std::ptrdiff_t>(next)),
                                  std::make_move_iterator(fresh.begin() + static_cast<std::ptrdiff_t>(end)));
        const int count = static_cast<int>(run.size());
        InsertRows(handle, row, std::move(run));
        row += count;
        next = end;
    }

    // A copy, as syncing a child inserts and removes rows.
    const std::vector<NodeHandle> children = Find(handle)->children;
    for (NodeHandle child : children)
        SyncChildren(child);
}

void BrowseItemModel::Update(NodeHandle handle, NodeInfo info)
{
    Row* row = Find(handle);
    // Emits dataChanged only when something shown differs, so an unchanged row is not repainted.
    if (row == nullptr || !ShowsDifferently(row->info, info))
        return;
    row->info = std::move(info);
    const QModelIndex at = IndexOf(handle);
    emit dataChanged(at, at);
}

void BrowseItemModel::InsertRows(NodeHandle parent, int first, std::vector<NodeInfo> infos)
{
    if (infos.empty())
        return;
    // Qt requires the insertion to be announced before the rows change, and endInsertRows after
    // they have changed.
    beginInsertRows(IndexOf(parent), first, first + static_cast<int>(infos.size()) - 1);
    Row& parentRow = rows_[parent];
    std::vector<NodeHandle> handles;
    handles.reserve(infos.size());
    for (NodeInfo& info : infos) {
        const NodeHandle handle = info.id;
        handles.push_back(handle);
        Row& row = rows_[handle];
        row.info = std::move(info);
        row.parent = parent;
    }
    // Renumbers from `first`, because every later sibling has moved down by the length of the run.
    parentRow.children.insert(parentRow.children.begin() + first, handles.begin(), handles.end());
    Renumber(parentRow, first);
    endInsertRows();
}

void BrowseItemModel::RemoveRows(NodeHandle parent, int first, int last)
{
    // Forget erases each removed row's whole subtree from rows_ between the begin and end notices,
    // so no index to a descendant outlives its row.
    beginRemoveRows(IndexOf(parent), first, last);
    Row& parentRow = rows_[parent];
    for (int i = first; i <= last; ++i)
        Forget(parentRow.children[static_cast<std::size_t>(i)]);
    parentRow.children.erase(parentRow.children.begin() + first, parentRow.children.begin() + last + 1);
    Renumber(parentRow, first);
    endRemoveRows();
}

void BrowseItemModel::Forget(NodeHandle handle)
{
    auto found = rows_.find(handle);
    if (found == rows_.end())
        return;
    for (NodeHandle child : found->second.children)
        Forget(child);
    // A row that goes while expanded (hidden by the filter, or moved) lets
    // go of what it asked for: its host's connection, its process's variables.
    if (found->second.expanded && model_)
        model_->SetChildrenWanted(handle, false);
    rows_.erase(found);
}

void BrowseItemModel::Renumber(Row& parent, int from)
{
    for (std::size_t i = static_cast<std::size_t>(from); i < parent.children.size(); ++i)
        rows_[parent.children[i]].row = static_cast<int>(i);
}

void BrowseItemModel::SetExpanded(const QModelIndex& index, bool expanded)
{
    const NodeHandle handle = HandleOf(index);
    Row* row = Find(handle);
    if (row == nullptr)
        return;
    // A folder's request is only ever made, never given back, and its row's `expanded` stays
    // false.
    if (row->info.kind == NodeKind::Folder) {
        // A folder stands for its process, whose variables came with it.
        if (expanded)
            model_->SetChildrenWanted(handle, true);
        return;
    }
    // Only hosts and processes track expansion, and repeating the same state does nothing.
    if ((row->info.kind != NodeKind::Host && row->info.kind != NodeKind::Process) || row->expanded == expanded)
        return;
    row->expanded = expanded;
    model_->SetChildrenWanted(handle, expanded);
    // The rows follow on the next turn of the event loop, never inside the
    // view's (or another listener's) handling of a change.
    PostApply();
}

void BrowseItemModel::SetProcessFilter(const QString& pattern)
{
    // An empty pattern gives an empty regular expression, which ChildrenToShow treats as no
    // filter.
    processFilter_ = pattern.isEmpty() ? QRegularExpression() : QRegularExpression::fromWildcard(pattern, Qt::CaseInsensitive);
    // Resyncs straight away, so processes that the filter now hides or shows are removed or
    // inserted at once.
    SyncChildren(BrowseModel::kRootId);
}

void BrowseItemModel::SetDragEnabled(bool enabled)
{
    dragEnabled_ = enabled;
}

QModelIndex BrowseItemModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column != 0)
        return {};
    // The top level has exactly one row, the root.
    if (!parent.isValid())
        return row == 0 ? createIndex(0, 0, static_cast<quintptr>(BrowseModel::kRootId)) : QModelIndex();
    const Row* parentRow = Find(HandleOf(parent));
    if (parentRow == nullptr || static_cast<std::size_t>(row) >= parentRow->children.size())
        return {};
    return createIndex(row, 0, static_cast<quintptr>(parentRow->children[static_cast<std::size_t>(row)]));
}

QModelIndex BrowseItemModel::parent(const QModelIndex& index) const
{
    const Row* row = Find(HandleOf(index));
    return row == nullptr ? QModelIndex() : IndexOf(row->parent);
}

int BrowseItemModel::rowCount(const QModelIndex& parent) const
{
    // The one top-level row is the neighbourhood.
    if (!parent.isValid())
        return 1; // the neighbourhood
    if (parent.column() != 0)
        return 0;
    const Row* row = Find(HandleOf(parent));
    return row == nullptr ? 0 : static_cast<int>(row->children.size());
}

int BrowseItemModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool BrowseItemModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return true;
    const Row* row = Find(HandleOf(parent));
    // An expandable node reports children before they are listed, so the view shows an expander
    // and calls canFetchMore and fetchMore when the node is opened.
    return row != nullptr && parent.column() == 0 && (row->info.expandable || !row->children.empty());
}

QVariant BrowseItemModel::data(const QModelIndex& index, int role) const
{
    const Row* row = Find(HandleOf(index));
    if (row == nullptr)
        return {};
    switch (role) {
    case Qt::DisplayRole: return FromUtf8(row->info.displayName);
    case Qt::DecorationRole: return icons_.For(row->info);
    case Qt::ToolTipRole: {
        const QString tip = ToolTipOf(row->info);
        // An empty tip becomes a null variant, so the view shows no tooltip box.
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    case HandleRole: return static_cast<uint>(row->info.id);
    case KindRole: return static_cast<int>(row->info.kind);
    default: return {};
    }
}

Qt::ItemFlags BrowseItemModel::flags(const QModelIndex& index) const
{
    const Row* row = Find(HandleOf(index));
    if (row == nullptr)
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (row->info.kind == NodeKind::Point || row->info.kind == NodeKind::Range) {
        // Points and ranges are leaves, and only they can be dragged, and only while dragging is
        // enabled.
        flags |= Qt::ItemNeverHasChildren;
        if (dragEnabled_)
            flags |= Qt::ItemIsDragEnabled;
    }
    return flags;
}

bool BrowseItemModel::canFetchMore(const QModelIndex& parent) const
{
    const Row* row = Find(HandleOf(parent));
    // True only until fetchMore calls SetExpanded(true), which sets `expanded`; so each host or
    // process is fetched once until it is collapsed.
    return row != nullptr && (row->info.kind == NodeKind::Host || row->info.kind == NodeKind::Process)
        && !row->expanded;
}

void BrowseItemModel::fetchMore(const QModelIndex& parent)
{
    SetExpanded(parent, true);
}

QStringList BrowseItemModel::mimeTypes() const
{
    return {QString::fromLatin1(document::kDropMimeType)};
}

QMimeData* BrowseItemModel::mimeData(const QModelIndexList& indexes) const
{
    QModelIndexList ordered = indexes;
    // Sorts the indexes into tree order, because the selection may list them in click order.
    std::sort(ordered.begin(), ordered.end(),
              [this](const QModelIndex& a, const QModelIndex& b) { return DisplaysBefore(a, b); });
    std::vector<NodeInfo> nodes;
    for (const QModelIndex& index : ordered)
        if (const Row* row = Find(HandleOf(index)))
            nodes.push_back(row->info);
    const std::string block = DragBlockOf(nodes);
    // An empty block gives no drag data at all.
    if (block.empty())
        return nullptr;
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(document::kDropMimeType),
                  QByteArray(block.data(), static_cast<qsizetype>(block.size())));
    return mime;
}

Qt::DropActions BrowseItemModel::supportedDragActions() const
{
    // Only copying is offered, so a drop never removes a node from the tree.
    return Qt::CopyAction;
}

} // namespace qv::controls
