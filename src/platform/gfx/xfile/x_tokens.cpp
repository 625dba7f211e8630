// The text and binary token streams of x_tokens.h. Every read checks the bytes left
// first; nothing here allocates.
#include "platform/gfx/xfile/x_tokens.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace gfx::xfile {

namespace {

using text_class::Is;
using text_class::kDelimiter;
using text_class::kSkip;

bool IsAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

const char* LineEnd(const char* at, const char* end)
{
    while (at < end && *at != '\n' && *at != '\r') {
        ++at;
    }
    return at;
}

bool CommentStart(const char* at, const char* end)
{
    return at + 1 < end && at[0] == '/' && at[1] == '/';
}

}  // namespace

// --- text ----------------------------------------------------------------------------

TextTokens::TextTokens(std::span<const std::uint8_t> bytes)
    : m_at(reinterpret_cast<const char*>(bytes.data())), m_end(m_at + bytes.size())
{ }

void TextTokens::SkipComments()
{
    while (m_at < m_end) {
        if (Is(*m_at, kSkip)) {
            ++m_at;
        } else if (*m_at == '#' || CommentStart(m_at, m_end)) {
            m_at = LineEnd(m_at, m_end);
        } else {
            return;
        }
    }
}

Token TextTokens::Peek()
{
    SkipSeparators();
    if (m_at == m_end) {
        return Token::End;
    }
    const char c = *m_at;
    switch (c) {
    case '{':
        return Token::Open;
    case '}':
        return Token::Close;
    case '"':
        return Token::String;
    case '<':
        return Token::Guid;
    case '-':
    case '+':
    case '.':
        return Token::Number;
    default:
        break;
    }
    if (c >= '0' && c <= '9') {
        return Token::Number;
    }
    return Is(c, kDelimiter) ? Token::Other : Token::Name;
}

std::string_view TextTokens::TakeWord()
{
    const char* start = m_at;
    while (m_at < m_end && !Is(*m_at, kDelimiter) && !CommentStart(m_at, m_end)) {
        ++m_at;
    }
    return {start, std::size_t(m_at - start)};
}

bool TextTokens::TakeString(std::string_view& out)
{
    const void* close = std::memchr(m_at + 1, '"', std::size_t(m_end - m_at - 1));
    if (close == nullptr) {
        return false;
    }
    const char* end = static_cast<const char*>(close);
    out = {m_at + 1, std::size_t(end - m_at - 1)};
    m_at = end + 1;
    return true;
}

bool TextTokens::TakeSymbol()
{
    if (*m_at != '<') {
        ++m_at;
        return true;
    }
    const void* close = std::memchr(m_at, '>', std::size_t(m_end - m_at));
    if (close == nullptr) {
        return false;
    }
    m_at = static_cast<const char*>(close) + 1;
    return true;
}

// Signs, long numbers and whole numbers written as floats.
bool TextTokens::ReadUintSlowly(std::uint32_t& out)
{
    const char* start = m_at < m_end && *m_at == '+' ? m_at + 1 : m_at;
    const auto [next, error] = std::from_chars(start, m_end, out);
    if (error == std::errc() && (next == m_end || (*next != '.' && *next != 'e' && *next != 'E'))) {
        m_at = next;
        return true;
    }
    // A whole number written as a float ("3.0", "1e3").
    double value = 0.0;
    const auto [after, failed] = std::from_chars(start, m_end, value);
    if (failed != std::errc() || !(value >= 0.0 && value <= 4294967295.0) || value != std::floor(value)) {
        return false;
    }
    out = std::uint32_t(value);
    m_at = after;
    return true;
}

