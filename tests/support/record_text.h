// Records of each format built with their true checksums, so that one
// changed digit is all that makes a case.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace record_text {

// Pads with zeros but never cuts: hex(0x1F, 4) gives 001F, hex(0x123, 2) gives 123. Callers keep
// values within their field.
inline std::string hex(std::uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

inline std::string data_digits(const std::string& bytes) {
  std::string digits;
  for (const char c : bytes) digits += hex(static_cast<unsigned char>(c), 2);
  return digits;
}

// Without the cast, bytes from 80 up would count as negative where char is signed.
inline std::uint32_t byte_sum(const std::string& bytes) {
  std::uint32_t sum = 0;
  for (const char c : bytes) sum += static_cast<unsigned char>(c);
  return sum;
}

// Setting bit 0x20 lowers a letter, so A and a both count 10; the digits 1A sum to 11.
inline std::uint32_t digit_sum(const std::string& digits) {
  std::uint32_t sum = 0;
  for (const char c : digits) sum += static_cast<std::uint32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  return sum;
}

// One byte 12 at 0100 sums to 01+01+00+00+12 = 14, so the checksum is EC. The outer remainder
// turns 100 into 00 when the sum is a multiple of 256.
inline std::string intel(std::uint32_t address, const std::string& bytes, std::uint32_t type = 0) {
  const auto count = static_cast<std::uint32_t>(bytes.size());
  const std::uint32_t sum = count + (address >> 8) + (address & 0xFF) + type + byte_sum(bytes);
  return ":" + hex(count, 2) + hex(address, 4) + hex(type, 2) + data_digits(bytes) +
         hex((0x100 - sum % 0x100) % 0x100, 2) + "\r\n";
}

// The value travels as two data bytes, high byte first: type 4 with value 1 gives :020000040001F9.
inline std::string extended(std::uint32_t type, std::uint32_t value) {
  return intel(0, std::string{static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)}, type);
}

// The count covers address, data and checksum. One byte 12 at 0100 has count 04 and sum
// 04+01+00+12 = 17, so the checksum is FF - 17 = E8.
inline std::string s_record(char type, std::uint32_t address, const std::string& bytes, int address_digits = 4) {
  const auto count = static_cast<std::uint32_t>(bytes.size()) + static_cast<std::uint32_t>(address_digits / 2) + 1;
  std::uint32_t sum = count + byte_sum(bytes);
  for (int shift = 0; shift < address_digits * 4; shift += 8) sum += (address >> shift) & 0xFF;
  return std::string("S") + type + hex(count, 2) + hex(address, address_digits) + data_digits(bytes) +
         hex(0xFF - sum % 0x100, 2) + "\r\n";
}

// Sums digit values, not bytes: one byte 12 at 0100 gives header 010001 with sum 02 and data sum
// 03, so /010001021203. Without data there is no second checksum.
inline std::string tektronix(std::uint32_t address, const std::string& bytes) {
  const std::string header = hex(address, 4) + hex(static_cast<std::uint32_t>(bytes.size()), 2);
  const std::string data = data_digits(bytes);
  return "/" + header + hex(digit_sum(header) % 0x100, 2) + data +
         (bytes.empty() ? "" : hex(digit_sum(data) % 0x100, 2)) + "\r\n";
}

// A tagged line: its tags, then the 7 tag with the line's checksum and F.
inline std::string tagged(const std::string& tags) {
  // Sums character codes, the 7 included: tags "9" give 39+37 = 70 in hex, so the line is 97FF90F.
  std::uint32_t sum = 0;
  for (const char c : tags + "7") sum += static_cast<unsigned char>(c);
  return tags + "7" + hex((0x10000 - sum % 0x10000) % 0x10000, 4) + "F\r\n";
}

}  // namespace record_text
