#pragma once
// The operations of the service protocol. One table row per operation (method, path below the
// service base, authorization, request and reply roots, handler); the dispatcher checks the
// method, the caller's credentials and the request document against the row before it runs the
// handler with the state locked. Handlers write the whole reply and never throw on bad input:
// they answer with the protocol's error elements instead.
#include <string>
#include <vector>

#include "tools/service/store.h"
#include "tools/service/xml_tree.h"

namespace lumivale::service {

struct Call {
    State& state;
    const std::string& uid;           // the signed-in account; empty when not authorized
    const XmlElement& doc;            // the request document's root (empty for GET)
    const std::string& storage_base;  // absolute URL prefix of granted transfer URLs
    XmlWriter& out;
};

using OperationFn = void (*)(Call&);

struct Operation {
    const char* method;
    const char* path;
    bool authorized;
    const char* request_root;  // without prefix; nullptr when no document is sent
    const char* reply_root;
    bool bare_error;  // a malformed request is answered by an `error` root element
    OperationFn run;
};

const std::vector<Operation>& operations();
const Operation* find_operation(const std::string& path);

// Shared pieces of the handlers.
std::string error_message(const std::string& code);
void write_error(XmlWriter& out, const std::string& code);
std::vector<const XmlElement*> items(const XmlElement& doc, const char* name);
std::string attr_or_empty(const XmlElement& element, const char* name);
void write_meta_data(XmlWriter& out, const Attributes& attributes);

// Handlers, by family.
void op_view_media(Call& call);
void op_view_gallery_media(Call& call);
void op_view_gallery_icon(Call& call);
void op_get_user_media(Call& call);
void op_get_unshown_user_media(Call& call);
void op_get_description(Call& call);
void op_put_media(Call& call);
void op_commit_media(Call& call);
void op_update_attributes(Call& call);
void op_update_description(Call& call);
void op_delete_media(Call& call);
void op_get_all_galleries(Call& call);
void op_get_subscribed_galleries(Call& call);
void op_get_gallery_media(Call& call);
void op_get_gallery_description(Call& call);
void op_subscribe_galleries(Call& call);
void op_unsubscribe_galleries(Call& call);
void op_is_alive(Call& call);
void op_is_account_exists(Call& call);
void op_register_account(Call& call);
void op_get_account_profile(Call& call);
void op_renew_password(Call& call);
void op_reset_password(Call& call);
void op_get_contacts(Call& call);
void op_add_contacts(Call& call);
void op_remove_contacts(Call& call);
void op_get_new_events(Call& call);
void op_get_all_events(Call& call);
void op_delete_events(Call& call);

}  // namespace lumivale::service
