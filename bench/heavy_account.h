#pragma once
// The account of bench_my_lumivale: an account context of this process holding N photos of the
// account and M invited contacts as a sign-in leaves them (records with their two streams, no
// file on disk, the store not written, the playlist read once), set as the model's context.
// Interface thread; nothing is reported, a failure to make a record throws.
#include <memory>

namespace Client {
class Model;
}
namespace Logic {
class UserContext;
}

namespace lumivale::bench {

// The account's uid.
inline constexpr wchar_t kHeavyAccount[] = L"heavy@example.org";

std::shared_ptr<Logic::UserContext> HeavyAccount(const std::shared_ptr<Client::Model>& model,
                                                 int photos, int contacts);

}  // namespace lumivale::bench
