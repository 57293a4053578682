#pragma once
/// \file
/// A watch list as the data view of a monitor document: the document
/// subscribes its items, feeds its change queue and reads and writes its
/// rows in document files. The windows' list and the command-line watcher
/// both show one of these.

#include "document/DocumentViews.h"
#include "views/watchlist/WatchList.h"
#include "views/watchlist/WatchListHost.h"

#include <optional>

namespace qv::document {
class CMonitorDoc;
}

namespace qv::views {

class DocumentDataView final : public document::DocumentView, public document::DataView, private WatchListHost {
public:
    /// The main window, as far as the document file needs it. Not owned;
    /// it must stay alive while attached.
    class PlacementWindow {
    public:
        /// The window's placement, when it can be read.
        virtual std::optional<document::WindowPlacement> ReadPlacement() = 0;
        /// Moves and sizes the window and sets its show state.
        virtual void ApplyPlacement(const document::WindowPlacement& placement) = 0;

    protected:
        ~PlacementWindow() = default;
    };

    /// Registers with `document`, which must outlive the view. `notify` asks
    /// the owning thread to run ApplyNextChange once; it is called on library
    /// threads, once per change, and a change under way may call it just
    /// after the view is gone.
    DocumentDataView(document::CMonitorDoc& document, fbfen::orvekclient::ChangeQueue::Notifier notify);
    /// Withdraws the document's drop target (nothing can be dropped on a
    /// list that is gone), then leaves the document.
    ~DocumentDataView() override;

    WatchList& List() noexcept { return list_; }

    /// Attaches the main window whose placement the document file keeps;
    /// null detaches it.
    void SetPlacementWindow(PlacementWindow* window) noexcept { window_ = window; }

    /// Ends every subscription at exit; with `autoSave` the options file and
    /// the auto-load file are written first, while the records still exist.
    void Shutdown(bool autoSave);

    // document::DocumentView
    document::DataView* AsDataView() override { return this; }
    /// Items from a browser view are added with AddItems, filtering the
    /// hint's batch in place for the views told after this one. Any other
    /// sender or hint changes nothing.
    void OnUpdate(document::DocumentView* sender, const document::UpdateHint& hint) override;

    // document::DataView
    fbfen::orvekclient::ChangeQueuePtr Changes() override { return list_.Queue(); }
    bool HoldsHandle(std::int32_t handle) override { return list_.RowOf(handle).has_value(); }
    std::optional<std::string> ItemUrl(std::int32_t handle) override;
    bool RemoveAll() override { return list_.RemoveAll(); }
    void FilterAndInsert(document::ItemBatch& batch) override;
    void AddItems(document::ItemBatch& batch) override { list_.AddItems(batch); }
    document::ItemBatch RowsToSave() override;
    /// The attached window's placement; without a window, or when the
    /// window cannot give it, the placement last applied, so that saving
    /// keeps the one read from a file.
    std::optional<document::WindowPlacement> Placement() override;
    /// Remembers `placement` and applies it to the attached window, if any.
    void ApplyPlacement(const document::WindowPlacement& placement) override;
    document::DisplayOptions Options() override { return list_.Options(); }
    void SetOptions(const document::DisplayOptions& options) override;

private:
    // WatchListHost
    std::int32_t SubscribeItem(const fen::WString& url) override;
    void Unsubscribe(std::int32_t handle) override;
    void SetModified(bool modified) override;
    void NotifyRemoved(const std::vector<std::int32_t>& handles) override;

    document::CMonitorDoc& document_;
    WatchList list_;
    PlacementWindow* window_ = nullptr;
    std::optional<document::WindowPlacement> placement_;
};

} // namespace qv::views
