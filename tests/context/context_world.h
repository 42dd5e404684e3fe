#pragma once
// Helpers of the account-context tests: a private home, the local service seeded with an account,
// friends, photos and galleries, account contexts over a fresh media folder, a provider that keeps
// its context in the programs' slot, a look into a cache database, and an observer that waits
// for the event that settles a test's question.
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/text.h"
#include "logic/account/context/user_context.h"
#include "logic/account/context/user_context_slot.h"
#include "logic/events/event_observer.h"
#include "logic/store/cache_database.h"
#include "tests/logic/config_test_home.h"
#include "tests/support/recording_provider.h"
#include "tests/support/service_fixture.h"

namespace lumivale_test {

// An observer whose handlers call Settle with what an event tells; Wait ends at the first such
// event. Its limit only catches a hang: a question the events answer otherwise (a failure
// where a success was due) ends the wait at once. Handlers run on the job threads.
class Settled : public Logic::IEventObserver {
public:
    // The first answer; nothing when none came within the limit.
    std::optional<std::string> Wait(std::chrono::minutes limit = std::chrono::minutes(2)) {
        std::unique_lock<std::mutex> guard(lock_);
        done_.wait_for(guard, limit, [this] { return answer_.has_value(); });
        return answer_;
    }

protected:
    void Settle(const std::string& answer) {
        std::lock_guard<std::mutex> guard(lock_);
        if (!answer_) {
            answer_ = answer;
            done_.notify_all();
        }
    }

private:
    std::mutex lock_;
    std::condition_variable done_;
    std::optional<std::string> answer_;
};

inline std::wstring W(const std::string& text) {
    return core::utf8_to_wide(text);
}

// A media folder no other test uses.
inline std::wstring FreshMediaFolder() {
    static std::atomic<int> counter{0};
    const auto folder = TestHome() / ("media-" + std::to_string(counter.fetch_add(1)));
    std::filesystem::create_directories(folder);
    return core::from_path(folder);
}

inline std::shared_ptr<Logic::UserContext> MakeAccountContext(
    const std::shared_ptr<Logic::IRecordCacheProvider>& provider, const std::string& uid,
    const std::string& password, const std::wstring& media = FreshMediaFolder()) {
    TestHome();
    auto settings =
        std::make_shared<Logic::ConfigSection>(std::make_shared<Logic::User>(W(uid), W(password)));
    settings->MediaFolder = media;
    return std::make_shared<Logic::UserContext>(provider, settings);
}

// What the service holds for one sign-in: the account, `friends` authorised friends with
// `photos` photos each (plus one friend who has not answered), its own photos, and `galleries`
// galleries with icons, of which the account subscribes to all but the last.
struct World {
    std::string uid = "alice@example.org";
    std::string password = "secret";
    std::vector<std::string> friends;
    std::vector<std::string> galleries;
};

inline World Seed(lumivale::test::Service& service, int friends, int photos, int galleries) {
    World world;
    auto& store = service.store();
    store.add_account(world.uid, world.password);
    const std::string jpeg = lumivale::test::Service::jpeg(8, 8, 1);
    for (int own = 0; own < photos; ++own) {
        store.add_media(world.uid, jpeg, jpeg, "own " + std::to_string(own));
    }
    for (int index = 0; index < friends; ++index) {
        const std::string name = "friend" + std::to_string(index) + "@example.org";
        store.add_account(name, "pw");
        store.connect(world.uid, name);
        for (int photo = 0; photo < photos; ++photo) {
            store.add_media(name, jpeg, jpeg, name + " " + std::to_string(photo),
                            {{"original.name", "P" + std::to_string(photo) + ".JPG"}});
        }
        world.friends.push_back(name);
    }
    store.add_account("quiet@example.org", "pw");
    store.add_contact(world.uid, "quiet@example.org");
    for (int index = 0; index < galleries; ++index) {
        const std::string glid = "g" + std::to_string(index);
        store.add_gallery(glid, "Gallery " + std::to_string(index), "about", jpeg);
        for (int photo = 0; photo < 2; ++photo) {
            store.add_gallery_media(glid, jpeg, jpeg, glid + " " + std::to_string(photo));
        }
        if (index + 1 < galleries) {
            store.subscribe(world.uid, glid);
        }
        world.galleries.push_back(glid);
    }
    return world;
}

// The rows of one query, each row's columns joined with "|".
inline std::vector<std::string> QueryRows(const std::wstring& path, const char* sql) {
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(core::wide_to_utf8(path).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &query, nullptr);
        while (query != nullptr && sqlite3_step(query) == SQLITE_ROW) {
            std::string row;
            for (int column = 0; column < sqlite3_column_count(query); ++column) {
                const auto* text = sqlite3_column_text(query, column);
                row +=
                    (text != nullptr ? reinterpret_cast<const char*>(text) : "") + std::string("|");
            }
            rows.push_back(row);
        }
        sqlite3_finalize(query);
    }
    sqlite3_close(db);
    return rows;
}

