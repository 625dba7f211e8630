// The two token streams of a .X body: text and binary. Both offer the same small interface
// the object grammar (x_parser.cpp) reads through, without copying or allocating: names
// and strings are views into the file's bytes. The number reads are inline here, with the
// common case first, as they run once per value of a mesh.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace gfx::xfile {

enum class Token : std::uint8_t {
    End,     // no bytes left
    Other,   // bytes that start no token
    Name,    // an identifier (also the word "template")
    String,  // a quoted string
    Number,  // the next value of a number list
    Guid,    // <...>
    Open,    // {
    Close,   // }
};

namespace text_class {

enum : std::uint8_t {
    kSkip = 1,       // white space and the separators ',' ';' (NUL too: some writers pad with it)
    kDelimiter = 2,  // ends a word
    kDigit = 4,
};

constexpr std::array<std::uint8_t, 256> Make()
{
    std::array<std::uint8_t, 256> classes {};
    for (unsigned char c : {' ', '\t', '\n', '\r', '\v', '\f', ',', ';', '\0'}) {
        classes[c] = kSkip | kDelimiter;
    }
    for (unsigned char c : {'{', '}', '"', '<', '>', '(', ')', '[', ']'}) {
        classes[c] = kDelimiter;
    }
    for (unsigned char c = '0'; c <= '9'; ++c) {
        classes[c] = kDigit;
    }
    return classes;
}

inline constexpr std::array<std::uint8_t, 256> kTable = Make();

inline bool Is(char c, std::uint8_t cls)
{
    return (kTable[static_cast<unsigned char>(c)] & cls) != 0;
}

}  // namespace text_class

// Text: names, quoted strings, numbers, braces and GUIDs. ',' and ';' in any mix and white
// space separate tokens and carry no meaning; '//' starts a comment anywhere, '#' where a
// token could start. An integer stands wherever a float may.
class TextTokens {
public:
    static constexpr bool kText = true;

    explicit TextTokens(std::span<const std::uint8_t> bytes);

    // The kind of the next token; separators and comments before it are passed over.
    Token Peek();
    // After Peek gave Name or Number: the token's characters.
    std::string_view TakeWord();
    // After Peek gave String: what stands between the quotes; false when it never closes.
    bool TakeString(std::string_view& out);
    // After Peek gave Open, Close or Guid: passes over it; false when a GUID never closes.
    bool TakeSymbol();

    bool ReadUint(std::uint32_t& out)
    {
        SkipSeparators();
        // Up to nine digits and a delimiter: no overflow, no float. Anything else the long way.
        std::uint32_t value = 0;
        const char* at = m_at;
        const char* const last = m_end - m_at > 9 ? m_at + 9 : m_end;
        while (at < last && text_class::Is(*at, text_class::kDigit)) {
            value = value * 10 + std::uint32_t(*at++ - '0');
        }
        if (at == m_at || (at < m_end && !text_class::Is(*at, text_class::kDelimiter))) {
            return ReadUintSlowly(out);
        }
        out = value;
        m_at = at;
        return true;
    }

    bool ReadFloat(float& out)
    {
        SkipSeparators();
        // A plain decimal of at most seven digits is exact as digits / 10^k (both exact in a
        // float, the division correctly rounded); exponents and longer numbers the long way.
        const char* at = m_at;
        const bool negative = at < m_end && *at == '-';
        at += negative ? 1 : 0;
        std::uint32_t digits = 0;
        int count = 0, scale = 0;
        for (; at < m_end && text_class::Is(*at, text_class::kDigit) && count < 8; ++at, ++count) {
            digits = digits * 10 + std::uint32_t(*at - '0');
        }
        if (at < m_end && *at == '.') {
            for (++at; at < m_end && text_class::Is(*at, text_class::kDigit) && count < 8; ++at, ++count, ++scale) {
                digits = digits * 10 + std::uint32_t(*at - '0');
            }
        }
        if (count == 0 || count > 7 || (at < m_end && !text_class::Is(*at, text_class::kDelimiter))) {
            return ReadFloatSlowly(out);
        }
        constexpr float kPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};
        const float value = float(digits) / kPowers[scale];
        out = negative ? -value : value;
        m_at = at;
        return true;
    }

    bool ReadFloats(std::span<float> out)
    {
        for (float& value : out) {
            if (!ReadFloat(value)) {
                return false;
            }
        }
        return true;
    }

    // Text has no values to view in place: the callers read them.
    bool ViewFloats(std::size_t, const std::uint8_t*&) { return false; }
    const std::uint8_t* IntsLeft(std::size_t&) { return nullptr; }
    void SkipValues(std::size_t) { }

    // At most this many numbers can still follow: every one takes a digit and a separator.
    std::size_t MaxValues() const { return std::size_t(m_end - m_at) / 2 + 1; }
    // Right after an object's "{": passes over everything up to its matching "}".
    bool SkipBody();

