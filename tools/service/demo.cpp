#include "tools/service/demo.h"

#include <string>

#include "tools/service/sample_jpeg.h"

namespace lumivale::service {
namespace {

std::string photo(unsigned seed) {
    return make_jpeg(1024, 768, seed);
}
std::string thumb(unsigned seed) {
    return make_jpeg(100, 75, seed);
}

}  // namespace

void seed_demo(Store& store) {
    store.add_account(kDemoUser, kDemoPassword, "free", 100);
    store.add_account(kDemoFriend, kDemoFriendPassword, "premium", 500);
    store.add_account("stranger@lumivale.test", "stranger");
    store.connect(kDemoUser, kDemoFriend);
    const char* titles[] = {"Harbour at dawn", "Old town", "Forest path"};
    for (unsigned i = 0; i < 3; ++i) {
        store.add_media(kDemoUser, photo(i + 1), thumb(i + 1), titles[i],
                        {{"original.name", "IMG_000" + std::to_string(i + 1) + ".jpg"}});
    }
    for (unsigned i = 0; i < 2; ++i) {
        store.add_media(kDemoFriend, photo(i + 11), thumb(i + 11),
                        "Friend photo " + std::to_string(i + 1),
                        {{"original.name", "DSC_10" + std::to_string(i) + ".jpg"}});
    }
    store.add_contact("stranger@lumivale.test", kDemoUser);  // a friend request to the demo user
    store.add_gallery("sea", "Sea", "Waves and shores", make_jpeg(100, 100, 21));
    store.add_gallery("city", "City", "Streets at night", make_jpeg(100, 100, 22));
    for (unsigned i = 0; i < 2; ++i) {
        store.add_gallery_media("sea", photo(i + 31), thumb(i + 31), "Sea " + std::to_string(i + 1),
                                {{"original.name", "sea" + std::to_string(i + 1) + ".jpg"}});
        store.add_gallery_media("city", photo(i + 41), thumb(i + 41),
                                "City " + std::to_string(i + 1));
    }
    store.subscribe(kDemoUser, "sea");
    store.add_event(kDemoUser, kDemoFriend, "MediaAdded", {{"number", "2"}});
    store.set_manifest("1.0.0.1", false, "demo update package\n");
}

}  // namespace lumivale::service
