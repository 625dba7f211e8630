// The two token streams of a .X body: text and binary. Both offer the same small interface
// the object grammar (x_parser.cpp) reads through, one value at a time, without copying
// or allocating: names and strings are views into the file's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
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
    bool ReadUint(std::uint32_t& out);
    bool ReadFloat(float& out);
    // At most this many numbers can still follow: every one takes a digit and a separator.
    std::size_t MaxValues() const { return std::size_t(m_end - m_at) / 2 + 1; }
    // Right after an object's "{": passes over everything up to its matching "}".
    bool SkipBody();

private:
    void SkipSeparators();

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
    bool ReadUint(std::uint32_t& out);
    // Integers are taken as floats too; a float where an integer stands is refused.
    bool ReadFloat(float& out);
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
    bool SkipToken(int& depth);

    const std::uint8_t* m_at;
    const std::uint8_t* m_end;
    std::size_t m_floatSize;
    List m_list = List::None;
    std::uint32_t m_left = 0;  // values left in the open list
};

}  // namespace gfx::xfile
