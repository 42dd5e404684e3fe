/*
 * Carries an operation to the service endpoint and gives back its reply, whole from Send and
 * SendBytes or parsed as it arrives by SendParsed. For the latter the transport pushes each part
 * into ParsingSink, which bounds the length, checks the UTF-8, passes the part to the optional
 * kept file and feeds the parser. Finish must follow the last part, since it ends the parse and
 * commits the file. RunGuarded wraps a whole request, logging its failures and giving foreign ones
 * a core type.
 */
#include "interop/exchange.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <new>
#include <string>
#include <utility>

#include "core/exceptions.h"
#include "core/log/logger.h"
#include "core/text.h"
#include "engine/net/http_web_request.h"
#include "interop/account.h"
#include "interop/cached_reply.h"
#include "interop/endpoints.h"
#include "interop/item_request.h"
#include "interop/reply_handler.h"

namespace Interop {

HeaderMap MakeHeaders(const Operation& operation, const std::wstring& token) {
    HeaderMap headers;
    if (operation.authorized) {
        headers[L"Authorization"] = AuthorizationValue(token);
    }
    return headers;
}

std::string Send(const Operation& operation, const std::wstring& token,
                 const std::wstring& document) {
    return SendBytes(
        operation, token,
        operation.method == Method::Get ? std::vector<char>() : core::wide_to_utf8_bytes(document));
}

std::string SendBytes(const Operation& operation, const std::wstring& token,
                      const std::vector<char>& document) {
    const HeaderMap headers = MakeHeaders(operation, token);
    const std::shared_ptr<Server> server = ServiceEndpoint();
    if (operation.method == Method::Get) {
        return server->GetUtf8(operation.path, headers);
    }
    return server->PostUtf8(operation.path, document, headers);
}

void FetchFile(const std::wstring& url, const std::wstring& local_path) {
    // The header map is empty, so the account's token is not sent along to the storage URL.
    TransferEndpoint()->GetFile(url, local_path, HeaderMap());
}

void StoreFile(const std::wstring& url, const std::wstring& local_path) {
    TransferEndpoint()->PutFile(url, local_path, HeaderMap());
}

namespace {

// Runs a read of a reply: its failures other than core ones become core::xml_exception.
template <class F>
void Reading(F&& read) {
    try {
        read();
    } catch (const core::core_exception&) {
        // Core exceptions keep their own type for the caller. Memory exhaustion passes too, and
        // its handler must stand before the one for std::exception, which would otherwise catch it
        // and blame the reply.
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        throw core::xml_exception(std::string("The reply cannot be read: ") + e.what());
    }
}

[[noreturn]] void ThrowNotUtf8() {
    throw core::xml_exception("The reply cannot be read: it is not UTF-8 text.");
}

// The bytes of `data` up to the last whole character: a character cut at the end stays out.
std::size_t WholeCharacters(const char* data, std::size_t size) {
    // Steps back over at most three bytes to find the last lead byte, and compares the length it
    // calls for with the bytes present. For a part ending in E2 82 the lead is two back but needs
    // three, so size - 2 is returned. When no lead byte is found the full size is returned, and
    // the UTF-8 check that follows judges the bytes.
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const auto c = static_cast<unsigned char>(data[size - back]);
        if ((c & 0xC0U) == 0x80U) {
            continue;  // a byte inside a character
        }
        const std::size_t length = c < 0x80U ? 1 : c < 0xE0U ? 2 : c < 0xF0U ? 3 : 4;
        return length > back ? size - back : size;
    }
    return size;
}

// Takes a reply as it arrives: checks it is UTF-8 (a character may be cut between two parts),
// bounds its length, keeps it when asked and hands it to the parser.
class ParsingSink : public Engine::Net::IReplySink {
public:
    ParsingSink(core::xml_content_handler& handler, KeptReplyFile* kept, std::size_t longest)
        : handler_(handler), kept_(kept), longest_(longest) {}

