// Writes the binary .X token stream for tests: names, strings, integer and float lists,
// braces, and raw codes for streams no exporter writes.
#pragma once

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// The header says version 0303, 32-bit floats unless given otherwise.
class BinaryXWriter {
public:
    explicit BinaryXWriter(const std::string& header = "xof 0303bin 0032") { Raw(header); }
    void Name(const std::string& s) { Word(1), Dword(std::uint32_t(s.size())), Raw(s); }
    void String(const std::string& s) { Word(2), Dword(std::uint32_t(s.size())), Raw(s), Word(0x14); }
    void Ints(std::initializer_list<std::uint32_t> values) { Ints(std::vector<std::uint32_t>(values)); }
    void Ints(const std::vector<std::uint32_t>& values)
    {
        Word(6), Dword(std::uint32_t(values.size()));
        for (std::uint32_t v : values) {
            Dword(v);
        }
    }
    void Floats(std::initializer_list<float> values)
    {
        Word(7), Dword(std::uint32_t(values.size()));
        for (float v : values) {
            Dword(std::bit_cast<std::uint32_t>(v));
        }
    }
    // For a "0064" header: the float list in 64-bit floats.
    void Doubles(std::initializer_list<double> values)
    {
        Word(7), Dword(std::uint32_t(values.size()));
        for (double v : values) {
            const auto bits = std::bit_cast<std::uint64_t>(v);
            Dword(std::uint32_t(bits)), Dword(std::uint32_t(bits >> 32));
        }
    }
    void Int(std::uint32_t v) { Word(3), Dword(v); }
    void Open() { Word(10); }
    void Close() { Word(11); }
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }
    // Raw bytes and codes, for token streams no exporter writes.
    void Raw(const std::string& s) { m_bytes.insert(m_bytes.end(), s.begin(), s.end()); }
    void Word(std::uint16_t v) { m_bytes.push_back(std::uint8_t(v)), m_bytes.push_back(std::uint8_t(v >> 8)); }
    void Dword(std::uint32_t v) { Word(std::uint16_t(v)), Word(std::uint16_t(v >> 16)); }

private:
    std::vector<std::uint8_t> m_bytes;
};
