/*
 * Fills a Store with a fixed set of accounts, contacts, galleries and photos. The photos come from
 * one table, whose rows name their owner, and seed_demo walks it twice: first to start drawing
 * each picture, then to collect and store them. Only the drawing runs in parallel; the store is
 * touched from the calling thread alone. Accounts and galleries are added before the photos that
 * refer to them.
 */
#include "tools/service/demo.h"

#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "tools/service/demo_pictures.h"
#include "tools/service/sample_jpeg.h"

namespace lumivale::service {
namespace {

// The demo photos: whose they are (an account or a gallery id), title, file name, picture.
struct Photo {
    const char* owner;
    bool gallery;
    const char* title;
    const char* file;
    unsigned variant;
};

// The variant modulo 4 picks the scene in make_demo_picture, so the rows of "sea" use 10, 14 and
// 18 (remainder 2) and those of "city" 9, 13 and 17 (remainder 1). No variant occurs twice, which
// keeps the pictures different.
const Photo kPhotos[] = {
    {kDemoUser, false, "Harbour at dawn", "IMG_0001.jpg", 2},
    {kDemoUser, false, "Old town", "IMG_0002.jpg", 1},
    {kDemoUser, false, "Forest path", "IMG_0003.jpg", 0},
    {kDemoUser, false, "Kites", "IMG_0004.jpg", 3},
    {kDemoUser, false, "Evening lake", "IMG_0005.jpg", 6},
    {kDemoUser, false, "Market square", "IMG_0006.jpg", 5},
    {kDemoGuest, false, "Welcome to Lumivale", "", 15},
    {kDemoGuest, false, "Meadow", "", 16},
    {kDemoGuest, false, "Coast", "", 12},
    {kDemoFriend, false, "Friend photo 1", "DSC_100.jpg", 4},
    {kDemoFriend, false, "Friend photo 2", "DSC_101.jpg", 7},
    {kDemoFriend, false, "Friend photo 3", "DSC_102.jpg", 8},
    {kDemoFriend, false, "Friend photo 4", "DSC_103.jpg", 11},
    {"sea", true, "Sea 1", "sea1.jpg", 10},
    {"sea", true, "Sea 2", "sea2.jpg", 14},
    {"sea", true, "Sea 3", "sea3.jpg", 18},
    {"city", true, "City 1", "", 9},
    {"city", true, "City 2", "", 13},
    {"city", true, "City 3", "", 17},
};

Attributes names(const Photo& photo) {
    // An empty file name stands for a photo without the "original.name" attribute; the pointer
    // itself must not be null.
    if (*photo.file == '\0') {
        return {};
    }
    return {{"original.name", photo.file}};
}

}  // namespace

void seed_demo(Store& store) {
    store.add_account(kDemoUser, kDemoPassword, "free", 100);
    store.add_account(kDemoFriend, kDemoFriendPassword, "premium", 500);
    store.add_account("stranger@lumivale.test", "stranger");
    store.add_account(kDemoGuest, kDemoGuest, "free", 100);
    store.connect(kDemoUser, kDemoFriend);
    store.add_contact("stranger@lumivale.test", kDemoUser);  // a friend request to the demo user
    // The ids must equal the owner texts of the gallery rows in kPhotos, and "sea" is used again
    // for the subscription below.
    store.add_gallery("sea", "Sea", "Waves and shores", make_jpeg(100, 100, 21));
    store.add_gallery("city", "City", "Streets at night", make_jpeg(100, 100, 22));
    // The pictures are drawn at once on a few threads, then stored in the table's order.
    std::vector<std::future<DemoPicture>> drawn;
    for (const auto& photo : kPhotos) {
        // With std::launch::async each picture starts on its own thread instead of waiting for
        // get().
        drawn.push_back(std::async(std::launch::async, make_demo_picture, photo.variant));
    }
    for (std::size_t i = 0; i < std::size(kPhotos); ++i) {
        const Photo& photo = kPhotos[i];
        // Waits for this row's picture, whichever finishes first, and rethrows an exception from
        // the drawing here.
        const DemoPicture picture = drawn[i].get();
        if (photo.gallery) {
            store.add_gallery_media(photo.owner, picture.original, picture.thumb, photo.title,
                                    names(photo));
        } else {
            store.add_media(photo.owner, picture.original, picture.thumb, photo.title,
                            names(photo));
        }
    }
    store.subscribe(kDemoUser, "sea");
    store.add_event(kDemoUser, kDemoFriend, "MediaAdded", {{"number", "2"}});
    store.set_manifest("1.0.0.1", false, "demo update package\n");
}

}  // namespace lumivale::service
