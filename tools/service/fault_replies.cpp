/*
 * Builds HTTP replies that are wrong or slow on purpose. answer_fault turns a fault into a
 * complete reply, using cut_reply for the one that breaks off, and reports false for kinds the
 * caller must handle. trickle_reply and add_stray_media instead work on an answer that already
 * exists, spreading it over time or adding an element. Replies that are large, cut or slow are set
 * as content providers, which the HTTP library calls repeatedly while sending, so whatever they
 * capture must outlive the handler.
 */
#include "tools/service/fault_replies.h"

#include <algorithm>
#include <memory>

#include "tools/service/xml_tree.h"

namespace lumivale::service {

namespace {

constexpr const char* kProlog = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
constexpr const char* kXmlType = "text/xml; charset=utf-8";

// Writes the body from `sent` on, at most `piece` bytes; true while more is to come.
bool send_piece(httplib::DataSink& sink, const std::string& body, std::size_t& sent,
                std::size_t piece) {
    // Relies on `sent` never exceeding the body size, as the subtraction is unsigned. For an empty
    // body the length is 0: nothing is written and the reply is finished at once.
    const std::size_t length = std::min(piece, body.size() - sent);
    if (length > 0 && !sink.write(body.data() + sent, length)) {
        return false;
    }
    sent += length;
    if (sent >= body.size()) {
        sink.done();
    }
    return true;
}

}  // namespace

void cut_reply(httplib::Response& res, std::size_t announced) {
    // The minimum leaves a half of at least 2048 bytes, enough to hold the prolog. With 65536
    // announced, 32768 bytes are sent before the second call gives up.
    const std::size_t size = std::max<std::size_t>(announced, 4096);
    res.set_content_provider(size, "application/octet-stream",
                             [size](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (offset > 0) {
                                     return false;  // the connection is closed after the first half
                                 }
                                 std::string half(size / 2, ' ');
                                 // Overwrites as many spaces as the prolog is long, so the half
                                 // keeps its size.
                                 half.replace(0, std::string(kProlog).size(), kProlog);
                                 return sink.write(half.data(), half.size());
                             });
}

bool answer_fault(const Fault& fault, httplib::Response& res) {
    switch (fault.kind) {
        case FaultKind::status:
            res.status = fault.status;
            res.set_content("injected failure " + std::to_string(fault.status), "text/plain");
            return true;
        case FaultKind::malformed_xml:
            res.set_content(std::string(kProlog) + "<lv:broken xmlns:lv=\"" + kNamespaceUri +
                                "\"><lv:unclosed attr=\"x>",
                            "text/xml");
            return true;
        case FaultKind::invalid_utf8:
            // 0xff and 0xfe never occur in UTF-8, and 0xc3 opens a two-byte sequence that the
            // following '<' does not complete.
            res.set_content(std::string(kProlog) + "<lv:is-alive-response xmlns:lv=\"" +
                                kNamespaceUri +
                                "\" alive=\"true\">\xff\xfe\xc3</lv:is-alive-response>",
                            "text/xml");
            return true;
        case FaultKind::oversize_body:
            res.set_content_provider(
                fault.size, "application/octet-stream",
                [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    // The body is made in chunks of at most 64 KiB on demand, so even a huge
                    // announced size takes little memory.
                    std::string chunk(std::min<std::size_t>(length, 64 * 1024), ' ');
                    if (offset == 0) {
                        chunk.replace(0, std::min<std::size_t>(chunk.size(), 3), "<a>");
                    }
                    return sink.write(chunk.data(), chunk.size());
                });
            return true;
        case FaultKind::redirect:
            // A status outside 300 to 399 falls back to 302, which includes the 500 that Fault
            // holds by default; 307, for example, is kept.
            res.set_redirect(fault.location,
                             fault.status >= 300 && fault.status < 400 ? fault.status : 302);
            return true;
        case FaultKind::drop_mid_body:
            cut_reply(res, fault.size);
            return true;
        case FaultKind::empty_body:
            res.status = 200;
            res.set_content("", "text/xml");
            return true;
        case FaultKind::canned:
            res.status = fault.status;
            res.set_content(fault.body, fault.content_type);
            return true;
        // `res` is left untouched for these kinds, so the caller can still fill it.
        default:
            return false;
    }
}

void trickle_reply(httplib::Response& res, std::string body, std::size_t piece,
                   std::chrono::milliseconds every,
                   std::function<bool(std::chrono::milliseconds)> pause, bool rest_at_once) {
    struct Trickle {
        std::string body;
        std::size_t sent = 0;
    };
    // The provider runs after this function has returned and must remember its position between
    // calls, so body and counter live in shared storage that its copies hold together.
    auto trickle = std::make_shared<Trickle>();
    trickle->body = std::move(body);
    // A piece of 0 would never advance `sent`, and the reply would never end.
    piece = std::max<std::size_t>(piece, 1);
    res.set_chunked_content_provider(kXmlType, [trickle, piece, every, pause, rest_at_once](
                                                   std::size_t, httplib::DataSink& sink) {
        if (trickle->sent == 0) {
            return send_piece(sink, trickle->body, trickle->sent, piece);
        }
        // The pause comes before each piece but the first. A body of 1000 bytes with a piece of
        // 256 goes out as 256, 256, 256 and 232 with three pauses, or with rest_at_once as 256 and
        // 744 with one.
        if (!pause(every)) {
            return false;
        }
        return send_piece(sink, trickle->body, trickle->sent,
                          rest_at_once ? trickle->body.size() : piece);
    });
}

void add_stray_media(std::string& body) {
    // The last closing tag with this prefix is taken as the root's, so the new element becomes its
    // last child. A body without such a tag stays unchanged.
    const std::size_t end = body.rfind("</lv:");
    if (end == std::string::npos) {
        return;
    }
    body.insert(end,
                "<lv:media guid=\"/stray@lumivale.test/2026-01-01/photo/"
                "00000000-0000-0000-0000-000000000000\" status=\"success\"><lv:description>Not "
                "asked about</lv:description></lv:media>");
}

}  // namespace lumivale::service
