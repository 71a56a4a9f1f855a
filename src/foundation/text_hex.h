#pragma once
// Small stateless helpers shared by the file readers, the command-line parser
// and the device windows: blank stripping outside quotes, prefix matching of
// switches, words of a delimited text, hexadecimal text and bytes and the
// text of an IPv4 address. (Sums, CRCs and bits: checksums.h, bits.h.)
//
// Texts are UTF-8; where a rule speaks of "characters" a whole UTF-8
// sequence counts as one character.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Copies `text` onto itself up to its end, a CR, an LF or `stop` (not kept).
// A double quote toggles "inside quotes" and is kept; blanks and tabs outside
// quotes are dropped, and so is every character of `remove_set` (empty: none).
// Example: `key = "a b" ; c` with stop ';' becomes `key="a b"`.
void StripBlanksOutsideQuotes(std::string& text, char stop, std::string_view remove_set = {});

// Compares the two texts character by character after upper-casing both while
// both have characters left. Returns 0 at the first difference, otherwise the
// number of characters compared (0 when either text is empty), so a text and
// any of its prefixes match.
int MatchPrefixNoCase(std::string_view a, std::string_view b);

// Number of blanks and tabs at the start of the text.
int CountLeadingBlanks(std::string_view text);

// The n-th (1-based) word of the text, words being the runs between the
// delimiter characters (a run of delimiters is one separator; leading
// delimiters are skipped). Empty when there are fewer than n words.
std::string ExtractWord(std::string_view text, int n, std::string_view delimiters);

// Upper-case hexadecimal digit of the low 4 bits.
char NibbleToHexChar(unsigned value);
// 0..15 for 0-9, A-F, a-f; 0 for any other character.
uint8_t HexCharToNibble(char c);
// The byte of two digits; an invalid digit counts as 0.
uint8_t HexCharsToByte(char high, char low);
bool IsHexDigit(char c);
// A field's hexadecimal number typed whole: 1 to `max_digits` (at most 8)
// digits, upper or lower case, with blanks around them and "0x" in front
// allowed ("12AB", " 0x12ab ", "FFFFFFFF"). Nullopt for any other text (an
// empty one, more digits, a character that is no digit): never cut to its
// last digits, never a slip read as 0.
std::optional<uint32_t> ReadHexField(std::string_view text, size_t max_digits = 8);
// Its refusal: "Значение «TEXT» не принято: введите от 1 до N
// шестнадцатеричных цифр (0..9, A..F)"; a window names the field in front.
std::string HexFieldRefusal(std::string_view text, size_t max_digits = 8);
// The value of one hexadecimal digit: 0..9 for '0'..'9', 10..15 for
// 'A'..'F' and 'a'..'f'; any other character is returned as its own code
// (so 'G' gives 71: a non-digit in a numeric field reads as a large value,
// as the meters' texts have always been read).
uint8_t HexDigitValue(uint8_t c);

// Two upper-case hexadecimal digits a byte, no separator; "" for null bytes.
std::string BytesToHex(const uint8_t* bytes, size_t count);

// Parses `count` bytes from hexadecimal text into `buffer`. A blank where a
// byte would begin is skipped; each byte is two adjacent hexadecimal digits.
// Returns 1 as soon as `count` bytes are stored (the rest of the text is not
// looked at); 0 when the text is shorter than 2 x count, the buffer is null,
// count is 0, a digit is not hexadecimal or the text ends early. On failure
// the bytes stored so far stay in the buffer.
int HexToBytes(std::string_view text, uint8_t* buffer, size_t count);

// Hexadecimal text to bytes: digits in pairs, either case; any other
// character ends a byte, so a lone digit gives a byte of its own (the text
// 1,2F gives 01 2F), as does a lone digit at the end. None for a text
// without digits. A text of more than `max` bytes is refused whole
// (nullopt): it is never cut to its first `max` bytes.
std::optional<std::vector<uint8_t>> HexTextToBytes(const std::string& text, size_t max);

// A packet typed as hexadecimal bytes split by commas ("12,FF,5A"), read
// character by character: ',' stores the byte collected so far (0 when no
// digit came, so "1,,2" gives 01 00 02) and starts the next one; a digit of
// either case is shifted into the byte, older digits falling off ("333"
// gives 33); every other character (blanks, letters past F, UTF-8) is
// ignored; a byte after the last comma is kept only when a digit came. A
// text of more than `max` bytes is refused whole (nullopt), never cut.
std::optional<std::vector<uint8_t>> CommaHexTextToBytes(std::string_view text, size_t max);
// The packet the line-block and Ethernet-block test windows ask for with
// "HEX байты через запятую" is read so, with room for 254 bytes; a longer
// one is refused with the box text "Пакет: не более 254 байтов".
inline constexpr size_t kCommaHexPacketBytes = 254;
std::string CommaHexPacketRefusal();

// "%d.%d.%d.%d" of the address's bytes, the low byte first, so an address
// kept in network order prints in the usual order.
std::string IpAddressToText(uint32_t address);
