/*
 * Plays the requests of a sign-in against a photo service with bare libcurl and Expat. A
 * Connection sends one request at a time and hands out its reply buffer, which the Expat helpers
 * read before the next request overwrites it. RunSigninFloor fetches the contacts, then lets
 * several threads, each with its own Connection, draw owners from a shared counter and fetch their
 * photo lists and descriptions. The two listing runs use one connection and keep the photos in
 * ListingReader objects. Failures travel as exceptions, and those of the worker threads are
 * rethrown after the join.
 */
#include "signin_floor.h"

#include <curl/curl.h>
#include <expat.h>

#include <atomic>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace bench {
namespace {

constexpr const char* kProlog = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
// The leading space lets this follow an element name directly in the request strings.
constexpr const char* kNamespace =
    " xmlns:lv=\"http://lumivale.com/protocol/1.0/client-server.xsd\"";

// An id placed into an attribute as it is: the benchmark's ids never need escaping.
const std::string& Plain(const std::string& id) {
    // An id such as a&b ends the run here instead of producing a malformed request. The result is
    // the argument itself, not a copy, so it lives only as long as the argument.
    if (id.find_first_of("&<>\"'") != std::string::npos) {
        throw std::runtime_error("an id that needs escaping: " + id);
    }
    return id;
}

// One kept-alive connection: an easy handle reused for every request of one thread.
class Connection {
public:
    explicit Connection(const SigninFloorTarget& target) : Target(target), Easy(curl_easy_init()) {
        if (Easy == nullptr) {
            throw std::runtime_error("curl_easy_init failed");
        }
        Headers = curl_slist_append(Headers, ("Authorization: " + target.authorization).c_str());
        Headers = curl_slist_append(Headers, "Content-Type: text/xml; charset=utf-8");
        // A header name with nothing after the colon makes libcurl leave that header out, so a
        // larger POST does not wait for a 100 Continue answer.
        Headers = curl_slist_append(Headers, "Expect:");
        curl_easy_setopt(Easy, CURLOPT_CAINFO, target.ca_file.c_str());
        curl_easy_setopt(Easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(Easy, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(Easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        // Keeps libcurl from using signals for timeouts, which matters because several threads run
        // transfers at once.
        curl_easy_setopt(Easy, CURLOPT_NOSIGNAL, 1L);
        // libcurl keeps the pointer and does not copy the list, so Headers has to live as long as
        // the handle uses it. The destructor therefore cleans up the handle first.
        curl_easy_setopt(Easy, CURLOPT_HTTPHEADER, Headers);
        curl_easy_setopt(Easy, CURLOPT_WRITEFUNCTION, &Connection::OnWrite);
        curl_easy_setopt(Easy, CURLOPT_WRITEDATA, &Reply);
    }
    ~Connection() {
        curl_easy_cleanup(Easy);
        curl_slist_free_all(Headers);
    }
    // A copy would free the handle and the header list twice, and its handle would still write
    // into the Reply of the source object.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The reply of a GET (empty body) or a POST of the body.
    const std::string& Send(const std::string& path, const std::string& body = {}) {
        // The buffer is reused, so the reference returned by the previous Send now shows the new
        // reply. Callers parse or copy what they need before sending again.
        Reply.clear();
        curl_easy_setopt(Easy, CURLOPT_URL, (Target.service_url + path).c_str());
        if (body.empty()) {
            // The handle remembers its last method, so a GET after a POST must be set explicitly.
            curl_easy_setopt(Easy, CURLOPT_HTTPGET, 1L);
        } else {
            // This selects POST and stores only the pointer, so the body must stay alive until
            // curl_easy_perform returns. The size is set anew each time because the handle would
            // otherwise keep that of the previous body.
            curl_easy_setopt(Easy, CURLOPT_POSTFIELDS, body.c_str());
            curl_easy_setopt(Easy, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(body.size()));
        }
        const CURLcode code = curl_easy_perform(Easy);
        long status = 0;
        curl_easy_getinfo(Easy, CURLINFO_RESPONSE_CODE, &status);
        // Only status 200 passes. When the transfer itself worked, the message still carries the
        // curl text, as in "/getcontacts: No error, HTTP 404".
        if (code != CURLE_OK || status != 200) {
            throw std::runtime_error(path + ": " + curl_easy_strerror(code) + ", HTTP " +
                                     std::to_string(status));
        }
        ++Sent;
        return Reply;
    }

    std::size_t Sent = 0;

private:
    static std::size_t OnWrite(char* data, std::size_t size, std::size_t count, void* reply) {
        // libcurl may deliver one reply in several pieces, hence the append. Returning any other
        // number than the bytes received would abort the transfer.
        static_cast<std::string*>(reply)->append(data, size * count);
        return size * count;
    }

    // Held by reference, so the target must outlive the connection.
    const SigninFloorTarget& Target;
    CURL* Easy;
    curl_slist* Headers = nullptr;
    std::string Reply;
};

// Parses a whole reply and hands the attributes of every element of one name to `visit`.
template <typename Visit>
void ParseElements(const std::string& xml, const char* element, Visit visit) {
    // Expat takes plain function pointers, so the lambdas capture nothing and reach the element
    // name and the visitor through this struct. It lives on the stack, which suffices because
    // XML_Parse finishes before the function returns.
    struct Walk {
        const char* element;
        Visit& visit;
    } walk{element, visit};
    // Created without namespace processing, so names arrive with their prefix as written and are
    // compared as "lv:contact".
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &walk);
    XML_SetElementHandler(
        parser,
        [](void* data, const char* name, const char** attributes) {
            auto& into = *static_cast<Walk*>(data);
            if (std::strcmp(name, into.element) == 0) {
                into.visit(attributes);
            }
        },
        [](void*, const char*) {});
    XML_SetCharacterDataHandler(parser, [](void*, const char*, int) {});
    // The final 1 marks the text as the whole document, so a reply cut off in the middle is an
    // error.
    const auto done = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), 1);
    XML_ParserFree(parser);
    if (done != XML_STATUS_OK) {
        throw std::runtime_error("a reply is not well-formed XML");
    }
}

// Parses a whole reply and collects one attribute of every element of one name, optionally only
// where another attribute has a given value.
struct Pick {
    const char* element = "";
    const char* attribute = "";
    // Null means no condition. Whenever this is set, equals must be set too, since it is then
    // passed to strcmp.
    const char* where = nullptr;
    const char* equals = nullptr;
};

std::vector<std::string> Parse(const std::string& xml, const Pick& pick = {}) {
    std::vector<std::string> values;
    ParseElements(xml, pick.element, [&](const char** attributes) {
        const char* value = nullptr;
        // With a condition, an element lacking the tested attribute is dropped. For where
        // "contact-status" and equals "authorized", a contact with status "invited" or with none
        // yields nothing.
        bool wanted = pick.where == nullptr;
        // Expat passes names and values alternately, ended by a null. The decision falls after the
        // loop, so the order of the attributes does not matter.
        for (const char** at = attributes; *at != nullptr; at += 2) {
            // This branch wins when both names are equal, so where has to name another attribute
            // than the one collected.
            if (std::strcmp(at[0], pick.attribute) == 0) {
                value = at[1];
            } else if (pick.where != nullptr && std::strcmp(at[0], pick.where) == 0) {
                wanted = std::strcmp(at[1], pick.equals) == 0;
            }
        }
        if (wanted && value != nullptr) {
            // Copies the text, because Expat's attribute strings are valid only during the
            // callback.
            values.emplace_back(value);
        }
    });
    return values;
}

// The status of a contact as the client stores it.
int ContactStatus(const char* text) {
    // The position gives the stored number: authorized is 1, nonauthorized 2 and invited 3.
    // Reordering the names changes the result.
    static constexpr const char* Names[] = {"authorized", "nonauthorized", "invited"};
    for (int index = 0; index < 3; ++index) {
        if (std::strcmp(text, Names[index]) == 0) {
            return index + 1;
        }
    }
    return 4;  // notinlist, or a status the client does not know
}

// Every contact of the contacts reply.
std::vector<Contact> ParseContacts(const std::string& xml) {
    std::vector<Contact> contacts;
    ParseElements(xml, "lv:contact", [&](const char** attributes) {
        // An attribute missing from the element leaves the member as Contact initialises it.
        // Contacts keep the order of the reply, and duplicates stay.
        Contact contact;
        for (const char** at = attributes; *at != nullptr; at += 2) {
            if (std::strcmp(at[0], "uid") == 0) {
                contact.uid = at[1];
            } else if (std::strcmp(at[0], "contact-status") == 0) {
                contact.status = ContactStatus(at[1]);
            }
        }
        contacts.push_back(std::move(contact));
    });
    return contacts;
}

// A photo list (account or gallery) and then the descriptions of its photos.
void ReadListing(Connection& connection, const std::string& path, const std::string& document,
                 const std::string& descriptions) {
    const auto guids = Parse(connection.Send(path, document), {"lv:media", "guid"});
    // An empty list costs one request instead of two, so the number of requests depends on the
    // data.
    if (guids.empty()) {
        return;
    }
    std::string request = std::string(kProlog) + "<lv:get-description-request" + kNamespace + ">";
    for (const std::string& guid : guids) {
        request += "  <lv:media guid=\"" + Plain(guid) + "\" />";
    }
    // The values are discarded; the reply is parsed in full and must be well-formed.
    Parse(connection.Send(descriptions, request + "</lv:get-description-request>"));
}

void ReadUserListing(Connection& connection, const std::string& uid) {
    ReadListing(connection, "/getusermedia",
                std::string(kProlog) + "\r\n<lv:get-user-media-request" + kNamespace + " uid=\"" +
                    Plain(uid) + "\" >\r\n</lv:get-user-media-request>\r\n",
                "/xml/1.0/getdescription");
}

// One photo of a list, as plain values.
struct Photo {
    std::string guid;
    std::string owner;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string description;
};

// The reader of both replies: a list's media (with their attributes) into photos, or a
// description reply's texts into the photos its guids name.
struct ListingReader {
    std::vector<Photo> photos;
    std::unordered_map<std::string, std::size_t> index;  // guid -> first photo of that guid
    // Selects what lv:media means to Start: a new photo while false, a lookup in index once true.
    // ReadListing switches it between the two replies.
    bool descriptions = false;
    // Points into photos. Growing the vector can invalidate it, so Start sets it again right after
    // each push_back.
    Photo* current = nullptr;
    std::string name;  // the attribute being read
    std::string text;
    bool in_text = false;
    // Set only while Read runs, so that Start can stop the parse.
    XML_Parser parser = nullptr;
    std::string failure;

