#pragma once

#include <cstdint>

/// The key codes that widgets compare key events with. The editor numbers its keys as Windows-style virtual
/// keys (65 the A key, 37 Left, 113 F2), and gives the keypad's Enter 4096 so that it stays apart from
/// Return (13). Constants only: any thread.
namespace UI::VirtualKey {

constexpr std::uint32_t Backspace = 8;
constexpr std::uint32_t Tab = 9;
constexpr std::uint32_t Return = 13;
constexpr std::uint32_t Shift = 16;
constexpr std::uint32_t Control = 17;
constexpr std::uint32_t Alt = 18;
constexpr std::uint32_t Escape = 27;
constexpr std::uint32_t Space = 32;
constexpr std::uint32_t PageUp = 33;
constexpr std::uint32_t PageDown = 34;
constexpr std::uint32_t End = 35;
constexpr std::uint32_t Home = 36;
constexpr std::uint32_t Left = 37;
constexpr std::uint32_t Up = 38;
constexpr std::uint32_t Right = 39;
constexpr std::uint32_t Down = 40;
constexpr std::uint32_t Delete = 46;
constexpr std::uint32_t Digit0 = 48;
constexpr std::uint32_t Digit1 = 49;
constexpr std::uint32_t Digit9 = 57;
constexpr std::uint32_t F2 = 113;
constexpr std::uint32_t F4 = 115;
constexpr std::uint32_t Equals = 187;
constexpr std::uint32_t Minus = 189;
constexpr std::uint32_t OpenBracket = 219;
constexpr std::uint32_t Backslash = 220;
constexpr std::uint32_t CloseBracket = 221;
constexpr std::uint32_t Enter = 4096;

/// A letter key's code is its capital letter.
constexpr std::uint32_t letter(char capital) { return static_cast<std::uint32_t>(capital); }

} // namespace UI::VirtualKey