// Through the standard library: exponents, long mantissas, a sign of '+', MSVC's NaN text.
bool TextTokens::ReadFloatSlowly(float& out)
{
    const char* start = m_at < m_end && *m_at == '+' ? m_at + 1 : m_at;
    auto [next, error] = std::from_chars(start, m_end, out);
    if (error == std::errc::result_out_of_range) {
        // Beyond a float's range (a double-precision writer's value): the nearest float.
        double value = 0.0;
        const auto [after, failed] = std::from_chars(start, m_end, value);
        if (failed != std::errc()) {
            return false;
        }
        out = float(value);
        next = after;
    } else if (error != std::errc()) {
        return false;
    }
    m_at = next;
    // The Microsoft C runtime writes NaN and infinity as "1.#QNAN0", "-1.#IND00", "1.#INF00":
    // read as 0, and the tail is not taken for a comment.
    if (m_at < m_end && *m_at == '#') {
        while (m_at < m_end && (IsAlnum(*m_at) || *m_at == '#')) {
            ++m_at;
        }
        out = 0.0f;
    }
    return true;
}

bool TextTokens::SkipBody()
{
    int depth = 1;
    bool boundary = true;  // where '#' starts a comment
    while (m_at < m_end) {
        const char c = *m_at;
        if (c == '"') {
            std::string_view ignored;
            if (!TakeString(ignored)) {
                return false;
            }
            boundary = true;
            continue;
        }
        if ((c == '#' && boundary) || CommentStart(m_at, m_end)) {
            m_at = LineEnd(m_at, m_end);
            continue;
        }
        ++m_at;
        if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            return true;
        }
        boundary = Is(c, kDelimiter);
    }
    return false;
}

// --- binary --------------------------------------------------------------------------

