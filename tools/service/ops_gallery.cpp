// Gallery operations: listings and subscriptions (gallery media are in ops_media.cpp).
#include <algorithm>

#include "tools/service/operations.h"

namespace lumivale::service {
namespace {

// Answers every `gallery` item with its status; subscribe adds the glid, unsubscribe removes it.
void subscription(Call& call, const char* root, bool subscribe) {
    call.out.open(root);
    auto& list = call.state.subscriptions[call.uid];
    for (const XmlElement* element : items(call.doc, "gallery")) {
        const std::string glid = attr_or_empty(*element, "glid");
        const bool known = call.state.galleries.count(glid) > 0;
        const auto it = std::find(list.begin(), list.end(), glid);
        if (known && subscribe && it == list.end()) {
            list.push_back(glid);
        } else if (known && !subscribe && it != list.end()) {
            list.erase(it);
        }
        call.out.open("gallery", {{"glid", glid}, {"status", known ? "success" : "failure"}});
        if (!known) {
            write_error(call.out, "UnknownGallery");
        }
        call.out.close();
    }
}

}  // namespace

void op_get_all_galleries(Call& call) {
    call.out.open("get-all-galleries-response");
    for (const std::string& glid : call.state.gallery_order) {
        const GalleryInfo& gallery = call.state.galleries.at(glid);
        std::vector<std::pair<std::string, std::string>> attrs = {{"glid", gallery.glid},
                                                                  {"title", gallery.title}};
        if (!gallery.icon_guid.empty()) {
            attrs.emplace_back("icon-guid", gallery.icon_guid);
        }
        // No white space inside a gallery: every text in it becomes the gallery's description.
        call.out.open("gallery", attrs).element("description", gallery.description).close();
    }
}

void op_get_subscribed_galleries(Call& call) {
    call.out.open("get-subscribed-galleries-response");
    for (const std::string& glid : call.state.subscriptions[call.uid]) {
        call.out.leaf("gallery", {{"glid", glid}});
    }
}

void op_subscribe_galleries(Call& call) {
    subscription(call, "subscribe-galleries-response", true);
}

void op_unsubscribe_galleries(Call& call) {
    subscription(call, "unsubscribe-galleries-response", false);
}

}  // namespace lumivale::service
