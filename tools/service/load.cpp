#include "tools/service/load.h"

#include <algorithm>
#include <charconv>
#include <sstream>
#include <stdexcept>

#include "tools/service/demo.h"
#include "tools/service/sample_jpeg.h"

namespace lumivale::service {
namespace {

// Only the first photos of an account get pictures: the others are listed and never shown while
// measuring, and a service of 200,000 pictures would weigh more than the programs it measures.
constexpr std::size_t kPictured = 50;

std::size_t count_of(const std::string& key, const std::string& value) {
    std::size_t count = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
    if (error != std::errc() || end != value.data() + value.size()) {
        throw std::invalid_argument("load: '" + key + "' takes a count, not '" + value + "'");
    }
    return count;
}

// A text of `bytes` bytes (the real one when 0) that tells which photo it belongs to.
std::string text_of(const std::string& real, std::size_t bytes, std::size_t photo) {
    if (bytes == 0) {
        return real;
    }
    std::string text = std::to_string(photo) + ":";
    text.resize(std::max(bytes, text.size()), 'x');
    return text;
}

// The photo ids of the owner in the shape asked for: "/owner/photo/" and the shaped part.
std::vector<std::string> shaped_guids(const std::string& owner, std::size_t count, IdShape ids) {
    std::vector<std::string> guids;
    guids.reserve(count);
    const std::wstring prefix(owner.begin(), owner.end());  // the owners here are ASCII
    for (const std::wstring& id : shaped_ids(L"/" + prefix + L"/photo/", count, ids)) {
        guids.push_back(id_utf8(id));
    }
    return guids;
}

void add_photos(State& state, const std::string& owner, std::size_t count, const LoadShape& shape,
                const std::string& jpeg, std::size_t path) {
    const std::vector<std::string> guids =
        shape.shaped ? shaped_guids(owner, count, shape.ids) : std::vector<std::string>();
    for (std::size_t photo = 1; photo <= count; ++photo) {
        MediaInfo* item = &state.new_media(owner, {}, "photo");
        if (shape.shaped || shape.id_length > item->guid.size()) {
            // A longer id of the same form: the made one, padded in its last part; or the
            // shaped one.
            auto node = state.media.extract(item->guid);
            if (shape.shaped) {
                node.key() = guids[photo - 1];
            } else {
                node.key().resize(shape.id_length, '0');
            }
            node.mapped().guid = node.key();
            state.media_by_owner[owner].back() = node.key();
            item = &state.media.insert(std::move(node)).position->second;
        }
        const std::string number = std::to_string(photo);
        item->attributes = {
            {"original.name",
             text_of("IMG_" + std::string(number.size() < 5 ? 5 - number.size() : 0, '0') + number +
                         ".JPG",
                     shape.text, photo)},
            {"hash.code", "9999999"},
            {"hash.type", "MD5"},
        };
        if (photo == 1 && path != 0) {
            item->attributes["original.name"] = text_of({}, path, photo);
        }
        for (std::size_t extra = 1; extra <= shape.attributes; ++extra) {
            item->attributes.emplace("extra." + std::to_string(extra),
                                     text_of("extra", shape.text, photo));
        }
        item->description = text_of("Summer holiday " + number, shape.text, photo);
        if (photo <= kPictured) {
            item->files = {{"original", jpeg}, {"thumb", jpeg}};
        }
        item->kinds = {"original", "thumb"};
        item->committed = true;
    }
}

// The camera-style photos of the load account: kCameraPhotosPerName untitled photos of each name,
// the newest last, each with a picture of its own as its copy and thumbnail.
void add_camera_photos(State& state, std::size_t names) {
    unsigned seed = 1000;
    for (std::size_t photo = 0; photo < kCameraPhotosPerName; ++photo) {
        for (std::size_t name = 1; name <= names; ++name) {
            MediaInfo& item = state.new_media(kLoadUser, {}, "photo");
            const std::string number = std::to_string(name);
            item.attributes = {{"original.name",
                                "IMG_" +
                                    std::string(4 - std::min<std::size_t>(4, number.size()), '0') +
                                    number + ".jpg"}};
            const std::string jpeg = make_jpeg(160, 120, ++seed);
            item.files = {{"original", jpeg}, {"thumb", jpeg}};
            item.kinds = {"original", "thumb"};
            item.committed = true;
        }
    }
}

}  // namespace

LoadShape parse_load(const std::string& spec) {
    LoadShape shape;
    std::istringstream pairs(spec);
    std::string pair;
    while (std::getline(pairs, pair, ',')) {
        const auto equals = pair.find('=');
        const std::string key = pair.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : pair.substr(equals + 1);
        if (key == "guids") {
            if (value != "colliding" && value != "scattered") {
                throw std::invalid_argument("load: 'guids' takes colliding or scattered, not '" +
                                            value + "'");
            }
            shape.shaped = true;
            shape.ids = value == "colliding" ? IdShape::colliding : IdShape::scattered;
            continue;
        }
        std::size_t* field = key == "photos"          ? &shape.photos
                             : key == "id"            ? &shape.id_length
                             : key == "text"          ? &shape.text
                             : key == "friends"       ? &shape.friends
                             : key == "friend-photos" ? &shape.friend_photos
                             : key == "path"          ? &shape.path
                             : key == "friend-path"   ? &shape.friend_path
                             : key == "attributes"    ? &shape.attributes
                             : key == "camera"        ? &shape.camera
                                                      : nullptr;
        if (field == nullptr) {
            throw std::invalid_argument("load: unknown key '" + key + "'");
        }
        *field = count_of(key, value);
    }
    return shape;
}

void seed_load(Store& store, const LoadShape& shape) {
    const std::string jpeg = make_jpeg(320, 240, 7);
    // The client's guest account, which a first start signs in to before the load account.
    store.add_account(kDemoGuest, kDemoGuest, "free", 100);
    store.add_account(kLoadUser, kLoadPassword, "premium", 1000000);
    for (std::size_t i = 1; i <= shape.friends; ++i) {
        const std::string uid = "friend-" + std::to_string(i) + "@lumivale.test";
        store.add_account(uid, kLoadPassword, "premium", 1000000);
        store.connect(kLoadUser, uid);
    }
    store.with([&](State& state) {
        add_photos(state, kLoadUser, shape.photos, shape, jpeg, shape.path);
        add_camera_photos(state, shape.camera);
        for (std::size_t i = 1; i <= shape.friends; ++i) {
            add_photos(state, "friend-" + std::to_string(i) + "@lumivale.test", shape.friend_photos,
                       shape, jpeg, i == 1 ? shape.friend_path : 0);
        }
    });
}

}  // namespace lumivale::service