    static const char* Attribute(const char** attributes, const char* wanted) {
        for (const char** at = attributes; *at != nullptr; at += 2) {
            if (std::strcmp(at[0], wanted) == 0) {
                return at[1];
            }
        }
        // A missing attribute and an empty one look the same to the callers.
        return "";
    }

    void Start(const char* element, const char** attributes) {
        if (std::strcmp(element, "lv:media") == 0) {
            const std::string guid = Attribute(attributes, "guid");
            if (!descriptions) {
                photos.push_back({guid, Attribute(attributes, "uid"), {}, {}});
                current = &photos.back();
                return;
            }
            const auto found = index.find(guid);
            if (found == index.end()) {
                // No exception crosses the parser: it stops, and Read throws.
                failure = "a description of a photo the list lacks: " + guid;
                // XML_FALSE makes the stop final, and XML_Parse then returns an error status.
                XML_StopParser(parser, XML_FALSE);
                return;
            }
            current = &photos[found->second];
        } else if (std::strcmp(element, "lv:attribute") == 0 ||
                   std::strcmp(element, "lv:description") == 0) {
            name = Attribute(attributes, "name");
            // Also needed because End moves the text away, which leaves the string in an
            // unspecified state.
            text.clear();
            in_text = true;
        }
    }

    void End(const char* element) {
        // Characters count only between the opening and closing of a text element, and only once a
        // photo is current.
        if (!in_text || current == nullptr) {
            return;
        }
        if (std::strcmp(element, "lv:attribute") == 0) {
            current->attributes.emplace_back(std::move(name), std::move(text));
        } else if (std::strcmp(element, "lv:description") == 0) {
            current->description = std::move(text);
        }
        in_text = false;
    }

