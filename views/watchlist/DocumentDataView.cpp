/*
 * Joins a WatchList to a monitor document. The view registers on construction and leaves on
 * destruction. The document reaches the list through the DataView overrides to query handles, save
 * rows, read options and move the window. The list calls back through the private WatchListHost
 * overrides, which forward subscriptions, the modified flag and removal notices to the document.
 * Placement is kept in placement_ and passed on to an attached window when there is one.
 */
#include "views/watchlist/DocumentDataView.h"

#include "document/MonitorDoc.h"

#include <variant>

namespace qv::views {

DocumentDataView::DocumentDataView(document::CMonitorDoc& document, fbfen::orvekclient::ChangeQueue::Notifier notify)
    : document_(document), list_(*this, std::move(notify))
{
    document_.AddView(this);
}

DocumentDataView::~DocumentDataView()
{
    // The drop target is withdrawn before the view leaves the document.
    document_.WithdrawDropTarget();
    document_.RemoveView(this);
}

void DocumentDataView::OnUpdate(document::DocumentView* sender, const document::UpdateHint& hint)
{
    // A batch is taken only when the sender exists and is a browser view.
    if (sender == nullptr || sender->AsBrowserView() == nullptr)
        return;
    const auto* batch = std::get_if<document::ItemBatch*>(&hint);
    if (batch != nullptr && *batch != nullptr)
        AddItems(**batch);
}

void DocumentDataView::Shutdown(bool autoSave)
{
    // The save is passed to the list as a callback, so the list decides when it runs relative to
    // ending subscriptions.
    list_.Shutdown([&] {
        if (autoSave)
            document_.AutoSave();
    });
}

void DocumentDataView::FilterAndInsert(document::ItemBatch& batch)
{
    list_.FilterNewItems(batch);
    // When filtering removes every record, no insert is made.
    if (!batch.empty())
        list_.InsertItems(batch);
}

std::optional<std::string> DocumentDataView::ItemUrl(std::int32_t handle)
{
    // Record copies the record under the item lock.
    std::optional<document::ItemDataPacket> record = list_.Record(handle);
    if (!record)
        return std::nullopt;
    return std::move(record->url);
}

std::optional<document::WindowPlacement> DocumentDataView::Placement()
{
    // When the window's placement cannot be read, the stored one is returned, which is empty if
    // none was ever applied.
    if (window_ != nullptr)
        if (auto placement = window_->ReadPlacement())
            return placement;
    return placement_;
}

void DocumentDataView::ApplyPlacement(const document::WindowPlacement& placement)
{
    // Stored even without a window, so that a later save keeps it.
    placement_ = placement;
    if (window_ != nullptr)
        window_->ApplyPlacement(placement);
}

document::ItemBatch DocumentDataView::RowsToSave()
{
    document::ItemBatch rows;
    for (SavedRow& row : list_.SaveRows())
        rows.emplace_back(std::move(row.url), row.dataType, row.access);
    return rows;
}

void DocumentDataView::SetOptions(const document::DisplayOptions& options)
{
    list_.SetOptions(options);
}

std::int32_t DocumentDataView::SubscribeItem(const fen::WString& url)
{
    return document_.SubscribeItem(url);
}

void DocumentDataView::Unsubscribe(std::int32_t handle)
{
    document_.UnsubscribeItem(handle);
}

void DocumentDataView::SetModified(bool modified)
{
    document_.SetModifiedFlag(modified);
}

void DocumentDataView::NotifyRemoved(const std::vector<std::int32_t>& handles)
{
    document::RemovalList removed;
    removed.reserve(handles.size());
    for (std::int32_t handle : handles)
        removed.push_back({&document_, this, handle});
    // Each entry names the document, this view and one handle, and this view is given as the
    // sender.
    document_.UpdateAllViews(this, &removed);
}

} // namespace qv::views
