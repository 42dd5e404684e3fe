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
#include <vector>

namespace bench {
namespace {

constexpr const char* kProlog = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
constexpr const char* kNamespace =
    " xmlns:lv=\"http://lumivale.com/protocol/1.0/client-server.xsd\"";

// An id placed into an attribute as it is: the benchmark's ids never need escaping.
const std::string& Plain(const std::string& id) {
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
        Headers = curl_slist_append(Headers, "Expect:");
        curl_easy_setopt(Easy, CURLOPT_CAINFO, target.ca_file.c_str());
        curl_easy_setopt(Easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(Easy, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(Easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(Easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(Easy, CURLOPT_HTTPHEADER, Headers);
        curl_easy_setopt(Easy, CURLOPT_WRITEFUNCTION, &Connection::OnWrite);
        curl_easy_setopt(Easy, CURLOPT_WRITEDATA, &Reply);
    }
    ~Connection() {
        curl_easy_cleanup(Easy);
        curl_slist_free_all(Headers);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The reply of a GET (empty body) or a POST of the body.
    const std::string& Send(const std::string& path, const std::string& body = {}) {
        Reply.clear();
        curl_easy_setopt(Easy, CURLOPT_URL, (Target.service_url + path).c_str());
        if (body.empty()) {
            curl_easy_setopt(Easy, CURLOPT_HTTPGET, 1L);
        } else {
            curl_easy_setopt(Easy, CURLOPT_POSTFIELDS, body.c_str());
            curl_easy_setopt(Easy, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(body.size()));
        }
        const CURLcode code = curl_easy_perform(Easy);
        long status = 0;
        curl_easy_getinfo(Easy, CURLINFO_RESPONSE_CODE, &status);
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
        static_cast<std::string*>(reply)->append(data, size * count);
        return size * count;
    }

    const SigninFloorTarget& Target;
    CURL* Easy;
    curl_slist* Headers = nullptr;
    std::string Reply;
};

// Parses a whole reply and collects one attribute of every element of one name, optionally only
// where another attribute has a given value.
struct Pick {
    const char* element = "";
    const char* attribute = "";
    const char* where = nullptr;
    const char* equals = nullptr;
};

std::vector<std::string> Parse(const std::string& xml, const Pick& pick = {}) {
    struct Collect {
        const Pick& pick;
        std::vector<std::string> values;
    } collect{pick, {}};
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &collect);
    XML_SetElementHandler(
        parser,
        [](void* data, const char* name, const char** attributes) {
            auto& into = *static_cast<Collect*>(data);
            if (std::strcmp(name, into.pick.element) != 0) {
                return;
            }
            const char* value = nullptr;
            bool wanted = into.pick.where == nullptr;
            for (const char** at = attributes; *at != nullptr; at += 2) {
                if (std::strcmp(at[0], into.pick.attribute) == 0) {
                    value = at[1];
                } else if (into.pick.where != nullptr && std::strcmp(at[0], into.pick.where) == 0) {
                    wanted = std::strcmp(at[1], into.pick.equals) == 0;
                }
            }
            if (wanted && value != nullptr) {
                into.values.emplace_back(value);
            }
        },
        [](void*, const char*) {});
    XML_SetCharacterDataHandler(parser, [](void*, const char*, int) {});
    const auto done = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), 1);
    XML_ParserFree(parser);
    if (done != XML_STATUS_OK) {
        throw std::runtime_error("a reply is not well-formed XML");
    }
    return collect.values;
}

// A photo list (account or gallery) and then the descriptions of its photos.
void ReadListing(Connection& connection, const std::string& path, const std::string& document,
                 const std::string& descriptions) {
    const auto guids = Parse(connection.Send(path, document), {"lv:media", "guid"});
    if (guids.empty()) {
        return;
    }
    std::string request = std::string(kProlog) + "<lv:get-description-request" + kNamespace + ">";
    for (const std::string& guid : guids) {
        request += "  <lv:media guid=\"" + Plain(guid) + "\" />";
    }
    Parse(connection.Send(descriptions, request + "</lv:get-description-request>"));
}

void ReadUserListing(Connection& connection, const std::string& uid) {
    ReadListing(connection, "/getusermedia",
                std::string(kProlog) + "\r\n<lv:get-user-media-request" + kNamespace + " uid=\"" +
                    Plain(uid) + "\" >\r\n</lv:get-user-media-request>\r\n",
                "/xml/1.0/getdescription");
}

}  // namespace

std::size_t RunSigninFloor(const SigninFloorTarget& target, std::size_t connections) {
    Connection first(target);
    Parse(first.Send("/getaccountprofile"));
    auto owners =
        Parse(first.Send("/getcontacts"), {"lv:contact", "uid", "contact-status", "authorized"});
    owners.push_back(target.uid);
    Parse(first.Send("/xml/1.0/getallgalleries"));

    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> sent{0};
    std::mutex failure_lock;
    std::exception_ptr failure;
    const auto drain = [&](Connection& connection) {
        for (std::size_t index = next++; index < owners.size(); index = next++) {
            ReadUserListing(connection, owners[index]);
        }
    };
    const auto guarded = [&](const std::function<void()>& body) {
        try {
            body();
        } catch (...) {
            const std::lock_guard<std::mutex> guard(failure_lock);
            failure = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t index = 1; index < connections; ++index) {
        threads.emplace_back([&] {
            guarded([&] {
                Connection own(target);
                drain(own);
                sent += own.Sent;
            });
        });
    }
    guarded([&] { drain(first); });
    for (auto& thread : threads) {
        thread.join();
    }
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
    return sent + first.Sent;
}

}  // namespace bench
