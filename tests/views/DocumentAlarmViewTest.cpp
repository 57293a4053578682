// The alarm pane's logic against a control that records its calls: which
// processes it follows as items come and go, first on its own, then behind
// the real document and watch list.

#include "views/alarms/DocumentAlarmView.h"

#include "document/MonitorDoc.h"
#include "views/watchlist/DocumentDataView.h"

#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <functional>
#include <map>
#include <memory>
#include <set>

namespace qv::test {
namespace {

using namespace document;

/// Records each call as "<dispatch number> <argument>"; the call whose line
/// starts with `refuse` is recorded, then refused. Keeps the set of
/// followed keys as the control would.
class SpyControl final : public controls::AlarmControlApi, private controls::AlarmDisplayApi {
public:
    // The control has no widget of its own, so the view gets none to embed.
    QWidget* Widget() override { return nullptr; }
    // Hands out the spy itself through its private display base, so the newest-first setting is
    // reachable only through this accessor; the set-up's closing "14 1" shows the view calls it
    // there.
    controls::AlarmDisplayApi& Display() override { return *this; }
    void SetUnacknowledgedOnly(bool only) override { Record("5", only); }
    void SetActive(bool active) override { Record("7", active); }
    void SetUserName(const std::string& user) override { Record("9", user); }
    void SetPassword(const std::string& password) override { Record("10", password); }
    void SetAcknowledgeEnabled(bool enabled) override { Record("11", enabled); }
    // The call is recorded before the key is stored, so a refused "12" throws after recording and
    // the key never reaches `followed`.
    void FollowAlarms(const std::string& key) override
    {
        Record("12", key);
        followed.insert(key);
    }
    void FollowRunState(const std::string& key) override { Record("13", key); }
    // "15" is pushed directly and not through Record, so this call is recorded but can never be
    // refused, whatever `refuse` holds.
    void ForgetAll() override
    {
        calls.push_back("15");
        followed.clear();
    }

    std::vector<std::string> calls;
    std::set<std::string> followed;
    // No recorded line starts with "-", because each one starts with a dispatch number, so the
    // default refuses nothing.
    std::string refuse = "-";

private:
    void SetNewestFirst(int newestFirst) override { Record("14", newestFirst); }
    template <typename Argument>
    void Record(const char* number, const Argument& argument)
    {
        // A string argument is appended as it is; a bool or int is cast to int first, so true is
        // recorded as "1" and SetActive(false) as "7 0".
        std::string line = std::string(number) + " ";
        if constexpr (std::is_convertible_v<Argument, std::string>)
            line += argument;
        else
            line += std::to_string(static_cast<int>(argument));
        calls.push_back(line);
        // This is a prefix test, so a `refuse` of "11" matches "11 1". The line is already in
        // `calls`, so the refused call still shows in the expected lists.
        if (line.starts_with(refuse))
            throw controls::AutomationError("refused: " + line);
    }
};

// Sender of the `Add` batches: the alarm view follows the items that the browser sends.
class FakeBrowser final : public DocumentView, public BrowserView {
public:
    BrowserView* AsBrowserView() override { return this; }
    void RefreshTree() override {}
};

/// A data view that knows the URL of each handle and nothing else.
class UrlDataView final : public DocumentView, public DataView {
public:
    DataView* AsDataView() override { return this; }
    // Unknown handles give no URL. Steps::Remove relies on this for its "?" rows, which then add
    // no call.
    std::optional<std::string> ItemUrl(std::int32_t handle) override
    {
        const auto found = urls.find(handle);
        return found == urls.end() ? std::nullopt : std::optional(found->second);
    }
    fbfen::orvekclient::ChangeQueuePtr Changes() override { return queue; }
    bool HoldsHandle(std::int32_t handle) override { return urls.contains(handle); }
    bool RemoveAll() override { return false; }
    void FilterAndInsert(ItemBatch&) override {}
    void AddItems(ItemBatch&) override {}
    ItemBatch RowsToSave() override { return {}; }
    std::optional<WindowPlacement> Placement() override { return std::nullopt; }
    void ApplyPlacement(const WindowPlacement&) override {}
    DisplayOptions Options() override { return {}; }
    void SetOptions(const DisplayOptions&) override {}