    void Read(const std::string& xml) {
        // Each call makes a fresh parser, while photos, index and the mode carry over from the
        // list reply to the description reply.
        parser = XML_ParserCreate(nullptr);
        XML_SetUserData(parser, this);
        XML_SetElementHandler(
            parser,
            [](void* data, const char* element, const char** attributes) {
                static_cast<ListingReader*>(data)->Start(element, attributes);
            },
            [](void* data, const char* element) {
                static_cast<ListingReader*>(data)->End(element);
            });
        XML_SetCharacterDataHandler(parser, [](void* data, const char* chars, int length) {
            auto& reader = *static_cast<ListingReader*>(data);
            if (reader.in_text) {
                // Expat may split one text over several calls, for instance around an entity, and
                // the characters are not null-terminated.
                reader.text.append(chars, static_cast<std::size_t>(length));
            }
        });
        const auto done = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), 1);
        XML_ParserFree(parser);
        parser = nullptr;
        // Tested before the status, because a stopped parse also reports an error and the general
        // message would hide the cause. The parser is already freed when either exception leaves.
        if (!failure.empty()) {
            throw std::runtime_error(failure);
        }
        if (done != XML_STATUS_OK) {
            throw std::runtime_error("a reply is not well-formed XML");
        }
    }
};

}  // namespace

