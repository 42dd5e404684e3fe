// The programs' context slot at a sign-out: the context goes at once, and the photos it held are
// let go on a helper thread (the calling thread, the interface's in the programs, never frees
// them), unless another holder keeps the context, and them, longer.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "logic/model/base_record.h"
#include "tests/context/context_world.h"
#include "tests/support/waits.h"

namespace {

// A photo that notes the thread it is freed on.
class NotedPhoto : public Logic::PhotoRecord {
public:
    explicit NotedPhoto(std::shared_ptr<std::atomic<std::thread::id>> freedOn)
        : freedOn_(std::move(freedOn)) {}
    ~NotedPhoto() override { freedOn_->store(std::this_thread::get_id()); }

private:
    std::shared_ptr<std::atomic<std::thread::id>> freedOn_;
};

TEST(ContextSlot, ASignOutLetsTheAccountsPhotosGoOnAHelperUnlessTheContextIsStillHeld) {
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "the context held elsewhere" : "the slot's context alone");
        const auto provider = lumivale_test::SlotProvider::Create();
        auto context = lumivale_test::MakeAccountContext(provider, "alice@example.org", "secret");
        const auto freedOn = std::make_shared<std::atomic<std::thread::id>>();
        std::weak_ptr<Logic::Record> photo;
        {
            auto record = std::make_shared<NotedPhoto>(freedOn);
            record->SetGuid(L"alice/photo-1");
            record->SetOwner(L"alice@example.org");
            photo = record;
            ASSERT_TRUE(context->AddRecords({record}, false));
        }
        provider->SetUserContext(context);
        const std::weak_ptr<Logic::UserContext> left = context;
        auto holder = held ? context : nullptr;
        context.reset();

        provider->ResetUserContext();
        EXPECT_TRUE(provider->IsContextEmpty());
        if (held) {
            EXPECT_FALSE(photo.expired()) << "the holder's context keeps its photos";
            EXPECT_EQ(holder->FindRecord(photo.lock()), photo.lock());
            holder.reset();
            EXPECT_TRUE(left.expired());
            EXPECT_TRUE(lumivale::test::WaitUntil([&] { return photo.expired(); }));
            continue;
        }
        EXPECT_TRUE(left.expired()) << "the context itself goes at once";
        ASSERT_TRUE(lumivale::test::WaitUntil([&] { return photo.expired(); }));
        EXPECT_NE(freedOn->load(), std::this_thread::get_id());
    }
}

}  // namespace