    std::map<std::int32_t, std::string> urls;
    fbfen::orvekclient::ChangeQueuePtr queue = boost::make_shared<fbfen::orvekclient::ChangeQueue>(nullptr);
};

// Each URL becomes one numeric record with the same third argument, so cases differ only in their
// URLs.
ItemBatch Batch(std::initializer_list<const char*> urls)
{
    ItemBatch batch;
    for (const char* url : urls)
        batch.emplace_back(url, value::TypeCode::Numeric, 3);
    return batch;
}

// The set-up records these as "9 alice" and "10 secret".
const views::AlarmLogin kLogin{"alice", "secret"};

/// Drives one alarm view the ways the document does.
struct Steps {
    // `view` stays null until the test has built the view, because a case may refuse its
    // construction.
    explicit Steps(CMonitorDoc& document) : document(document) {}

    void Add(std::initializer_list<const char*> urls)
    {
        ItemBatch batch = Batch(urls);
        // The browser is the sender, as it is when the user adds items from the tree.
        view->OnUpdate(&browser, &batch);
    }
    /// Rows removed in one notice; "?" is a handle without a record.
    void Remove(std::initializer_list<const char*> urls)
    {
        RemovalList removed;
        for (const char* url : urls) {
            // `nextHandle` only grows, so the same URL removed in two notices gets two distinct
            // handles, and "?" still takes up a handle.
            const std::int32_t handle = nextHandle++;
            if (std::string_view(url) != "?")
                data.urls[handle] = url;
            // Each entry carries the data view and a handle, not a URL, so the alarm view must ask
            // `data` for the URL; "?" leaves it no URL to find.
            removed.push_back({&document, &data, handle});
        }
        view->OnUpdate(&data, &removed);
    }
    // A load goes straight to the view, not through the document's update chain.
    void Load(std::initializer_list<const char*> urls) { view->LoadItems(Batch(urls)); }

