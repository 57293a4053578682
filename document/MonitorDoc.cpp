/*
 * Connects through its own client, issues process-wide subscription handles, and forwards each
 * data change from library threads to the data views' change queues. The queues live in a shared
 * snapshot that AddView and RemoveView rebuild, so deliveries need only a brief lock. Loading,
 * saving and drops reach the item list only through the views, walked in creation order and
 * dispatched by role, so a data view filters a batch in place before the alarm view sees it. The
 * client's callbacks are installed on the first SubscribeItem, and the user's name is read from
 * the session only after that.
 */
#include "document/MonitorDoc.h"

#include "client/OrvekClient.h"
#include "document/DropDecoding.h"
#include "document/OptionsFile.h"
#include "fen/OrvekURL.h"
#include "fen/osdep/Daemon.h"
#include "fen/osdep/TextConversion.h"
#include "network/session/OrvekSession.h"

#include <algorithm>

namespace qv::document {
namespace {

using fbfen::orvekclient::DataChangePacket;

/// Handles are issued for the whole process and survive new documents.
std::int32_t nextHandle = 1;

} // namespace

CMonitorDoc::CMonitorDoc(bool ensureServices)
{
    if (ensureServices)
        fen::osdep::EnsureRequiredDaemons();
    client = std::make_unique<fbfen::orvekclient::OrvekClient>(nullptr);
}

CMonitorDoc::~CMonitorDoc()
{
    // Subscriptions end while the client still exists; the drop target is withdrawn only after the
    // client is gone.
    client->UnsubscribeAll();
    client.reset();
    WithdrawDropTarget();
}

void CMonitorDoc::AddView(DocumentView* view)
{
    views.push_back(view);
    PublishQueues();
}

void CMonitorDoc::RemoveView(DocumentView* view)
{
    std::erase(views, view);
    PublishQueues();
}

void CMonitorDoc::PublishQueues()
{
    // The list is built outside the lock and only the pointer is swapped under it. A callback that
    // copied the old snapshot keeps it, and the queues it shares, alive until it finishes.
    auto queues = std::make_shared<QueueList>();
    for (DocumentView* view : views)
        if (DataView* dataView = view->AsDataView())
            queues->push_back(dataView->Changes());
    std::lock_guard guard(dataQueuesLock);
    dataQueues = std::move(queues);
}

DataView* CMonitorDoc::GetDataView() const
{
    for (DocumentView* view : views)
        if (DataView* dataView = view->AsDataView())
            return dataView;
    return nullptr;
}

bool CMonitorDoc::OnNewDocument()
{
    title = kUntitled;
    DataView* firstCleared = nullptr;
    for (DocumentView* view : views) {
        if (DataView* dataView = view->AsDataView()) {
            // Only a data view whose RemoveAll reports its first emptying is noted; a later new
            // document finds none and skips AutoLoad.
            if (dataView->RemoveAll() && firstCleared == nullptr)
                firstCleared = dataView;
        } else if (BrowserView* browser = view->AsBrowserView()) {
            browser->RefreshTree();
        } else if (AlarmView* alarms = view->AsAlarmView()) {
            alarms->ForgetAll();
        }
    }
    // Cleared before AutoLoad, which never sets the mark, so an auto-loaded list starts
    // unmodified.
    modified = false;
    // Only the first new document of the process, the one start-up makes,
    // brings the last view back.
    if (firstCleared != nullptr)
        AutoLoad();
    return true;
}

void CMonitorDoc::LoadContents(DocumentContents& contents, const std::string& path)
{
    for (DocumentView* view : views) {
        if (DataView* dataView = view->AsDataView()) {
            // The placement is applied before the list is emptied and refilled.
            if (contents.placement)
                dataView->ApplyPlacement(*contents.placement);
            dataView->RemoveAll();
            if (!contents.items.empty())
                dataView->FilterAndInsert(contents.items);
        } else if (BrowserView* browser = view->AsBrowserView()) {
            browser->RefreshTree();
        } else if (AlarmView* alarms = view->AsAlarmView()) {
            // Gets the batch as the data view left it, because data views precede alarm views in
            // creation order. An empty batch is still passed on.
            alarms->LoadItems(contents.items);
        }
    }
    // Only an untitled document takes the file's name, so auto-loading after a new document gives
    // the title of the auto-load file.
    if (title == kUntitled)
        title = DocumentTitle(path);
}

std::vector<std::string> CMonitorDoc::OpenDocument(const std::string& path)
{
    DocumentContents contents = LoadDocument(path); // throws before anything changes
    LoadContents(contents, path);
    // Unlike LoadContents, always retitles, even over an existing title.
    title = DocumentTitle(path);
    modified = false;
    return std::move(contents.skipped);
}

void CMonitorDoc::SaveDocument(const std::string& path)
{
    DataView* dataView = GetDataView();
    // Without a data view, an empty list is saved with the default placement.
    const ItemBatch rows = dataView != nullptr ? dataView->RowsToSave() : ItemBatch{};
    const auto placement = dataView != nullptr ? dataView->Placement() : std::nullopt;
    // Readers expect the placement numbers, so a file saved without a window
    // carries the default placement.
    document::SaveDocument(path, rows, placement.value_or(DefaultWindowPlacement()));
    // Reached only when the write succeeded; a failure leaves the title and mark unchanged.
    title = DocumentTitle(path);
    modified = false;
}

void CMonitorDoc::AutoSave()
{
    DataView* dataView = GetDataView();
    if (dataView == nullptr)
        return;
    const DisplayOptions options = dataView->Options();
    try {
        // The options are written whether or not auto-load is on, and their failure does not stop
        // the auto-load save.
        WriteOptionsFile(OptionsFilePath(), options);
    } catch (const std::exception&) {
        // Nothing to tell at exit; the next start uses the defaults.
    }
    if (!options.autoloadLastView)
        return;
    try {
        document::SaveDocument(AutoLoadFilePath(), dataView->RowsToSave(),
                               dataView->Placement().value_or(DefaultWindowPlacement()));
    } catch (const std::exception&) {
        // The previous auto-load file stays whole.
    }
}

void CMonitorDoc::AutoLoad()
{
    DataView* dataView = GetDataView();
    if (dataView == nullptr)
        return;
    // Must come first: the autoloadLastView test below reads the options just taken from the file.
    LoadOptions();
    try {
        if (!dataView->Options().autoloadLastView)
            return;
        const std::string path = AutoLoadFilePath();
        DocumentContents contents = LoadDocument(path);
        LoadContents(contents, path);
    } catch (const std::exception&) {
        // No configuration directory, or a missing or damaged auto-load
        // file: the list starts with what was loaded so far.
    }
}

void CMonitorDoc::LoadOptions()
{
    DataView* dataView = GetDataView();
    if (dataView == nullptr)
        return;
    try {
        dataView->SetOptions(ReadOptionsFile(OptionsFilePath()));
    } catch (const std::exception&) {
        // No configuration directory or no readable file: the defaults stay.
    }
}

std::int32_t CMonitorDoc::SubscribeItem(const fen::WString& url)
{
    // Installed lazily: the first subscription, not the constructor, hands the client this
    // document as callback context.
    if (!callbacksInstalled) {
        client->SetCallbackContext(this);
        client->SetDataCallback(DataChangeCallback);
        callbacksInstalled = true;
    }
    // Parsed before a handle is chosen, so a rejected URL leaves nextHandle unchanged.
    const fen::OrvekURL parsed(url); // a syntax error reaches the caller
    // Skips held handles with wrap-around, for at most kLastHandle steps. For example, with
    // nextHandle at 100000 held and 1 free, 1 is issued.
    for (int tries = 0; tries < kLastHandle && IsHandleHeld(nextHandle); ++tries)
        nextHandle = nextHandle == kLastHandle ? 1 : nextHandle + 1;
    const std::int32_t handle = nextHandle;
    try {
        client->Subscribe(handle, parsed, 0, 0);
    } catch (const fen::exception::Exception&) {
        // The item is listed all the same and simply receives no data.
    }
    // Advances even when Subscribe failed, since the item keeps its handle; issuing 100000 makes
    // the next one 1.
    nextHandle = handle == kLastHandle ? 1 : handle + 1;
    return handle;
}

bool CMonitorDoc::IsHandleHeld(std::int32_t handle) const
{
    // A handle counts as held if the client still subscribes it or any data view's row still
    // carries it.
    if (client->IsSubscribed(handle))
        return true;
    for (DocumentView* view : views)
        if (DataView* dataView = view->AsDataView(); dataView != nullptr && dataView->HoldsHandle(handle))
            return true;
    return false;
}

void CMonitorDoc::SetNextHandleForTesting(std::int32_t handle)
{
    nextHandle = handle;
}

void CMonitorDoc::UnsubscribeItem(std::int32_t handle)
{
    client->Unsubscribe(handle);
}

void CMonitorDoc::WriteItem(std::int32_t handle, const value::VarData& value,
                            network::realtime::WriteOutcomeCallback report)
{
    client->Write(handle, value, std::move(report));
}

void CMonitorDoc::DataChangeCallback(void* context, std::int32_t handle, std::uint32_t changeMask,
                                     const value::VarData* value, std::uint64_t quality, std::int32_t errorCode,
                                     fen::AbsTime timestamp)
{
    // Runs on a library thread. The context is the pointer set at the first subscription, and the
    // value is copied into the packet.
    static_cast<CMonitorDoc*>(context)->DispatchDataChange(
        DataChangePacket{handle, changeMask, timestamp, quality, errorCode, *value});
}

void CMonitorDoc::DispatchDataChange(const DataChangePacket& packet)
{
    std::shared_ptr<const QueueList> queues;
    {
        std::lock_guard guard(dataQueuesLock);
        // Only the pointer copy happens under the lock; delivery below runs unlocked against this
        // snapshot.
        queues = dataQueues;
    }
    for (const auto& queue : *queues)
        queue->Deliver(packet);
}

void CMonitorDoc::Login(fen::WString user, fen::WString password, fen::WString domain)
{
    client->Login(std::move(user), std::move(password), std::move(domain));
    RefreshUserName();
}

std::string CMonitorDoc::GetUserName()
{
    // Before the first subscription, this returns the cached name: "(nobody)" or whatever Login
    // read.
    if (callbacksInstalled)
        RefreshUserName();
    return userName;
}

void CMonitorDoc::RefreshUserName()
{
    network::session::IOrvekSession* session = client->GetSession();
    if (session == nullptr)
        return;
    network::session::IOrvekIdentity* identity = nullptr;
    // Any failure along the way keeps the previous name.
    if (session->GetIdentity(&identity) < 0 || identity == nullptr)
        return;
    char16_t* name = nullptr;
    const std::int32_t status = identity->GetUserName(&name);
    // The identity is released before its status is checked, so every path releases it once.
    identity->Release();
    if (status < 0 || name == nullptr)
        return;
    const fen::String narrow = fen::osdep::ToAnsi(fen::WString(name));
    // The session's string is freed only after it has been converted.
    network::session::OrvekFreeString(name);
    userName.assign(narrow.View());
}

void CMonitorDoc::UpdateAllViews(DocumentView* sender, const UpdateHint& hint)
{
    for (DocumentView* view : views)
        view->OnUpdate(sender, hint);
}

void CMonitorDoc::OnDropItems(std::string_view block)
{
    ItemBatch batch = DecodeDropBlock(block);
    // Returning here keeps the modified mark untouched for a block with no items.
    if (batch.empty())
        return;
    // The add operation runs even when every item is listed already: the
    // modified mark follows its rule as for items added from the browser.
    if (DataView* dataView = GetDataView())
        dataView->AddItems(batch);
    for (DocumentView* view : views)
        if (AlarmView* alarms = view->AsAlarmView()) {
            alarms->AddItems(batch);
            // Only the first alarm view follows the dropped items.
            break;
        }
}

void CMonitorDoc::RegisterDropHandler(const void* dataViewWindow)
{
    if (dropTarget == nullptr || dropTarget->Window() != nullptr)
        return;
    if (!dropTarget->Register(dataViewWindow))
        return;
    // A lambda without captures converts to the plain function pointer the target stores; the
    // document travels as context.
    dropTarget->AddHandler(
        [](std::string_view block, void* context) { static_cast<CMonitorDoc*>(context)->OnDropItems(block); }, this);
}

void CMonitorDoc::WithdrawDropTarget() noexcept
{
    if (dropTarget == nullptr)
        return;
    dropTarget->Revoke();
    // Revoked before destruction; a second call finds null and returns.
    dropTarget.reset();
}

} // namespace qv::document
