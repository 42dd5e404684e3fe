// A streamed reply is read in the parts the network brings: a character cut between two parts is
// made whole, whatever its length, and a reply that announces no length is counted as it comes,
// so that it is refused once it passes the longest reply read.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/exceptions.h"
#include "core/text.h"
#include "interop/endpoints.h"
#include "interop/exchange.h"
#include "interop/network_server.h"
#include "interop/ops/media_reply.h"
#include "interop/ops/operations.h"
#include "interop/reply_handler.h"

namespace {

// A transport that hands a streamed reply over in the given parts, announcing no length; its
// other calls are the network transport's, never made here.
class PartsServer : public Interop::NetworkServer {
public:
    explicit PartsServer(std::vector<std::string> parts)
        : NetworkServer(L"parts:"), parts_(std::move(parts)) {}

    std::size_t handed = 0;  // parts handed over

protected:
    void DoPostInto(const std::wstring&, std::vector<char>, const Interop::ServerHeaders&,
                    Engine::Net::IReplySink& sink) override {
        sink.Begin(-1);
        for (const std::string& part : parts_) {
            sink.Write(part.data(), part.size());
            ++handed;
        }
    }

private:
    std::vector<std::string> parts_;
};

// Reads the parts as the listing's reply; the handler's photos, or the failure's text.
struct Read {
    std::shared_ptr<Interop::MediaResponse> photos;
    std::string failure;
    std::size_t handed = 0;
};
Read ReadParts(std::vector<std::string> parts,
               std::size_t longest = Interop::kMaxStreamedReplyBytes) {
    auto server = std::make_shared<PartsServer>(std::move(parts));
    Interop::SetEndpoint(Interop::EndpointKind::Service, server);
    Interop::MediaReplyHandler handler(Interop::MediaReplies::UserMedia, {});
    Read read;
    try {
        Interop::SendParsed(Interop::Operations::GetUserMedia, L"token", {}, handler, nullptr,
                            longest);
        read.photos = handler.GetResult();
    } catch (const core::core_exception& e) {
        read.failure = e.what();
    }
    read.handed = server->handed;
    Interop::SetEndpoint(Interop::EndpointKind::Service, nullptr);
    return read;
}

std::string Listing(const std::string& name) {
    return "<get-user-media-response><media mime-type='photo' uid='a@lumivale.test' guid='g'>"
           "<meta-data><attribute name='original.name'>" +
           name + "</attribute></meta-data></media></get-user-media-response>";
}

TEST(StreamedReply, ACharacterCutBetweenTwoPartsIsMadeWhole) {
    // Two, three and four bytes: é, €, and a character past the basic plane.
    for (const std::string character : {"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"}) {
        const std::string name = "a" + character + "b";
        const std::string reply = Listing(name);
        const std::size_t at = reply.find(character);
        for (std::size_t cut = 1; cut < character.size(); ++cut) {
            SCOPED_TRACE(std::to_string(character.size()) + " bytes cut after " +
                         std::to_string(cut));
            const Read read = ReadParts({reply.substr(0, at + cut), reply.substr(at + cut)});
            ASSERT_EQ(read.failure, "");
            ASSERT_EQ(read.photos->GetCount(), 1u);
            EXPECT_EQ(read.photos->GetMediaAt(0)->GetAttributes().at(L"original.name"),
                      core::utf8_to_wide(name));
        }
    }
    // A character never completed, or a byte that starts none, is not UTF-8.
    const std::string reply = Listing("a\xf0\x9f\x98\x80");
    const std::size_t at = reply.find('\xf0');
    for (const auto& parts : {std::vector<std::string>{reply.substr(0, at + 2)},
                              std::vector<std::string>{reply.substr(0, at + 2), "()"},
                              std::vector<std::string>{reply.substr(0, at), "\x80"}}) {
        EXPECT_EQ(ReadParts(parts).failure, "The reply cannot be read: it is not UTF-8 text.");
    }
}

// A reply that announces no length is counted part by part: refused by name at the part that
// passes the longest reply read, the parts after it never taken.
TEST(StreamedReply, AReplyWithoutALengthIsCountedAsItComes) {
    constexpr std::size_t kLongest = 1024U * 1024U;
    const std::string head = "<get-user-media-response>";
    const std::string filler(kLongest / 4, ' ');
    const Read fits = ReadParts({head, filler, filler, "</get-user-media-response>"}, kLongest);
    EXPECT_EQ(fits.failure, "");
    const Read read = ReadParts(
        {head, filler, filler, filler, filler, filler, "</get-user-media-response>"}, kLongest);
    EXPECT_EQ(read.failure, "The reply is refused: its body passes 1 MiB.");
    EXPECT_EQ(read.handed, 4u);
}

}  // namespace