// The guid, owner and description of every record row, in row order.
inline std::vector<std::string> RecordRows(const std::wstring& path) {
    return QueryRows(path,
                     "SELECT r.record_guid, u.user_uid, r.record_description FROM "
                     "user_records r LEFT JOIN users u ON u.user_id = r.record_user_id "
                     "ORDER BY r.record_id");
}

// Every record row in row order with its owner, description, type, file kinds and attributes
// (in their rows' order), and the stream, attribute and upload rows that belong to no record.
inline std::vector<std::string> StoredRecords(const std::wstring& path) {
    auto rows = QueryRows(
        path,
        "SELECT r.record_guid, u.user_uid, r.record_description, m.record_mime_type_name, "
        "(SELECT group_concat(name, ',') FROM (SELECT t.record_stream_type_name AS name FROM "
        "user_record_streams s JOIN record_stream_types t ON t.record_stream_type_id = "
        "s.record_stream_type_id WHERE s.record_id = r.record_id ORDER BY s.record_stream_id)), "
        "(SELECT group_concat(pair, ',') FROM (SELECT n.record_attribute_name || '=' || "
        "a.record_attribute_value AS pair FROM user_record_attributes a JOIN "
        "record_attribute_names n ON n.record_attribute_name_id = a.record_attribute_name_id "
        "WHERE a.record_id = r.record_id ORDER BY a.record_attribute_id)), "
        "(SELECT COUNT(*) FROM upload_jobs j WHERE j.record_id = r.record_id) "
        "FROM user_records r LEFT JOIN users u ON u.user_id = r.record_user_id "
        "LEFT JOIN record_mime_types m ON m.record_mime_type_id = r.record_mime_type_id "
        "ORDER BY r.record_id");
    const auto orphans = QueryRows(
        path,
        "SELECT (SELECT COUNT(*) FROM user_record_streams WHERE record_id NOT IN (SELECT "
        "record_id FROM user_records)), (SELECT COUNT(*) FROM user_record_attributes WHERE "
        "record_id NOT IN (SELECT record_id FROM user_records)), (SELECT COUNT(*) FROM "
        "upload_jobs WHERE record_id NOT IN (SELECT record_id FROM user_records))");
    rows.push_back("orphans|" + (orphans.empty() ? std::string("?") : orphans.front()));
    return rows;
}

// A service per test, and the protocol's endpoints made again for it.
class ContextTest : public lumivale::test::ServiceEndpointsTest {};

// A recording provider that keeps its context as the programs do: in the slot, which keeps an
// equal account's context, activates, saves and subscribes.
class SlotProvider : public lumivale::test::RecordingProvider {
public:
    static std::shared_ptr<SlotProvider> Create() { return std::make_shared<SlotProvider>(); }
    void SetUserContext(const std::shared_ptr<Logic::UserContext>& context) override {
        Slot.Set(*this, context);
    }
    std::shared_ptr<Logic::UserContext> GetUserContext() override { return Slot.Get(); }
    bool IsContextEmpty() override { return Slot.IsEmpty(); }
    void ResetUserContext() override { Slot.Reset(*this); }

private:
    Logic::UserContextSlot Slot;
};

}  // namespace lumivale_test