    CMonitorDoc& document;
    views::DocumentAlarmView* view = nullptr;
    FakeBrowser browser;
    UrlDataView data;
    std::int32_t nextHandle = 1;
};

struct CallSequence {
    const char* name;
    /// The call that the control refuses ("-": none).
    const char* refuse;
    std::function<void(Steps&)> steps;
    /// From the view's creation on when `refuse` hits the set-up; after it
    /// otherwise.
    std::vector<std::string> calls;
};

TEST(DocumentAlarmViewTest, CallSequences)
{
    // The view's construction must make exactly these calls in this order: user, password,
    // activation, acknowledge enabled, unacknowledged-only off, forget all, then newest-first
    // through the display.
    const std::vector<std::string> setUp = {"9 alice", "10 secret", "7 1", "11 1", "5 0", "15", "14 1"};
    const CallSequence cases[] = {
        {"a process is followed once and let go with its last item", "-",
         [](Steps& s) {
             // The keys are host plus process, e.g. `\\h\p\a` gives `\\h\p`; the two items under
             // `\\h\p` cause a single follow.
             s.Add({R"(\\h\p\a)", R"(\\h\q\x)", R"(\\h\p\b)", R"(\\a\z\y)"});
             // `\\h\p\b` still holds `\\h\p`, and "?" has no URL, so this notice makes no call.
             s.Remove({R"(\\h\p\a)", "?"});
             // The last item of `\\h\p` goes, so the view forgets all, re-follows the remaining
             // keys (`\\a\z` before `\\h\q`), then restarts with "7 0", "7 1".
             s.Remove({R"(\\h\p\b)"});
         },
         {R"(12 \\h\p)", R"(13 \\h\p)", R"(12 \\h\q)", R"(13 \\h\q)", R"(12 \\a\z)", R"(13 \\a\z)",
          // the rest again, in table order, then a restart
          "15", R"(12 \\a\z)", R"(13 \\a\z)", R"(12 \\h\q)", R"(13 \\h\q)", "7 0", "7 1"}},
        {"keys that differ in case are one process, under the first spelling", "-",
         [](Steps& s) {
             // Both spellings count toward one key, which is followed only as `\\Host\Boiler`.
             s.Add({R"(\\Host\Boiler\a)", R"(\\hOST\bOILER\b)"});
             s.Remove({R"(\\host\boiler\a)"});
             // Only this second removal empties the key, whichever case each removal uses; nothing
             // is left to re-follow, so only the forget and the restart follow.
             s.Remove({R"(\\HOST\BOILER\b)"});
         },
         {R"(12 \\Host\Boiler)", R"(13 \\Host\Boiler)", "15", "7 0", "7 1"}},
        {"rejected and hostless URLs count under the empty key", "-",
         [](Steps& s) {
             // "p.a", `\\h'.a` and `\\h` all fall under the empty key, which is followed once as
             // "12 " before `\\h\p`; removing all three empties it and re-follows `\\h\p`.
             s.Add({"p.a", R"(\\h\p\a)", R"(\\h'.a)", R"(\\h)"});
             s.Remove({"p.a", R"(\\h'.a)", R"(\\h)"});
         },
         {"12 ", "13 ", R"(12 \\h\p)", R"(13 \\h\p)", "15", R"(12 \\h\p)", R"(13 \\h\p)", "7 0", "7 1"}},
        {"the local form keeps its host", "-", [](Steps& s) { s.Add({R"(\\.\p\x.y)", R"(\\h\p)"}); },
         {R"(12 \\.\p)", R"(13 \\.\p)", R"(12 \\h\p)", R"(13 \\h\p)"}},
        {"a load forgets everything and follows from the last item to the first", "-",
         [](Steps& s) {
             s.Add({R"(\\h\old\a)"});
             // The load forgets and restarts first, then walks `a\2`, `b\1`, `a\1`: `\\h\a` is
             // followed, then `\\h\b`, and the second `a` adds nothing.
             s.Load({R"(\\h\a\1)", R"(\\h\b\1)", R"(\\h\a\2)"});
             s.Add({R"(\\h\old\b)"}); // forgotten with the load: followed anew
         },
         {R"(12 \\h\old)", R"(13 \\h\old)", "15", "7 0", "7 1", R"(12 \\h\a)", R"(13 \\h\a)", R"(12 \\h\b)",
          R"(13 \\h\b)", R"(12 \\h\old)", R"(13 \\h\old)"}},
        {"a new document forgets everything and restarts", "-",
         [](Steps& s) {
             s.Add({R"(\\h\p\a)"});
             // After this, removing `\\h\p\a` re-follows nothing: the expected list holds no 12 or
             // 13 past the first pair.
             s.view->ForgetAll();
             s.Remove({R"(\\h\p\a)"});
             s.view->Restart();
         },
         {R"(12 \\h\p)", R"(13 \\h\p)", "15", "7 0", "7 1", "7 0", "7 1"}},
        {"a refusal after set-up stops neither the table nor the document", "12",
         [](Steps& s) {
             // Each refused "12" throws before its "13", yet the table still counts both keys.
             // Removing `\\h\p` empties it, so q is followed again after "15".
             s.Add({R"(\\h\p\a)", R"(\\h\q\a)"});
             s.Remove({R"(\\h\p\a)"});
         },
         {R"(12 \\h\p)", R"(12 \\h\q)", "15", R"(12 \\h\q)", "7 0", "7 1"}},
        {"a refused set-up fails the view", "11", nullptr, {"9 alice", "10 secret", "7 1", "11 1"}},
        {"the set-up, in order", "-", nullptr, setUp},
    };
    for (const CallSequence& c : cases) {
        SCOPED_TRACE(c.name);
        CMonitorDoc document(false);
        SpyControl control;
        control.refuse = c.refuse;
        Steps steps(document);
        std::unique_ptr<views::DocumentAlarmView> view;
        // A refused set-up throws from the constructor; catching it leaves `view` null, which the
        // step-less cases check.
        try {
            view = std::make_unique<views::DocumentAlarmView>(document, control, kLogin);
        } catch (const controls::AutomationError&) {
        }
        // The step-less cases check only the set-up calls, and that the view is registered with
        // the document exactly when it was built.
        if (c.steps == nullptr) {
            EXPECT_EQ(control.calls, c.calls);
            EXPECT_EQ(document.Views().size(), view ? 1u : 0u);
            continue;
        }
        ASSERT_NE(view, nullptr);
        // Clears the set-up calls, so the lists of cases with steps start after construction.
        control.calls.clear();
        steps.view = view.get();
        c.steps(steps);
        EXPECT_EQ(control.calls, c.calls);
    }
}

/// The browser, the real watch list and the alarm view, registered in the
/// window's order. The items are local, so nothing leaves the machine.
class AlarmViewBehindTheWatchList : public ::testing::Test {
protected:
    AlarmViewBehindTheWatchList()
    {
        // The browser goes in first, then the watch list, then the alarms, so the alarm view hears
        // a removal after the data view and still finds its records.
        document_.AddView(&browser_);
        data_ = std::make_unique<views::DocumentDataView>(document_, [] {});
        alarms_ = std::make_unique<views::DocumentAlarmView>(document_, control_, kLogin);
        // The set-up calls are dropped, so each check sees only what the test caused.
        control_.calls.clear();
    }
    ~AlarmViewBehindTheWatchList() override
    {
        alarms_.reset();
        data_.reset();
        // The browser was added by hand, so it is taken out by hand before it and the document are
        // destroyed.
        document_.RemoveView(&browser_);
    }

