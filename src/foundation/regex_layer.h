#pragma once
// A scanf/printf-like layer over POSIX extended regular expressions
// (glibc regcomp/regexec).
//
// The format of RegexScan and RegexSubstitute is "flags:letters" or just
// "letters". Flags: 'i' case-insensitive, 's' newline-sensitive, 'g'
// (RegexScan only) continue after the previous match of the same pattern
// pointer. Letters name the match records in order: the first letter the
// whole match, the second group 1, and so on (at most 32 letters).
//
// RegexScan letters and their out-arguments:
//   '_' none (record skipped)        'b' int*  1 when the text is not empty
//   'c' char* first character (0)    'd' int*  read as "%d"
//   'u' unsigned* "%u"  'o' unsigned* "%o"  'x' unsigned* "%x"
//   's' const char** (or char**) copy in the result buffer
//   any other letter takes one pointer of any type and stores nothing.
// An empty or unmatched group stores 0 (an empty text for 's'); a text that
// does not convert leaves the target unchanged. int and unsigned targets
// are interchangeable for the number letters.
//
// RegexSubstitute letters and their values: 'b','d' "%d", 'c' "%c",
// 'u' "%u", 'o' "%o", 'x' "%x" (any integer type), 's' a text
// (const char*, std::string, std::string_view), '_' no value, any other
// letter takes one value and inserts nothing. Only the first match of the
// pattern is used; each named record's text is replaced by the inserted
// text.
//
// Texts handed out ('s' copies, substitution results, error texts) live in
// the calling thread's result buffer and stay valid until that thread's
// next call into the layer. All state (buffer, match table, continuation,
// RegexLastError) is per thread, so the registry's worker threads can use
// the layer at the same time.
//
// Failures are codes in RegexLastError, never exceptions: 0 success,
// 1 no match, 2..11 and 13..15 pattern errors, 12 out of memory,
// 16 invalid argument (no pattern or text, no compiled record, more than 32
// letters, fewer arguments than letters, an argument of the wrong kind for
// its letter, substitution records out of text order).

#include <regex.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

// 0 after success, otherwise the code of the calling thread's last failure.
extern thread_local int RegexLastError;

inline constexpr int kRegexNoMatch = REG_NOMATCH;
inline constexpr int kRegexOutOfMemory = REG_ESPACE;
inline constexpr int kRegexInvalidArgument = 16;
// Records in the match table: the whole match and 31 groups.
inline constexpr int kRegexMaxRecords = 32;

namespace regex_detail {

// One out-argument of a scan.
struct ScanTarget {
  enum class Kind : unsigned char { Int, UInt, Char, Text, ConstText, Other };
  Kind kind = Kind::Other;
  void* ptr = nullptr;
};

template <typename T>
ScanTarget MakeScanTarget(T* p) {
  using K = ScanTarget::Kind;
  static_assert(!std::is_const_v<T>, "an out-argument of RegexScan must be writable");
  void* raw = const_cast<void*>(static_cast<const volatile void*>(p));
  if constexpr (std::is_same_v<T, int>) {
    return {K::Int, raw};
  } else if constexpr (std::is_same_v<T, unsigned int>) {
    return {K::UInt, raw};
  } else if constexpr (std::is_same_v<T, char> || std::is_same_v<T, signed char> ||
                       std::is_same_v<T, unsigned char>) {
    return {K::Char, raw};
  } else if constexpr (std::is_same_v<T, char*>) {
    return {K::Text, raw};
  } else if constexpr (std::is_same_v<T, const char*>) {
    return {K::ConstText, raw};
  } else {
    return {K::Other, raw};
  }
}
inline ScanTarget MakeScanTarget(std::nullptr_t) { return {}; }

// One value of a substitution.
struct SubstValue {
  enum class Kind : unsigned char { Integer, Text };
  Kind kind = Kind::Integer;
  long long integer = 0;
  const char* text = nullptr;  // null: "(null)", as printf writes it
  size_t length = 0;
};

template <typename T>
SubstValue MakeSubstValue(const T& v) {
  using K = SubstValue::Kind;
  using D = std::decay_t<T>;
  if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>) {
    const char* s = v;
    return {K::Text, 0, s, s ? std::char_traits<char>::length(s) : 0};
  } else if constexpr (std::is_same_v<D, std::string>) {
    return {K::Text, 0, v.c_str(), v.size()};
  } else if constexpr (std::is_same_v<D, std::string_view>) {
    return {K::Text, 0, v.data() ? v.data() : "", v.size()};
  } else if constexpr (std::is_integral_v<D>) {
    return {K::Integer, static_cast<long long>(v), nullptr, 0};
  } else if constexpr (std::is_enum_v<D>) {
    return {K::Integer, static_cast<long long>(v), nullptr, 0};
  } else {
    static_assert(std::is_integral_v<D>,
                  "RegexSubstitute takes integers and texts (no floating point)");
    return {};
  }
}

int ScanWith(const char* text, const char* pattern, const char* format,
             const ScanTarget* targets, size_t count);
int ScanCompiledWith(const char* text, const regex_t* record, int eflags, const char* letters,
                     const ScanTarget* targets, size_t count);
const char* SubstituteWith(const char* text, const char* pattern, const char* format,
                           const SubstValue* values, size_t count);

}  // namespace regex_detail

// Matches `text` against `pattern` and stores the records named by the
// letters of `format` into the out-arguments. 1 when the text matched and
// every letter was served, else 0 (RegexLastError tells why).
template <typename... Out>
int RegexScan(const char* text, const char* pattern, const char* format, Out... out) {
  const regex_detail::ScanTarget targets[] = {regex_detail::MakeScanTarget(out)...,
                                              regex_detail::ScanTarget{}};
  return regex_detail::ScanWith(text, pattern, format, targets, sizeof...(Out));
}

// Replaces the records of the first match named by the letters of `format`
// with the values. The new text (in the result buffer), the unchanged text
// when the pattern does not match (RegexLastError 1), null on failure.
template <typename... Values>
const char* RegexSubstitute(const char* text, const char* pattern, const char* format,
                            const Values&... values) {
  const regex_detail::SubstValue items[] = {regex_detail::MakeSubstValue(values)...,
                                            regex_detail::SubstValue{}};
  return regex_detail::SubstituteWith(text, pattern, format, items, sizeof...(Values));
}

// Compiles `pattern` into the caller's record with the POSIX flags as given.
// The record, or null with RegexLastError set. The caller frees the record
// with regfree.
regex_t* RegexCompile(regex_t* record, const char* pattern, int flags);

// Matches with a record made by RegexCompile (execution flags REG_NOTBOL and
// REG_NOTEOL allowed) and stores captures by `letters` (no flag part) as
// RegexScan does. A null record keeps an earlier error code, else sets 16.
template <typename... Out>
int RegexScanCompiled(const char* text, const regex_t* record, int eflags, const char* letters,
                      Out... out) {
  const regex_detail::ScanTarget targets[] = {regex_detail::MakeScanTarget(out)...,
                                              regex_detail::ScanTarget{}};
  return regex_detail::ScanCompiledWith(text, record, eflags, letters, targets, sizeof...(Out));
}

// The regular-expression library's text for RegexLastError, in the result
// buffer ("out of memory" when the buffer cannot be had).
const char* RegexErrorText(const regex_t* record = nullptr);