namespace {

enum : std::uint16_t {
    kName = 1,
    kString = 2,
    kInteger = 3,
    kGuid = 5,
    kIntegerList = 6,
    kFloatList = 7,
    kOpenBrace = 10,
    kCloseBrace = 11,
    kComma = 0x13,
    kSemicolon = 0x14,
    kTemplate = 0x1f,
};

constexpr std::size_t kGuidSize = 16;

// Tokens of one code word and nothing after it: brackets, parentheses, angle brackets, the
// dot, and the type keywords of templates (WORD ... ARRAY).
bool IsPlainCode(std::uint16_t code)
{
    return (code >= 0x0c && code <= 0x12) || (code >= 0x28 && code <= 0x34);
}

std::uint32_t LoadUint(const std::uint8_t* at)
{
    std::uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

}  // namespace

BinaryTokens::BinaryTokens(std::span<const std::uint8_t> bytes, bool doubles)
    : m_at(bytes.data()), m_end(bytes.data() + bytes.size()), m_floatSize(doubles ? 8 : 4)
{ }

std::uint16_t BinaryTokens::Code() const
{
    std::uint16_t code;
    std::memcpy(&code, m_at, sizeof code);
    return code;
}

// Reads a code word and a 32-bit count of items of `itemSize` bytes, which must all be
// there; on failure neither the position nor `count` changes (it may be the open list's).
bool BinaryTokens::TakeCount(std::size_t itemSize, std::uint32_t& count)
{
    if (Remaining() < 6) {
        return false;
    }
    const std::uint32_t read = LoadUint(m_at + 2);
    if (std::uint64_t(read) * itemSize > Remaining() - 6) {
        return false;
    }
    count = read;
    m_at += 6;
    return true;
}

Token BinaryTokens::Peek()
{
    if (m_left > 0) {
        return Token::Number;
    }
    while (Remaining() >= 2) {
        switch (Code()) {
        case kComma:
        case kSemicolon:
            m_at += 2;
            continue;
        case kIntegerList:
        case kFloatList:
            // An empty list is no value: passed over like a separator.
            if (Remaining() >= 6 && LoadUint(m_at + 2) == 0) {
                m_at += 6;
                continue;
            }
            return Token::Number;
        case kInteger:
            return Token::Number;
        case kName:
        case kTemplate:
            return Token::Name;
        case kString:
            return Token::String;
        case kGuid:
            return Token::Guid;
        case kOpenBrace:
            return Token::Open;
        case kCloseBrace:
            return Token::Close;
        default:
            return Token::Other;
        }
    }
    return Token::End;  // a single byte left over is padding, not a token
}

std::string_view BinaryTokens::TakeWord()
{
    std::uint32_t length = 0;
    if (Code() == kTemplate) {
        m_at += 2;
        return "template";
    }
    if (!TakeCount(1, length)) {
        m_at = m_end;  // the next Peek reports the end, where a token was due
        return {};
    }
    const std::string_view word(reinterpret_cast<const char*>(m_at), length);
    m_at += length;
    return word;
}

bool BinaryTokens::TakeString(std::string_view& out)
{
    std::uint32_t length = 0;
    if (!TakeCount(1, length)) {
        return false;
    }
    out = {reinterpret_cast<const char*>(m_at), length};
    m_at += length;
    // Its terminator, a ';' or ',' code, which some writers widen to 32 bits.
    if (Remaining() >= 2 && (Code() == kSemicolon || Code() == kComma)) {
        m_at += 2;
        if (Remaining() >= 2 && Code() == 0) {
            m_at += 2;
        }
    }
    return true;
}

bool BinaryTokens::TakeSymbol()
{
    const std::size_t size = Code() == kGuid ? 2 + kGuidSize : 2;
    if (Remaining() < size) {
        return false;
    }
    m_at += size;
    return true;
}

bool BinaryTokens::OpenList()
{
    while (Remaining() >= 2) {
        const std::uint16_t code = Code();
        if (code == kComma || code == kSemicolon) {
            m_at += 2;
            continue;
        }
        if (code == kInteger) {
            if (Remaining() < 6) {
                return false;
            }
            m_at += 2;  // its value is read as a list of one
            m_list = List::Ints;
            m_left = 1;
            return true;
        }
        if (code != kIntegerList && code != kFloatList) {
            return false;
        }
        const bool floats = code == kFloatList;
        if (!TakeCount(floats ? m_floatSize : 4, m_left)) {
            return false;
        }
        m_list = floats ? List::Floats : List::Ints;
        if (m_left > 0) {
            return true;
        }
    }
    return false;
}

bool BinaryTokens::ReadUintSlowly(std::uint32_t& out)
{
    if ((m_left == 0 && !OpenList()) || m_list != List::Ints) {
        return false;
    }
    out = LoadUint(m_at);
    m_at += 4;
    --m_left;
    return true;
}

// Opening the next list, integers as floats, 64-bit floats.
bool BinaryTokens::ReadFloatSlowly(float& out)
{
    if (m_left == 0 && !OpenList()) {
        return false;
    }
    if (m_list == List::Ints) {
        out = float(std::int32_t(LoadUint(m_at)));
        m_at += 4;
    } else if (m_floatSize == 8) {
        double value;
        std::memcpy(&value, m_at, sizeof value);
        out = float(value);
        m_at += 8;
    } else {
        std::memcpy(&out, m_at, sizeof out);
        m_at += 4;
    }
    --m_left;
    return true;
}

// One token of a skipped body, with its payload.
bool BinaryTokens::SkipToken(int& depth)
{
    if (Remaining() < 2) {
        return false;
    }
    const std::uint16_t code = Code();
    std::uint32_t count = 0;
    switch (code) {
    case kName:
        if (!TakeCount(1, count)) {
            return false;
        }
        m_at += count;
        return true;
    case kString: {
        std::string_view ignored;
        return TakeString(ignored);
    }
    case kInteger:
        if (Remaining() < 6) {
            return false;
        }
        m_at += 6;
        return true;
    case kIntegerList:
    case kFloatList: {
        const std::size_t size = code == kFloatList ? m_floatSize : 4;
        if (!TakeCount(size, count)) {
            return false;
        }
        m_at += count * size;
        return true;
    }
    case kGuid:
        return TakeSymbol();
    case kOpenBrace:
        ++depth;
        m_at += 2;
        return true;
    case kCloseBrace:
        --depth;
        m_at += 2;
        return true;
    default:
        if (code != kComma && code != kSemicolon && code != kTemplate && !IsPlainCode(code)) {
            return false;
        }
        m_at += 2;
        return true;
    }
}

bool BinaryTokens::SkipBody()
{
    // The rest of a list left open.
    m_at += std::size_t(m_left) * (m_list == List::Floats ? m_floatSize : 4);
    m_left = 0;
    int depth = 1;
    while (depth > 0) {
        if (!SkipToken(depth)) {
            return false;
        }
    }
    return true;
}

}  // namespace gfx::xfile
