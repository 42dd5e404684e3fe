/*
 * Drives the Expat wrapper with small and oversized documents and checks what its handler hears,
 * along with the attribute lookup and the escaper. Where a whole sequence is expected, parse runs
 * a fresh parser over a recorder and returns the calls as lines, so order and content are compared
 * in one step. Tests that look at the calls made before a failure keep the handler outside the try
 * block, so it outlives the exception. A parser takes begin, then feed for each part, then finish;
 * parse and parse_file do the whole run in one call.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "core/text.h"
#include "core/xml/expat_parser.h"
#include "core/xml/xml_escape.h"

namespace {

// Records every call as one line, to compare whole sequences.
class recorder : public core::xml_content_handler {
public:
    std::vector<std::wstring> calls;
    void start_document() override { calls.emplace_back(L"start-doc"); }
    void end_document() override { calls.emplace_back(L"end-doc"); }
    void start_element(const std::wstring& name, const core::xml_attributes& attrs) override {
        // Attributes come out in key order, not document order, because the loop follows the map:
        // an element that writes b before a is still recorded with a first.
        std::wstring line = L"<" + name;
        for (const auto& [key, value] : attrs) {
            line += L" " + key + L"=" + value;
        }
        calls.push_back(line);
    }
    void end_element(const std::wstring& name) override { calls.push_back(L"/" + name); }
    void characters(const std::wstring& text) override { calls.push_back(L"'" + text + L"'"); }
};

std::vector<std::wstring> parse(const std::string& text) {
    recorder r;
    core::expat_parser().parse(text, &r);
    return r.calls;
}

TEST(Xml, ReportsLocalNamesAttributesAndGatheredText) {
    // Element names lose their prefix but attribute names keep theirs. Text is gathered and handed
    // over at the end tag: T, the reference and the CDATA section arrive as one piece, while
    // "lost", which stands before a child element, is dropped when that child starts, and "tail"
    // is kept.
    const auto calls = parse(
        "<?xml version=\"1.0\"?>\n"
        "<lv:root xmlns:lv=\"urn:x\">lost<lv:media guid=\"g1\" a:b=\"c\">T&amp;U<![CDATA[ V]]>"
        "</lv:media><empty/>tail</lv:root>");
    const std::vector<std::wstring> expected = {
        L"start-doc",
        L"<root xmlns:lv=urn:x",
        L"<media a:b=c guid=g1",
        L"'T&U V'",
        L"/media",
        L"<empty",
        L"/empty",
        L"'tail'",
        L"/root",
        L"end-doc",
    };
    EXPECT_EQ(calls, expected);
}

// Names and attribute maps are kept between elements of one parse: every start still reports
// exactly its own attributes, whatever the order, count or nesting of elements of that name.
TEST(Xml, RepeatedElementsReportTheirOwnAttributes) {
    // The inner m opens while the outer one is still open, so an attribute map kept by name must
    // not carry the outer x into it or leave values from earlier elements; the bare m must come
    // out with none.
    const auto calls = parse(
        "<r><m a=\"1\" b=\"2\"/><m a=\"3\" b=\"4\"/><m b=\"5\" a=\"6\"/><m a=\"7\"/>"
        "<m a=\"8\" b=\"9\" c=\"10\"/><m/><m a=\"x\"><m a=\"inner\">t</m></m></r>");
    const std::vector<std::wstring> expected = {
        L"start-doc",
        L"<r",
        L"<m a=1 b=2",
        L"/m",
        L"<m a=3 b=4",
        L"/m",
        L"<m a=6 b=5",
        L"/m",
        L"<m a=7",
        L"/m",
        L"<m a=8 b=9 c=10",
        L"/m",
        L"<m",
        L"/m",
        L"<m a=x",
        L"<m a=inner",
        L"'t'",
        L"/m",
        L"/m",
        L"/r",
        L"end-doc",
    };
    EXPECT_EQ(calls, expected);
}

// Beyond the names a parse keeps, names are converted one by one.
TEST(Xml, ManyDistinctNames) {
    std::string xml = "<root>";
    std::vector<std::wstring> expected = {L"start-doc", L"<root"};
    for (int i = 0; i < 40; ++i) {
        const std::string n = std::to_string(i);
        xml += "<e" + n + " k" + n + "=\"v" + n + "\" k=\"" + n + "\"><e" + n + "/></e" + n + ">";
        const std::wstring w = std::to_wstring(i);
        // The document writes k3 before k, but k sorts first as the shorter name, so for i = 3 the
        // line has k=3 and then k3=v3. The nested element of the same name has no attributes.
        expected.push_back(L"<e" + w + L" k=" + w + L" k" + w + L"=v" + w);
        expected.push_back(L"<e" + w);
        expected.push_back(L"/e" + w);
        expected.push_back(L"/e" + w);
    }
    xml += "</root>";
    expected.insert(expected.end(), {L"/root", L"end-doc"});
    EXPECT_EQ(parse(xml), expected);
}

// A document handed over in parts, however it is cut (inside a name, an attribute, a reference,
// a character of several bytes, a CDATA section), reads as the whole; a part that makes it
// malformed ends the parse, and a parser reads one document only.
TEST(Xml, PartsReadAsTheWhole) {
    const std::string text =
        "<?xml version=\"1.0\"?><lv:r xmlns:lv=\"urn:x\"><m g=\"\xc3\xa9&amp;1\">T\xe2\x82\xac"
        "<![CDATA[ <x> ]]>\xf0\x9f\x98\x80</m><m g=\"2\"/>tail</lv:r>";
    const auto whole = parse(text);
    ASSERT_EQ(whole.back(), L"end-doc");
    // Cuts must rise and stay within the text, since each part's length is cut - at in an unsigned
    // type. The rest goes in after the last cut, and finish ends the document.
    const auto in_parts = [&](const std::vector<std::size_t>& cuts) {
        recorder r;
        core::expat_parser parser;
        parser.begin(&r);
        std::size_t at = 0;
        for (const std::size_t cut : cuts) {
            parser.feed(text.data() + at, cut - at);
            at = cut;
        }
        parser.feed(text.data() + at, text.size() - at);
        parser.finish();
        return r.calls;
    };
    // Both ends count: a cut at 0 or at text.size() makes one part empty, and an empty part must
    // change nothing.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        EXPECT_EQ(in_parts({cut}), whole) << cut;
    }
    std::vector<std::size_t> every(text.size());
    for (std::size_t i = 0; i < every.size(); ++i) {
        every[i] = i;
    }
    EXPECT_EQ(in_parts(every), whole);

    recorder r;
    core::expat_parser parser;
    parser.begin(&r);
    parser.feed("<a><b>", 6);
    // The a closes while b is open. After this failure the parser cannot be fed, finished or begun
    // again, and each attempt is a logic_error rather than another parse error.
    EXPECT_THROW(parser.feed("</a>", 4), core::expat_exception);
    EXPECT_THROW(parser.feed("</b>", 4), std::logic_error);
    EXPECT_THROW(parser.finish(), std::logic_error);
    EXPECT_THROW(parser.begin(&r), std::logic_error);
    EXPECT_TRUE(r.calls.empty() || r.calls.back() != L"end-doc");
}

TEST(Xml, MalformedTextReportsPosition) {
    // Lines count from 1 and columns from 0. In the second line of the second text the end tag of
    // a begins at column 3 and its name at 5, which is the position reported.
    const std::pair<std::string, std::string> cases[] = {
        {"", "ExpatParser XML Parsing error: no element found at line: 1, column: 0"},
        {"<a>\n<b></a>", "ExpatParser XML Parsing error: mismatched tag at line: 2, column: 5"},
    };
    for (const auto& [text, message] : cases) {
        recorder r;
        try {
            core::expat_parser().parse(text, &r);
            ADD_FAILURE() << text;
        } catch (const core::expat_exception& error) {
            EXPECT_EQ(error.what(), message);
        }
        EXPECT_TRUE(r.calls.empty() || r.calls.back() != L"end-doc");
    }
}

// Nesting is bounded: a document of nested elements is refused at the first element past the
// limit, before the handler hears of it, and one level less is read whole.
TEST(Xml, NestingPastTheLimitIsMalformed) {
    const std::size_t limit = core::expat_parser::max_depth;
    const auto nested = [](std::size_t depth) {
        std::string text;
        for (std::size_t i = 0; i < depth; ++i) {
            text += "<a>";
        }
        for (std::size_t i = 0; i < depth; ++i) {
            text += "</a>";
        }
        return text;
    };
    // Each element gives a start and an end, plus two calls for the document: 2 * 256 + 2 = 514.
    EXPECT_EQ(parse(nested(limit)).size(), 2 * limit + 2);
    recorder r;
    try {
        // Each start tag is 3 bytes, so the first element past 256 begins at column 256 * 3 = 768.
        core::expat_parser().parse(nested(limit + 1), &r);
        ADD_FAILURE() << "parsed";
    } catch (const core::expat_exception& error) {
        EXPECT_STREQ(error.what(),
                     "ExpatParser XML Parsing error: elements nested more than 256 levels deep at "
                     "line: 1, column: 768");
    }
    // The document start and 256 elements were heard; the 257th was not.
    EXPECT_EQ(r.calls.size(), limit + 1);
}

// Largest attribute map and text a handler received, and whether the document ended.
class sizes : public core::xml_content_handler {
public:
    void start_element(const std::wstring&, const core::xml_attributes& attrs) override {
        attributes = std::max(attributes, attrs.size());
        for (const auto& [key, value] : attrs) {
            value_chars = std::max(value_chars, value.size());
        }
        ++elements;
    }
    void characters(const std::wstring& chars) override {
        text_chars = std::max(text_chars, chars.size());
    }
    void end_document() override { ended = true; }
    std::size_t attributes = 0;
    std::size_t value_chars = 0;
    std::size_t text_chars = 0;
    std::size_t elements = 0;
    bool ended = false;
};

std::string with_attributes(std::size_t count) {
    std::string text = "<a";
    // Twelve bytes per attribute are enough: with a million of them the longest is a space, the n,
    // six digits, the equals sign and two quotes, 11 in all. The number makes each name distinct,
    // as XML refuses a repeated attribute.
    text.reserve(count * 12);
    for (std::size_t i = 0; i < count; ++i) {
        text += " n";
        text += std::to_string(i);
        text += "=''";
    }
    return text + "/>";
}

// One attribute v whose value has `length` bytes, so that the element's attributes have
// length + 1 bytes.
std::string with_value(std::size_t length) {
    return "<a v=\"" + std::string(length, 'x') + "\"/>";
}

// A text of `length` bytes, starting just before the first piece handed to Expat ends.
std::string with_text(std::size_t length) {
    // Three bytes for each of the two tags and feed_size - 10 spaces make feed_size - 4, so four
    // bytes of a long text go in the first piece and the rest in later ones. The spaces belong to
    // the outer element and do not count towards the text of b.
    const std::string head = "<a>" + std::string(core::expat_parser::feed_size - 10, ' ') + "<b>";
    return head + std::string(length, 'x') + "</b></a>";
}

// The reader's bounds: an element past a bound is refused with the bound named, one at the bound
// is read whole, and a document far longer than what Expat may hold is read when its tags are
// small.
TEST(Xml, ElementsPastTheReadersBoundsAreMalformed) {
    using parser = core::expat_parser;
    const std::string element = "<b x=\"1\">" + std::string(1000, 't') + "</b>";
    std::string many_elements = "<a>";
    // Goes past max_held by a whole piece, so reading it succeeds only if what was parsed is let
    // go along the way.
    while (many_elements.size() < parser::max_held + parser::feed_size) {
        many_elements += element;
    }
    many_elements += "</a>";
    struct bound_case {
        const char* what;
        std::string text;
        const char* error;    // null: read whole
        std::size_t largest;  // attributes, value or text characters a handler gets when read
    };
    // Where two bounds are passed, the row fixes which one is reported: a million attributes and a
    // value of max_held bytes give the message about what is held, while the text of 62 MB gives
    // the one about text length. An attribute value at the bound is max_text - 1 long because the
    // name v takes the last byte.
    const bound_case cases[] = {
        {"attributes at the bound", with_attributes(parser::max_attributes), nullptr,
         parser::max_attributes},
        {"one attribute more", with_attributes(parser::max_attributes + 1),
         "an element with more than 256 attributes", 0},
        {"a million attributes", with_attributes(1000000),
         "more than 16 MiB of the document held at once", 0},
        {"attribute bytes at the bound", with_value(parser::max_text - 1), nullptr,
         parser::max_text - 1},
        {"one attribute byte more", with_value(parser::max_text),
         "attributes of one element longer than 1 MiB", 0},
        {"a value past what Expat may hold", with_value(parser::max_held),
         "more than 16 MiB of the document held at once", 0},
        {"text at the bound", with_text(parser::max_text), nullptr, parser::max_text},
        {"one text byte more", with_text(parser::max_text + 1),
         "text of one element longer than 1 MiB", 0},
        {"a text of 62 MB", with_text(62000000), "text of one element longer than 1 MiB", 0},
        {"a long document of small elements", many_elements, nullptr, 1000},
    };
    for (const auto& [what, text, error, largest] : cases) {
        SCOPED_TRACE(what);
        sizes handler;
        try {
            parser().parse(text, &handler);
            EXPECT_EQ(error, nullptr) << "read whole";
            EXPECT_TRUE(handler.ended);
            // Each row that is read whole makes one of the three the largest: 256 attributes with
            // empty values give 256, and a long value or text outweighs the attribute count.
            EXPECT_EQ(std::max({handler.attributes, handler.value_chars, handler.text_chars}),
                      largest);
        } catch (const core::expat_exception& failure) {
            ASSERT_NE(error, nullptr) << failure.what();
            EXPECT_NE(std::string(failure.what()).find(error), std::string::npos) << failure.what();
            EXPECT_FALSE(handler.ended);
        }
    }
}

TEST(Xml, InvalidUtf8IsMalformed) {
    EXPECT_THROW(parse("<a>\xff</a>"), core::expat_exception);
}

// Not derived from std::exception, so it reaches the test only if the parser passes on exceptions
// of other types too, with the code intact.
struct custom_failure {
    int code;
};

class throwing_handler : public core::xml_content_handler {
public:
    void start_element(const std::wstring& name, const core::xml_attributes&) override {
        if (name == L"bad") {
            throw custom_failure{7};
        }
    }
};

TEST(Xml, HandlerExceptionsPassThroughUnchanged) {
    throwing_handler h;
    try {
        core::expat_parser().parse("<a><bad/></a>", &h);
        FAIL();
    } catch (const custom_failure& failure) {
        EXPECT_EQ(failure.code, 7);
    }
    EXPECT_THROW(core::expat_parser().parse("<a/>", nullptr), std::invalid_argument);
}

TEST(Xml, ExternalEntitiesAreNeverLoaded) {
    const auto secret =
        std::filesystem::temp_directory_path() / ("lv-secret-" + std::to_string(::getpid()));
    std::ofstream(secret) << "SECRET";
    recorder r;
    const std::string text =
        "<!DOCTYPE a [<!ENTITY x SYSTEM \"file://" + secret.string() + "\">]><a>&x;</a>";
    try {
        // Either outcome will do, a parse that skips the entity or an expat_exception; what counts
        // is that the file's content reaches no handler call.
        core::expat_parser().parse(text, &r);
    } catch (const core::expat_exception&) {
    }
    for (const auto& call : r.calls) {
        EXPECT_EQ(call.find(L"SECRET"), std::wstring::npos);
    }
    std::filesystem::remove(secret);
}

TEST(Xml, ParsesFiles) {
    const auto path =
        std::filesystem::temp_directory_path() / ("lv-xml-" + std::to_string(::getpid()) + ".xml");
    std::ofstream(path) << "<config><user email=\"a@b.c\"/></config>";
    recorder r;
    core::expat_parser().parse_file(path.wstring(), &r);
    EXPECT_EQ(r.calls.size(), 6U);
    std::filesystem::remove(path);
    try {
        core::expat_parser().parse_file(L"/nonexistent/settings.config", &r);
        FAIL();
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Cannot find the file: /nonexistent/settings.config");
    }
    try {
        // A directory exists, so it gets past the check for a missing file and fails as a stream
        // instead.
        core::expat_parser().parse_file(core::from_path(path.parent_path()), &r);
        FAIL();
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Invalid filestream.");
    }
}

TEST(Xml, GetAttribute) {
    const core::xml_attributes attrs = {{L"guid", L"g1"}};
    EXPECT_EQ(core::get_attribute(attrs, L"guid"), L"g1");
    try {
        core::get_attribute(attrs, L"Guid");
        FAIL();
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "Cannot get the value of the attribute. Name not found.");
    }
}

TEST(Xml, EscapeWritesReferencesAndRefusesOrDropsWhatXmlCannotHold) {
    using core::xml_escape;
    using core::xml_escape_set;
    using core::xml_invalid;
    EXPECT_EQ(xml_escape(L"a&b<c>\"d'e"), L"a&amp;b&lt;c&gt;&quot;d&apos;e");
    EXPECT_EQ(xml_escape(L"a&b<c>\"d'e", xml_escape_set::attribute), L"a&amp;b&lt;c>&quot;d'e");
    // Written plainly, a tab or line break in an attribute value would be read back as a space, so
    // these become character references.
    EXPECT_EQ(xml_escape(L"x\ty\nz\r"), L"x&#9;y&#10;z&#13;");
    EXPECT_EQ(xml_escape(L"\u00e9\x7f\U0001F600"), L"\u00e9\x7f\U0001F600");
    // The ends of the control and surrogate ranges, the two noncharacters closing the first plane,
    // and the first value past U+10FFFF.
    const wchar_t invalid[] = {0x01, 0x1F, 0xD800, 0xDFFF, 0xFFFE, 0xFFFF, 0x110000};
    for (const wchar_t c : invalid) {
        const std::wstring text = L"a" + std::wstring(1, c) + L"b";
        EXPECT_THROW(xml_escape(text), core::xml_exception) << static_cast<unsigned>(c);
        EXPECT_EQ(xml_escape(text, xml_escape_set::all, xml_invalid::drop), L"ab");
    }
    // What the escaper writes reads back as the text it was given.
    const std::wstring text = L"<&>\"'\t\n\r \u00e9";
    // Only the attribute value varies with the set; the content is escaped with all both times.
    for (const auto set : {xml_escape_set::all, xml_escape_set::attribute}) {
        const std::wstring doc = L"<e a=\"" + xml_escape(text, set) + L"\">" +
                                 xml_escape(text, xml_escape_set::all) + L"</e>";
        core::expat_parser parser;
        struct Reader : core::xml_content_handler {
            void start_element(const std::wstring&, const core::xml_attributes& attrs) override {
                attribute = attrs.at(L"a");
            }
            void characters(const std::wstring& chars) override { content += chars; }
            std::wstring attribute;
            std::wstring content;
        } reader;
        parser.parse(core::wide_to_utf8(doc), &reader);
        EXPECT_EQ(reader.attribute, text);
        EXPECT_EQ(reader.content, text);
    }
}

}  // namespace
