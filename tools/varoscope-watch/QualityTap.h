#pragma once
/// \file
/// The quality word and error code of each change, which the watch list
/// keeps only as text, for the machine-readable formats.
///
/// The tap joins the document as a second data view, after the list's:
/// the document hands every change to its data views' queues in order, on
/// the library thread that received it, so the tap's copy of a change
/// arrives just after the list's. For each handle the two queues hold the
/// same changes in the same order, so the n-th change the list applies to
/// an item is the n-th the tap took for it. The tap lists no rows: every
/// other data view call changes nothing.

#include "ChangeRow.h"

#include "client/ChangeQueue.h"
#include "document/DocumentViews.h"

#include <chrono>
#include <deque>
#include <memory>
#include <unordered_map>

namespace qv::document {
class CMonitorDoc;
}

namespace qv::tools {

class QualityTap final : public document::DocumentView, public document::DataView {
public:
    /// Joins `document`, which must outlive the tap; make the list's view first.
    explicit QualityTap(document::CMonitorDoc& document);
    ~QualityTap() override;
    QualityTap(const QualityTap&) = delete;
    QualityTap& operator=(const QualityTap&) = delete;

    /// The quality of the item `handle` after its next change, the one the
    /// list has just applied: the change's own word and code, or the last
    /// ones when the change left them as they were. Waits up to `timeout`
    /// for the tap's copy; nothing when it does not come or no quality is
    /// known yet.
    std::optional<ChangeQuality> Take(std::int32_t handle, std::chrono::milliseconds timeout);

    // document::DocumentView
    document::DataView* AsDataView() override { return this; }

    // document::DataView
    fbfen::orvekclient::ChangeQueuePtr Changes() override { return queue_; }
    bool HoldsHandle(std::int32_t) override { return false; }
    std::optional<std::string> ItemUrl(std::int32_t) override { return std::nullopt; }
    bool RemoveAll() override { return false; }
    void FilterAndInsert(document::ItemBatch&) override {}
    void AddItems(document::ItemBatch&) override {}
    document::ItemBatch RowsToSave() override { return {}; }
    std::optional<document::WindowPlacement> Placement() override { return std::nullopt; }
    void ApplyPlacement(const document::WindowPlacement&) override {}
    document::DisplayOptions Options() override { return {}; }
    void SetOptions(const document::DisplayOptions&) override {}

private:
    /// Woken by the queue's notifier, which may run after the tap is gone.
    struct Arrivals;
    /// What one queued change said of the quality.
    struct Seen {
        bool qualityChanged = false;
        ChangeQuality quality;
    };

    document::CMonitorDoc& document_;
    std::shared_ptr<Arrivals> arrivals_;
    fbfen::orvekclient::ChangeQueuePtr queue_;
    std::unordered_map<std::int32_t, std::deque<Seen>> waiting_;
    std::unordered_map<std::int32_t, ChangeQuality> last_;
};

} // namespace qv::tools
