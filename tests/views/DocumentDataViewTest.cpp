// The watch list as the document's data view: items from the browser and
// from drops, the drop target's life, and the main window's placement.
// Items have no host, so the client refuses them without any network; they
// are listed all the same.

#include "views/watchlist/DocumentDataView.h"

#include "document/DropDecoding.h"
#include "document/MonitorDoc.h"

#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <memory>
#include <variant>

namespace qv::test {
namespace {

using namespace document;

class FakeBrowser final : public DocumentView, public BrowserView {
public:
    BrowserView* AsBrowserView() override { return this; }
    void RefreshTree() override {}
};

/// Told after the data view, as the alarm view is: records the URLs of
/// every batch to add as it then reads.
class LaterView final : public DocumentView {
public:
    void OnUpdate(DocumentView* /*sender*/, const UpdateHint& hint) override
    {
        if (ItemBatch* const* batch = std::get_if<ItemBatch*>(&hint); batch != nullptr && *batch != nullptr)
            for (const ItemDataPacket& record : **batch)
                urls.push_back(record.url);
    }
    std::vector<std::string> urls;
};

class FakeWindow final : public views::DocumentDataView::PlacementWindow {
public:
    std::optional<WindowPlacement> ReadPlacement() override { return current; }
    void ApplyPlacement(const WindowPlacement& placement) override { current = placement; }
    std::optional<WindowPlacement> current;
};

ItemBatch Batch(std::initializer_list<const char*> urls)
{
    ItemBatch batch;
    for (const char* url : urls)
        batch.emplace_back(url, value::TypeCode::Numeric, 3);
    return batch;
}

class DocumentDataViewTest : public ::testing::Test {
protected:
    DocumentDataViewTest()
    {
        document_.AddView(&browser_);
        view_ = std::make_unique<views::DocumentDataView>(document_, [] {});
        document_.AddView(&later_);
    }
    int Rows() const { return view_->List().RowCount(); }

    TemporaryHome home_;
    CMonitorDoc document_{false};
    FakeBrowser browser_;
    LaterView later_;
    std::unique_ptr<views::DocumentDataView> view_;
};

TEST_F(DocumentDataViewTest, BrowserItemsAreAddedAndLaterViewsSeeTheFilteredBatch)
{
    ItemBatch first = Batch({"p.a"});
    document_.UpdateAllViews(&browser_, &first);
    document_.SetModifiedFlag(false);
    ItemBatch second = Batch({"p.a", "p.b"});
    document_.UpdateAllViews(&browser_, &second);
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(later_.urls, (std::vector<std::string>{"p.a", "p.b"}));
    EXPECT_TRUE(document_.IsModified());

    // Any other sender or hint changes nothing.
    ItemBatch more = Batch({"p.c"});
    document_.UpdateAllViews(nullptr, &more);
    document_.UpdateAllViews(view_.get(), &more);
    document_.UpdateAllViews(&later_, &more);
    const RemovalList removed;
    document_.UpdateAllViews(&browser_, &removed);
    document_.UpdateAllViews(&browser_, static_cast<ItemBatch*>(nullptr));
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(more.size(), 1u);
}

TEST_F(DocumentDataViewTest, DropsReachTheListUntilTheViewGoes)
{
    const int window = 0;
    document_.RegisterDropHandler(&window);
    const DropRecord records[] = {{1, 3, 5, u"p.a"}, {3, 2, 5, u"p.b"}};
    document_.GetDropTarget()->Drop(EncodeDropBlock(records));
    EXPECT_EQ(Rows(), 2);

    // Nothing new, yet the add operation marks the list that has rows.
    document_.SetModifiedFlag(false);
    document_.GetDropTarget()->Drop(EncodeDropBlock(records));
    EXPECT_EQ(Rows(), 2);
    EXPECT_TRUE(document_.IsModified());

    view_.reset();
    EXPECT_EQ(document_.GetDropTarget(), nullptr);
}

TEST_F(DocumentDataViewTest, PlacementComesFromTheAttachedWindow)
{
    const WindowPlacement fromFile{.showCommand = ShowCommand::Maximized, .normalBottom = 600, .normalRight = 800};
    view_->ApplyPlacement(fromFile);
    EXPECT_EQ(view_->Placement(), fromFile);

    FakeWindow window;
    view_->SetPlacementWindow(&window);
    EXPECT_EQ(view_->Placement(), fromFile) << "a window that cannot be read keeps the last placement";
    window.current = DefaultWindowPlacement();
    EXPECT_EQ(view_->Placement(), DefaultWindowPlacement());
    view_->ApplyPlacement(fromFile);
    EXPECT_EQ(window.current, fromFile);

    view_->SetPlacementWindow(nullptr);
    view_->ApplyPlacement(DefaultWindowPlacement());
    EXPECT_EQ(window.current, fromFile);
    EXPECT_EQ(view_->Placement(), DefaultWindowPlacement());
}

} // namespace
} // namespace qv::test
