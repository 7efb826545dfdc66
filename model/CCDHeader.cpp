#include "CCDHeader.h"

#include "Exception.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

} // namespace

CCDHeader::CCDHeader() {
    cards.reserve(100);
}

CCDHeader::~CCDHeader() = default;

void CCDHeader::Assign(const CCDHeader& other) {
    if (&other == this) return;
    modified = other.modified;
    std::vector<std::unique_ptr<Attribute_t>> copy;
    copy.reserve(std::max<std::size_t>(100, other.cards.size()));
    for (const auto& card : other.cards)
        copy.push_back(std::make_unique<Attribute_t>(*card));
    cards = std::move(copy);
}

std::unique_ptr<Attribute_t> CCDHeader::NewCard(std::string keyword, std::string value, std::string comment,
                                                AttributeType type) {
    if (keyword.empty()) return nullptr;
    auto card = std::make_unique<Attribute_t>();
    card->keyword = std::move(keyword);
    card->value = CleanValue(std::move(value));
    card->comment = std::move(comment);
    card->type = type;
    return card;
}

std::string CCDHeader::CleanValue(std::string text) {
    std::erase_if(text, [](char c) { return c == '"' || c == '\'' || c == '\n' || c == '\r'; });
    return text;
}

std::string CCDHeader::IntegerText(int value) {
    char buf[16];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

std::string CCDHeader::RealText(double value) {
    // The general format with six significant digits, as a default-formatted
    // output stream writes it, but independent of the global locale.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
    return std::string(buf, res.ptr);
}

std::string CCDHeader::LogicalText(bool value) {
    return value ? "1" : "0";
}

int CCDHeader::ToInteger(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long v = 0;
    constexpr long long limit = static_cast<long long>(std::numeric_limits<int>::max()) + 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        if (v > limit) v = limit;
    }
    if (negative) v = -v;
    return static_cast<int>(
        std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

double CCDHeader::ToReal(const std::string& text) {
    std::size_t b = 0, e = text.size();
    while (b < e && isBlank(text[b]))
        ++b;
    while (e > b && isBlank(text[e - 1]))
        --e;
    bool negative = false;
    if (b < e && (text[b] == '+' || text[b] == '-')) {
        negative = text[b] == '-';
        ++b;
    }
    double v = 0.0;
    // Only digits or a point may start the number: "inf", "nan" and hex are no
    // header numbers (from_chars would take the first two).
    bool ok = b < e && ((text[b] >= '0' && text[b] <= '9') || text[b] == '.');
    if (ok) {
        auto res = std::from_chars(text.data() + b, text.data() + e, v, std::chars_format::general);
        ok = res.ec == std::errc() && res.ptr == text.data() + e;
    }
    if (!ok) throw EConvertError("'" + text + "' is not a valid floating point value");
    return negative ? -v : v;
}

void CCDHeader::append(std::unique_ptr<Attribute_t> card) {
    if (card) cards.push_back(std::move(card));
}

void CCDHeader::Add(Attribute_t card) {
    append(NewCard(std::move(card.keyword), std::move(card.value), std::move(card.comment), card.type));
}

void CCDHeader::AddInteger(std::string keyword, int value, std::string comment) {
    append(NewCard(std::move(keyword), IntegerText(value), std::move(comment), atInteger));
}

void CCDHeader::AddReal(std::string keyword, double value, std::string comment) {
    append(NewCard(std::move(keyword), RealText(value), std::move(comment), atReal));
}

void CCDHeader::AddString(std::string keyword, std::string value, std::string comment) {
    append(NewCard(std::move(keyword), std::move(value), std::move(comment), atString));
}

void CCDHeader::AddLogical(std::string keyword, bool value, std::string comment) {
    append(NewCard(std::move(keyword), LogicalText(value), std::move(comment), atBoolean));
}

void CCDHeader::AddComment(std::string text) {
    append(NewCard("COMMENT", std::string(), CleanValue(std::move(text)), atComment));
}

void CCDHeader::Update(Attribute_t card) {
    const std::string value = CleanValue(card.value);
    bool matched = false;
    for (auto& c : cards) {
        if (c->keyword == card.keyword) {
            c->value = value;
            c->comment = card.comment;
            c->type = card.type;
            matched = true;
        }
    }
    if (matched)
        modified = true;
    else
        Add(std::move(card));
}

bool CCDHeader::RewriteAll(const std::string& keyword, const std::string& text, const std::string& comment) {
    bool matched = false;
    for (auto& c : cards) {
        if (c->keyword == keyword) {
            c->value = text;
            c->comment = comment;
            matched = true;
        }
    }
    if (matched) modified = true;
    return matched;
}

void CCDHeader::SetInteger(std::string keyword, int value, std::string comment) {
    if (!RewriteAll(keyword, IntegerText(value), comment)) AddInteger(std::move(keyword), value, std::move(comment));
}

void CCDHeader::SetReal(std::string keyword, double value, std::string comment) {
    if (!RewriteAll(keyword, RealText(value), comment)) AddReal(std::move(keyword), value, std::move(comment));
}

void CCDHeader::SetString(std::string keyword, std::string value, std::string comment) {
    if (!RewriteAll(keyword, CleanValue(value), comment))
        AddString(std::move(keyword), std::move(value), std::move(comment));
}

Attribute_t* CCDHeader::Find(const std::string& keyword) const {
    for (const auto& c : cards)
        if (c->keyword == keyword) return c.get();
    return nullptr;
}

int CCDHeader::GetInteger(std::string keyword, int def) const {
    const Attribute_t* c = Find(keyword);
    return c ? ToInteger(c->value) : def;
}

double CCDHeader::GetReal(std::string keyword, double def) const {
    const Attribute_t* c = Find(keyword);
    return c ? ToReal(c->value) : def;
}

std::string CCDHeader::GetString(std::string keyword, std::string def) const {
    const Attribute_t* c = Find(keyword);
    return c ? c->value : def;
}

bool CCDHeader::GetLogical(std::string keyword, bool def) const {
    const Attribute_t* c = Find(keyword);
    return c ? ToInteger(c->value) != 0 : def;
}

std::string CCDHeader::GetComment(std::string keyword, std::string def) const {
    const Attribute_t* c = Find(keyword);
    return c ? c->comment : def;
}

void CCDHeader::takeOut(const std::function<bool(const Attribute_t*)>& match, bool* any) {
    auto keep = cards.begin();
    for (auto it = cards.begin(); it != cards.end(); ++it) {
        if (match(it->get())) {
            removed_.push_back(std::move(*it));
            *any = true;
        } else {
            if (keep != it) *keep = std::move(*it);
            ++keep;
        }
    }
    cards.erase(keep, cards.end());
}

void CCDHeader::Remove(std::string keyword) {
    bool any = false;
    takeOut([&](const Attribute_t* c) { return c->keyword == keyword; }, &any);
    if (any) modified = true;
}

void CCDHeader::RemoveCard(Attribute_t* card) {
    if (!card) return;
    bool any = false;
    takeOut([&](const Attribute_t* c) { return c == card; }, &any);
    modified = true;
}