    void Begin(std::int64_t announced_length) override {
        // An announced length over the bound is refused before any of the body is taken; a length
        // of zero or less is left to the count in Write.
        if (announced_length > 0 && static_cast<std::uint64_t>(announced_length) > longest_) {
            ThrowTooLong();
        }
        if (!begun_) {
            begun_ = true;
            parser_.begin(&handler_);
        }
    }

    void Write(const char* data, std::size_t size) override {
        // received_ never exceeds longest_, so the subtraction cannot wrap, whereas adding size to
        // received_ could.
        if (size > longest_ - received_) {
            ThrowTooLong();
        }
        received_ += size;
        CheckUtf8(data, size);
        if (kept_ != nullptr) {
            kept_->Write(data, size);
        }
        parser_.feed(data, size);
    }

    void Finish() {
        // Bytes still waiting here belong to a character whose end never came.
        if (!cut_.empty()) {
            ThrowNotUtf8();
        }
        // Starts the parser if the transport never called Begin, and otherwise changes nothing.
        Begin(0);
        parser_.finish();
        // Comes after the parser has accepted the end of the document: if that throws, the file is
        // not committed and the earlier reply stays.
        if (kept_ != nullptr) {
            kept_->Commit();
        }
    }

private:
    [[noreturn]] void ThrowTooLong() const {
        // Worded as the size of a whole list, not of one of its values.
        throw ReplyRefusedException("The reply is refused: its body passes " +
                                    std::to_string(longest_ / (1024U * 1024U)) + " MiB.");
    }

    void CheckUtf8(const char* data, std::size_t size) {
        // The character cut at the end of the part before is made whole first.
        while (!cut_.empty() && size > 0) {
            // With E2 82 carried over, a next part starting with AC completes the character and
            // empties cut_. No UTF-8 character is longer than four bytes, so four that are still
            // not valid can never become so.
            cut_ += *data++;
            --size;
            if (core::is_utf8(cut_.data(), cut_.data() + cut_.size())) {
                cut_.clear();
            } else if (cut_.size() == 4) {
                ThrowNotUtf8();
            }
        }
        const std::size_t whole = WholeCharacters(data, size);
        if (!core::is_utf8(data, data + whole)) {
            ThrowNotUtf8();
        }
        cut_.append(data + whole, size - whole);
    }

    core::xml_content_handler& handler_;
    KeptReplyFile* kept_;
    std::size_t longest_;
    core::expat_parser parser_;
    std::string cut_;  // the start of a character the next part ends
    std::size_t received_ = 0;
    bool begun_ = false;
};

}  // namespace

void ParseReply(const std::string& reply, core::xml_content_handler& handler) {
    Reading([&] {
        core::expat_parser parser;
        parser.parse(reply, &handler);
    });
}

void SendParsed(const Operation& operation, const std::wstring& token, std::vector<char> document,
                core::xml_content_handler& handler, KeptReplyFile* kept, std::size_t longest) {
    const HeaderMap headers = MakeHeaders(operation, token);
    const std::shared_ptr<Server> server = ServiceEndpoint();
    // The transport call runs inside Reading as well, so a foreign exception thrown while the
    // reply is fetched also reaches the caller as core::xml_exception.
    Reading([&] {
        ParsingSink sink(handler, kept, longest);
        if (operation.method == Method::Get) {
            server->GetInto(operation.path, headers, sink);
        } else {
            server->PostInto(operation.path, std::move(document), headers, sink);
        }
        sink.Finish();
    });
}

void RunGuarded(const std::function<void()>& body) {
    try {
        body();
    } catch (const core::core_exception& e) {
        core::log::write(1, core::utf8_to_wide(std::string(e.what())));
        throw;
    } catch (const std::bad_alloc&) {
        // Passes on unlogged and unchanged, since building a message would need more memory.
        throw;
    } catch (const std::exception& e) {
        const std::string text = std::string("The request failed: ") + e.what();
        core::log::write(1, core::utf8_to_wide(text));
        throw core::core_exception(text);
    }
}

}  // namespace Interop
