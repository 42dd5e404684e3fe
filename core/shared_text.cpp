/*
 * Interns wide texts: under one lock, a text is looked up in an ordered set and the pointer
 * already there is handed back, or a new one is made. The comparator compares the texts behind the
 * pointers, and its mixed overloads let the set be searched by a plain string without allocating.
 * An empty text gives a null pointer and does not enter the set.
 */
#include "core/shared_text.h"

#include <mutex>
#include <set>

#include "core/utf16_order.h"

namespace core {

namespace {

struct ByText {
    using is_transparent = void;
    bool operator()(const SharedText& left, const SharedText& right) const {
        return utf16_less()(*left, *right);
    }
    bool operator()(const SharedText& left, const std::wstring& right) const {
        return utf16_less()(*left, right);
    }
    bool operator()(const std::wstring& left, const SharedText& right) const {
        return utf16_less()(left, *right);
    }
};

struct Pool {
    std::mutex Lock;
    // Ordered, not hashed: its keys come from outside.
    std::set<SharedText, ByText> Texts;
};

Pool& ThePool() {
    static Pool* pool = new Pool();  // lives to the end: records may go after statics do
    return *pool;
}

}  // namespace

SharedText SharedTexts::Of(const std::wstring& text) {
    if (text.empty()) {
        return {};
    }
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.Lock);
    if (const auto found = pool.Texts.find(text); found != pool.Texts.end()) {
        return *found;
    }
    auto made = std::make_shared<const std::wstring>(text);
    // A full pool still answers for the texts it holds; a new one is returned unshared, so equal
    // texts may then have different pointers.
    if (pool.Texts.size() < kPooledTexts) {
        pool.Texts.insert(made);
    }
    return made;
}

const std::wstring& SharedTexts::Text(const SharedText& text) noexcept {
    static const std::wstring empty;
    return text ? *text : empty;
}

}  // namespace core