private:
    void SkipSeparators()
    {
        while (m_at < m_end && text_class::Is(*m_at, text_class::kSkip)) {
            ++m_at;
        }
        if (m_at < m_end && (*m_at == '#' || *m_at == '/')) {
            SkipComments();
        }
    }
    void SkipComments();
    bool ReadUintSlowly(std::uint32_t& out);
    bool ReadFloatSlowly(float& out);

    const char* m_at;
    const char* m_end;
};

// Binary: 16-bit token codes; names and strings with a 32-bit length; integer and float
// lists with a 32-bit count, read as one stream of values across list boundaries, so that
// a writer may put several members in one list or one member in several.
class BinaryTokens {
public:
    static constexpr bool kText = false;

    BinaryTokens(std::span<const std::uint8_t> bytes, bool doubles);

    Token Peek();
    std::string_view TakeWord();
    bool TakeString(std::string_view& out);
    bool TakeSymbol();

    bool ReadUint(std::uint32_t& out)
    {
        if (m_left == 0 || m_list != List::Ints) {
            return ReadUintSlowly(out);
        }
        std::memcpy(&out, m_at, sizeof out);
        m_at += 4;
        --m_left;
        return true;
    }

    // Integers are taken as floats too; a float where an integer stands is refused.
    bool ReadFloat(float& out)
    {
        if (m_left == 0 || m_list != List::Floats || m_floatSize != 4) {
            return ReadFloatSlowly(out);
        }
        std::memcpy(&out, m_at, sizeof out);
        m_at += 4;
        --m_left;
        return true;
    }

    // 32-bit floats are copied a list at a time.
    bool ReadFloats(std::span<float> out)
    {
        std::size_t done = 0;
        while (done < out.size()) {
            if (m_left > 0 && m_list == List::Floats && m_floatSize == 4) {
                const std::size_t count = std::min<std::size_t>(m_left, out.size() - done);
                std::memcpy(out.data() + done, m_at, count * 4);
                m_at += count * 4;
                m_left -= std::uint32_t(count);
                done += count;
            } else if (ReadFloatSlowly(out[done])) {
                ++done;
            } else {
                return false;
            }
        }
        return true;
    }

    // The next `count` values where they stand in the file, when they are 32-bit floats of
    // the open list (or the next); nothing is taken otherwise.
    bool ViewFloats(std::size_t count, const std::uint8_t*& out)
    {
        if (m_left == 0 && !OpenList()) {
            return false;
        }
        if (m_list != List::Floats || m_floatSize != 4 || m_left < count) {
            return false;
        }
        out = m_at;
        SkipValues(count);
        return true;
    }
    // The integers left in the open list (or the next), where they stand; none when the
    // next values are no integers.
    const std::uint8_t* IntsLeft(std::size_t& count)
    {
        if ((m_left == 0 && !OpenList()) || m_list != List::Ints) {
            return nullptr;
        }
        count = m_left;
        return m_at;
    }
    // Passes over values of the open list, at most those it has left.
    void SkipValues(std::size_t count)
    {
        m_at += count * (m_list == List::Floats ? m_floatSize : 4);
        m_left -= std::uint32_t(count);
    }

    std::size_t MaxValues() const { return m_left + Remaining() / 4; }
    bool SkipBody();

private:
    enum class List : std::uint8_t {
        None,
        Ints,
        Floats
    };

    std::size_t Remaining() const { return std::size_t(m_end - m_at); }
    std::uint16_t Code() const;
    bool TakeCount(std::size_t itemSize, std::uint32_t& count);
    bool OpenList();
    bool ReadUintSlowly(std::uint32_t& out);
    bool ReadFloatSlowly(float& out);
    bool SkipToken(int& depth);

    const std::uint8_t* m_at;
    const std::uint8_t* m_end;
    std::size_t m_floatSize;
    List m_list = List::None;
    std::uint32_t m_left = 0;  // values left in the open list
};

}  // namespace gfx::xfile
