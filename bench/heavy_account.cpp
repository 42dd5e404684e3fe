/*
 * Builds an account in memory, with generated photo records and contacts, and hands it to the
 * model. The photos go into the context first, then one playlist query runs over them, then the
 * contacts are added, and only then does the model receive the context.
 */
#include "bench/heavy_account.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "client/model.h"
#include "core/text.h"
#include "logic/account/context/record_stream_auto_filter.h"
#include "logic/account/context/user_context.h"
#include "logic/model/base_record.h"
#include "logic/model/friend.h"
#include "logic/model/record_stream.h"
#include "logic/model/record_stream_type.h"
#include "logic/store/config_file.h"
#include "logic/store/user.h"

namespace lumivale::bench {

std::shared_ptr<Logic::UserContext> HeavyAccount(const std::shared_ptr<Client::Model>& model,
                                                 int photos, int contacts) {
    namespace fs = std::filesystem;
    const std::wstring uid = kHeavyAccount;
    auto settings =
        std::make_shared<Logic::ConfigSection>(std::make_shared<Logic::User>(uid, L"secret"));
    const fs::path media = fs::temp_directory_path() / ("lv-bench-my-" + std::to_string(getpid()));
    settings->MediaFolder = core::from_path(media);
    auto context = std::make_shared<Logic::UserContext>(model, settings);
    Logic::UserContext::RecordList records;
    // The count must not be negative: the cast would turn -1 into an enormous size.
    records.reserve(static_cast<std::size_t>(photos));
    for (int i = 0; i < photos; ++i) {
        auto record = std::make_shared<Logic::PhotoRecord>();
        // Starting at 100000000 keeps the number nine digits wide and each guid distinct: photo 0
        // ends in 100000000, photo 42 in 100000042.
        record->SetGuid(L"/heavy@example.org/2026-01-01/photo/" + std::to_wstring(100000000 + i));
        record->SetOwner(uid);
        record->SetFolder(core::from_path(media));
        record->SetDescription(L"Photo " + std::to_wstring(i));
        for (const auto& type :
             {Logic::RecordStreamType::Original, Logic::RecordStreamType::Thumb}) {
            auto stream = record->CreateStream(type);
            stream->SetParent(record);
            record->AddStream(stream);
        }
        records.push_back(std::move(record));
    }
    // Held as a sign-in leaves them; the store is not written, as the sign-in wrote it.
    context->AddRecords(records, false);
    // The sign-in's playlist has read the account's photos once before the user can open My
    // Lumivale.
    const Logic::RecordStreamAutoFilter playlist(uid, Logic::RecordStreamType::Original, 0, model);
    // The query is the point here and the printed size only its by-product, so dropping this line
    // would also drop the playlist's first read.
    std::fprintf(stderr, "playlist of %zu photos read\n",
                 context->GetRecordStreams(playlist).size());
    for (int i = 0; i < contacts; ++i) {
        // The index in the uid keeps the contacts distinct; all of them get the same status, 3.
        context->GetFriends()->Add(
            Logic::Friend(L"contact" + std::to_wstring(i) + L"@example.org", 3));
    }
    model->SetUserContext(context);
    return context;
}

}  // namespace lumivale::bench
