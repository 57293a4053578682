#include "views/alarms/DocumentAlarmView.h"

#include "document/MonitorDoc.h"
#include "views/alarms/ProcessKey.h"

#include <variant>

namespace qv::views {
namespace {

/// Runs one request to the control. A refusal after set-up has nobody to
/// tell: the control shows its own state, and the document's operation
/// (a removal half done, a file half loaded) must not stop.
template <typename Request>
void Quietly(Request request) noexcept
{
    try {
        request();
    } catch (const controls::AutomationError&) {
    }
}

} // namespace

DocumentAlarmView::DocumentAlarmView(document::CMonitorDoc& document, controls::AlarmControlApi& control,
                                     const AlarmLogin& login)
    : document_(document), control_(control)
{
    control_.SetUserName(login.user);
    control_.SetPassword(login.password);
    control_.SetActive(true);
    control_.SetAcknowledgeEnabled(true);
    control_.SetUnacknowledgedOnly(false);
    control_.ForgetAll();
    control_.Display().SetNewestFirst(1);
    document_.AddView(this);
}

DocumentAlarmView::~DocumentAlarmView()
{
    document_.RemoveView(this);
}

void DocumentAlarmView::Restart()
{
    Quietly([this] {
        control_.SetActive(false);
        control_.SetActive(true);
    });
}

void DocumentAlarmView::OnUpdate(document::DocumentView* sender, const document::UpdateHint& hint)
{
    if (sender == nullptr)
        return;
    if (sender->AsBrowserView() != nullptr) {
        if (document::ItemBatch* const* batch = std::get_if<document::ItemBatch*>(&hint); batch && *batch)
            AddItems(**batch);
    } else if (sender->AsDataView() != nullptr) {
        const auto* removed = std::get_if<const document::RemovalList*>(&hint);
        if (removed == nullptr || *removed == nullptr)
            return;
        for (const document::RemovalEntry& entry : **removed) {
            document::DataView* view = entry.dataView != nullptr ? entry.dataView->AsDataView() : nullptr;
            if (view == nullptr)
                continue;
            if (const std::optional<std::string> url = view->ItemUrl(entry.handle))
                RemoveItem(*url);
        }
    }
}

void DocumentAlarmView::ForgetAll()
{
    Forget();
    Restart();
}

void DocumentAlarmView::LoadItems(const document::ItemBatch& batch)
{
    ForgetAll();
    for (auto record = batch.rbegin(); record != batch.rend(); ++record)
        AddItem(record->url);
}

void DocumentAlarmView::AddItems(const document::ItemBatch& batch)
{
    for (const document::ItemDataPacket& record : batch)
        AddItem(record.url);
}

void DocumentAlarmView::AddItem(const std::string& url)
{
    const std::string key = ProcessKey(url);
    if (table_.Add(key))
        Follow(key);
}

void DocumentAlarmView::RemoveItem(const std::string& url)
{
    if (table_.Remove(ProcessKey(url)) != ProcessTable::Removal::Gone)
        return;
    // The control cannot let one process go: it forgets all and follows the
    // rest again, which it applies as one change, keeping their alarms.
    Quietly([this] { control_.ForgetAll(); });
    for (const std::string& key : table_.Keys())
        Follow(key);
    Restart();
}

void DocumentAlarmView::Follow(const std::string& key)
{
    Quietly([&] {
        control_.FollowAlarms(key);
        control_.FollowRunState(key);
    });
}

void DocumentAlarmView::Forget()
{
    // The table follows the control: a process forgotten there is entered
    // and followed again by the next item that names it.
    table_.Clear();
    Quietly([this] { control_.ForgetAll(); });
}

} // namespace qv::views
