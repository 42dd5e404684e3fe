#include "interop/exchange.h"

#include <exception>
#include <functional>
#include <new>

#include "core/exceptions.h"
#include "core/log/logger.h"
#include "core/text.h"
#include "interop/account.h"
#include "interop/endpoints.h"
#include "interop/item_request.h"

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
    TransferEndpoint()->GetFile(url, local_path, HeaderMap());
}

void StoreFile(const std::wstring& url, const std::wstring& local_path) {
    TransferEndpoint()->PutFile(url, local_path, HeaderMap());
}

void ParseReply(const std::string& reply, core::xml_content_handler& handler) {
    try {
        core::expat_parser parser;
        parser.parse(reply, &handler);
    } catch (const core::core_exception&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        throw core::xml_exception(std::string("The reply cannot be read: ") + e.what());
    }
}

void RunGuarded(const std::function<void()>& body) {
    try {
        body();
    } catch (const core::core_exception& e) {
        core::log::write(1, core::utf8_to_wide(std::string(e.what())));
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        const std::string text = std::string("The request failed: ") + e.what();
        core::log::write(1, core::utf8_to_wide(text));
        throw core::core_exception(text);
    }
}

}  // namespace Interop