namespace {

// Reads one owner's photo list and its descriptions into the reader.
void ReadListing(Connection& connection, ListingReader& reader, const std::string& uid) {
    reader.Read(connection.Send(
        "/getusermedia", std::string(kProlog) + "\r\n<lv:get-user-media-request" + kNamespace +
                             " uid=\"" + Plain(uid) + "\" >\r\n</lv:get-user-media-request>\r\n"));
    if (reader.photos.empty()) {
        return;
    }
    reader.index.reserve(reader.photos.size());
    std::string request = std::string(kProlog) + "<lv:get-description-request" + kNamespace + ">";
    // The fixed text around each guid is 22 characters, so 24 leaves a little room: a guid of 36
    // needs 58 and gets 60. The estimate assumes guids as long as the first.
    request.reserve(request.size() + reader.photos.size() * (reader.photos[0].guid.size() + 24));
    for (std::size_t at = 0; at < reader.photos.size(); ++at) {
        // emplace leaves an existing entry alone. For the guids A, B, A the index holds A at 0 and
        // B at 1, so descriptions of A go to photos[0] and photos[2] gets none.
        reader.index.emplace(reader.photos[at].guid, at);
        request += "  <lv:media guid=\"" + Plain(reader.photos[at].guid) + "\" />";
    }
    // The switch comes after the list is complete and indexed; from here on photos no longer
    // grows.
    reader.descriptions = true;
    // Otherwise text ahead of the first lv:media of the second reply would land on the last photo
    // of the list.
    reader.current = nullptr;
    reader.Read(
        connection.Send("/xml/1.0/getdescription", request + "</lv:get-description-request>"));
}

}  // namespace

std::size_t RunListingFloor(const SigninFloorTarget& target, const std::string& uid) {
    Connection connection(target);
    ListingReader reader;
    ReadListing(connection, reader, uid);
    // Counts list entries, so a guid listed twice counts twice.
    return reader.photos.size();
}