    TemporaryHome home_;
    CMonitorDoc document_{false};
    FakeBrowser browser_;
    SpyControl control_;
    std::unique_ptr<views::DocumentDataView> data_;
    std::unique_ptr<views::DocumentAlarmView> alarms_;
};

TEST_F(AlarmViewBehindTheWatchList, RemovedRowsAndOpenedFilesDecideWhatIsFollowed)
{
    // The repeated `\\.\p\a` still leaves exactly two processes followed.
    ItemBatch added = Batch({R"(\\.\p\a)", R"(\\.\q\c)", R"(\\.\p\b)", R"(\\.\p\a)"});
    document_.UpdateAllViews(&browser_, &added);
    EXPECT_EQ(control_.followed, (std::set<std::string>{R"(\\.\p)", R"(\\.\q)"}));

    // Removing both rows of p reaches the alarm view while their records
    // still exist.
    views::WatchList& list = data_->List();
    for (int row = 0; row < list.RowCount(); ++row)
        list.SelectRow(row, list.Record(list.HandleAt(row))->url.starts_with(R"(\\.\p)"));
    control_.calls.clear();
    list.RemoveSelected();
    // Both p rows go in one notice, emptying `\\.\p`: forget all, re-follow `\\.\q`, restart.
    EXPECT_EQ(control_.calls, (std::vector<std::string>{"15", R"(12 \\.\q)", R"(13 \\.\q)", "7 0", "7 1"}));

    const std::string path = (home_.Home() / "plant.vsd").string();
    // `\\.\r` and `\\.\R` differ only in case, so they form one key. The load walks from the last
    // item, which makes `\\.\R\z` the first spelling seen, so the key keeps the upper-case R.
    SaveDocument(path, Batch({R"(\\.\r\x)", R"(\\.\s\y)", R"(\\.\R\z)"}), DefaultWindowPlacement());
    document_.OpenDocument(path);
    EXPECT_EQ(control_.followed, (std::set<std::string>{R"(\\.\R)", R"(\\.\s)"}));
    EXPECT_EQ(alarms_->Table().Keys(), (std::vector<std::string>{R"(\\.\R)", R"(\\.\s)"}));
}

} // namespace
} // namespace qv::test