std::size_t RunListingsFloor(const SigninFloorTarget& target,
                             const std::vector<std::string>& uids) {
    Connection connection(target);
    // One reader per owner, all alive until the return, so the photos of every listing are held in
    // memory together.
    std::vector<ListingReader> readers(uids.size());
    std::size_t photos = 0;
    for (std::size_t at = 0; at < uids.size(); ++at) {
        ReadListing(connection, readers[at], uids[at]);
        // What a sign-in keeps of a photo: its values; the index served the descriptions.
        readers[at].index = {};
        photos += readers[at].photos.size();
    }
    return photos;
}

std::size_t RunSigninFloor(const SigninFloorTarget& target, std::size_t connections,
                           std::vector<Contact>* contacts) {
    // Created before any thread starts. curl_easy_init performs libcurl's global setup if nobody
    // has done so yet, and that is best not left to several threads at once.
    Connection first(target);
    Parse(first.Send("/getaccountprofile"));
    std::vector<std::string> owners;
    // Without a place for the contacts, only the uids of authorized ones are collected. Otherwise
    // all contacts are stored in the caller's vector, replacing its content, and the authorized
    // ones are picked from it.
    if (contacts == nullptr) {
        owners = Parse(first.Send("/getcontacts"),
                       {"lv:contact", "uid", "contact-status", "authorized"});
    } else {
        *contacts = ParseContacts(first.Send("/getcontacts"));
        for (const Contact& contact : *contacts) {
            if (contact.status == AuthorizedContact) {
                owners.push_back(contact.uid);
            }
        }
    }
    // The account's own photos are fetched like a contact's, so there is at least one owner.
    owners.push_back(target.uid);
    Parse(first.Send("/xml/1.0/getallgalleries"));

    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> sent{0};
    std::mutex failure_lock;
    std::exception_ptr failure;
    const auto drain = [&](Connection& connection) {
        // The atomic increment gives each index to exactly one thread, so a slow listing does not
        // hold up the others. With 5 owners and 3 connections, indexes 0 to 4 are shared out, and
        // each thread stops on drawing 5 or more.
        for (std::size_t index = next++; index < owners.size(); index = next++) {
            ReadUserListing(connection, owners[index]);
        }
    };
    const auto guarded = [&](const std::function<void()>& body) {
        try {
            body();
        } catch (...) {
            // An exception leaving a thread function would terminate the process, so it is kept
            // for the caller. If several threads fail, the last one stored is reported; the others
            // go on drawing owners.
            const std::lock_guard<std::mutex> guard(failure_lock);
            failure = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    // Starts at 1 because the calling thread works too, on the first connection. With 0 or 1
    // connections no thread is started.
    for (std::size_t index = 1; index < connections; ++index) {
        threads.emplace_back([&] {
            guarded([&] {
                // Built inside the thread that uses it, since a curl handle must not be used by
                // two threads at once.
                Connection own(target);
                drain(own);
                sent += own.Sent;
            });
        });
    }
    // Guarded as well, because an exception here would destroy threads not yet joined, which
    // terminates the process.
    guarded([&] { drain(first); });
    for (auto& thread : threads) {
        thread.join();
    }
    // Read without the lock, as every thread has been joined.
    if (failure) {
        std::rethrow_exception(failure);
    }

    const auto glids = Parse(first.Send("/xml/1.0/getsubscribedgalleries"), {"lv:gallery", "glid"});
    for (const std::string& glid : glids) {
        ReadListing(first, "/xml/1.0/getgallerymedia",
                    std::string(kProlog) + "\r\n<lv:get-media-request" + kNamespace + " glid=\"" +
                        Plain(glid) + "\" ></lv:get-media-request>",
                    "/xml/1.0/gallery/media/getdescription");
    }
    // The workers' requests plus those of the first connection, which sent leaves out. Two owners
    // with photos and no subscribed galleries make 4 single requests and 2 x 2 for the listings, 8
    // in all, whatever the number of connections.
    return sent + first.Sent;
}

}  // namespace bench
