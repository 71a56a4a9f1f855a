#include "foundation/regex_layer.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

thread_local int RegexLastError = 0;

namespace regex_detail {
namespace {

using Kind = ScanTarget::Kind;

// The result buffer: grown by doubling from 64 bytes, never shrunk, freed
// when its thread ends (at program exit for the main thread).
class ResultBuffer {
 public:
  ResultBuffer() = default;
  ResultBuffer(const ResultBuffer&) = delete;
  ResultBuffer& operator=(const ResultBuffer&) = delete;
  ~ResultBuffer() { std::free(data_); }

  // Makes room for `needed` bytes; false (buffer unchanged) when memory
  // cannot be had.
  bool Reserve(size_t needed) {
    if (data_ && needed <= capacity_) return true;
    size_t capacity = capacity_;
    while (capacity < needed) {
      if (capacity > SIZE_MAX / 2) return false;
      capacity *= 2;
    }
    void* grown = std::realloc(data_, capacity);
    if (!grown) return false;
    data_ = static_cast<char*>(grown);
    capacity_ = capacity;
    return true;
  }

  char* data() { return data_; }
  bool Contains(const char* p) const {
    return data_ && p >= data_ && p < data_ + capacity_;
  }

 private:
  char* data_ = nullptr;
  size_t capacity_ = 64;
};

struct LayerState {
  ResultBuffer buffer;
  regmatch_t match[kRegexMaxRecords];
  // Continuation of 'g' scans: the pattern pointer and the offset after
  // its last match.
  const char* continue_pattern = nullptr;
  size_t continue_offset = 0;
  // A text that lies in the result buffer is copied here before the buffer
  // is rewritten (chained calls pass earlier results back in).
  std::string text_copy;
  // A substitution is built here first: its values may point into the
  // result buffer.
  std::string build;
};

LayerState& State() {
  thread_local LayerState state;
  return state;
}

int Fail(int code) {
  RegexLastError = code;
  return 0;
}

struct SplitFormat {
  bool icase = false;
  bool newline = false;
  bool continue_scan = false;
  const char* letters = nullptr;  // null or empty: only test for a match
};

SplitFormat Split(const char* format) {
  SplitFormat f;
  if (!format) return f;
  const char* colon = std::strchr(format, ':');
  if (!colon) {
    f.letters = format;
    return f;
  }
  for (const char* p = format; p < colon; ++p) {
    if (*p == 'i') f.icase = true;
    if (*p == 's') f.newline = true;
    if (*p == 'g') f.continue_scan = true;
  }
  f.letters = colon + 1;
  return f;
}

bool HasLetters(const char* letters) { return letters && *letters; }

// glibc reports an unmatched ')' with code 16, which this layer keeps for
// "invalid argument"; it is a parenthesis error like code 8.
int CompileCode(int rc) { return rc == REG_ERPAREN ? REG_EPAREN : rc; }

bool ScanKindFits(char letter, Kind kind) {
  switch (letter) {
    case 'b':
    case 'd':
    case 'u':
    case 'o':
    case 'x':
      return kind == Kind::Int || kind == Kind::UInt;
    case 'c':
      return kind == Kind::Char;
    case 's':
      return kind == Kind::Text || kind == Kind::ConstText;
    default:
      return true;  // a letter outside the table takes any pointer
  }
}

// Every letter must have an out-argument of a fitting kind, and there are at
// most 32 letters; checked before anything is stored.
bool ScanTargetsFit(const char* letters, const ScanTarget* targets, size_t count) {
  if (!letters) return true;
  size_t n = std::strlen(letters);
  if (n > static_cast<size_t>(kRegexMaxRecords)) return false;
  size_t next = 0;
  for (size_t i = 0; i < n; ++i) {
    if (letters[i] == '_') continue;
    if (next >= count) return false;
    if (!ScanKindFits(letters[i], targets[next].kind)) return false;
    ++next;
  }
  return true;
}

size_t RecordLength(const regmatch_t& m) {
  return (m.rm_so < 0 || m.rm_eo < m.rm_so) ? 0 : static_cast<size_t>(m.rm_eo - m.rm_so);
}

void StoreNumber(const ScanTarget& t, unsigned long long value) {
  if (!t.ptr) return;
  if (t.kind == Kind::Int)
    *static_cast<int*>(t.ptr) = static_cast<int>(static_cast<unsigned int>(value));
  else
    *static_cast<unsigned int*>(t.ptr) = static_cast<unsigned int>(value);
}

// Reads the copied text as scanf's %d (signed) or %u/%o/%x (unsigned) would;
// a text that does not convert leaves the target unchanged.
void StoreConverted(const ScanTarget& t, const char* text, size_t length, char letter) {
  if (length == 0) {
    StoreNumber(t, 0);
    return;
  }
  char* end = nullptr;
  if (letter == 'd') {
    long v = std::strtol(text, &end, 10);
    if (end != text) StoreNumber(t, static_cast<unsigned long long>(static_cast<long long>(v)));
    return;
  }
  int base = letter == 'o' ? 8 : letter == 'x' ? 16 : 10;
  unsigned long v = std::strtoul(text, &end, base);
  if (end != text) StoreNumber(t, v);
}

// Copies each named record into the result buffer and stores it as its
// letter says. The buffer is sized for every copy of the call first, so the
// 's' texts handed out stay where they are.
int StoreCaptures(const char* base, const char* letters, const ScanTarget* targets) {
  if (!HasLetters(letters)) {
    RegexLastError = 0;
    return 1;
  }
  LayerState& st = State();
  size_t n = std::strlen(letters);
  size_t total = 0;
  for (size_t i = 0; i < n; ++i) total += RecordLength(st.match[i]) + 1;
  if (!st.buffer.Reserve(total)) return Fail(kRegexOutOfMemory);

  char* out = st.buffer.data();
  size_t pos = 0;
  size_t next = 0;
  for (size_t i = 0; i < n; ++i) {
    const regmatch_t& m = st.match[i];
    size_t length = RecordLength(m);
    char* copy = out + pos;
    if (length) std::memcpy(copy, base + m.rm_so, length);
    copy[length] = '\0';
    char letter = letters[i];
    if (letter == '_') continue;
    const ScanTarget& t = targets[next++];
    switch (letter) {
      case 'b':
        StoreNumber(t, length != 0 ? 1 : 0);
        break;
      case 'c':
        if (t.ptr) *static_cast<char*>(t.ptr) = copy[0];
        break;
      case 'd':
      case 'u':
      case 'o':
      case 'x':
        StoreConverted(t, copy, length, letter);
        break;
      case 's':
        if (t.ptr) {
          if (t.kind == Kind::Text)
            *static_cast<char**>(t.ptr) = copy;
          else
            *static_cast<const char**>(t.ptr) = copy;
        }
        pos += length + 1;
        break;
      default:
        break;
    }
  }
  RegexLastError = 0;
  return 1;
}

// A text inside the result buffer is moved out of the way first.
const char* Detach(const char* text) {
  LayerState& st = State();
  if (!st.buffer.Contains(text)) return text;
  st.text_copy.assign(text);
  return st.text_copy.c_str();
}

void ClearMatchTable() {
  for (regmatch_t& m : State().match) m.rm_so = m.rm_eo = -1;
}

void ClearContinuation() {
  LayerState& st = State();
  st.continue_pattern = nullptr;
  st.continue_offset = 0;
}

// The whole of `text` in the result buffer.
const char* CopyToBuffer(const char* text, size_t length) {
  LayerState& st = State();
  if (length == SIZE_MAX || !st.buffer.Reserve(length + 1)) return nullptr;
  char* out = st.buffer.data();
  if (length) std::memmove(out, text, length);
  out[length] = '\0';
  return out;
}

bool SubstKindFits(char letter, SubstValue::Kind kind) {
  switch (letter) {
    case 'b':
    case 'd':
    case 'c':
    case 'u':
    case 'o':
    case 'x':
      return kind == SubstValue::Kind::Integer;
    case 's':
      return kind == SubstValue::Kind::Text;
    default:
      return true;
  }
}

bool SubstValuesFit(const char* letters, const SubstValue* values, size_t count) {
  if (!letters) return true;
  size_t n = std::strlen(letters);
  if (n > static_cast<size_t>(kRegexMaxRecords)) return false;
  size_t next = 0;
  for (size_t i = 0; i < n; ++i) {
    if (letters[i] == '_') continue;
    if (next >= count) return false;
    if (!SubstKindFits(letters[i], values[next].kind)) return false;
    ++next;
  }
  return true;
}

void AppendInserted(std::string& out, char letter, const SubstValue& v) {
  char number[32];
  int n = 0;
  switch (letter) {
    case 'b':
    case 'd':
      n = std::snprintf(number, sizeof number, "%d",
                        static_cast<int>(static_cast<unsigned int>(v.integer)));
      break;
    case 'c':
      out.push_back(static_cast<char>(static_cast<unsigned char>(v.integer)));
      return;
    case 'u':
      n = std::snprintf(number, sizeof number, "%u", static_cast<unsigned int>(v.integer));
      break;
    case 'o':
      n = std::snprintf(number, sizeof number, "%o", static_cast<unsigned int>(v.integer));
      break;
    case 'x':
      n = std::snprintf(number, sizeof number, "%x", static_cast<unsigned int>(v.integer));
      break;
    case 's':
      if (v.text)
        out.append(v.text, v.length);
      else
        out.append("(null)");
      return;
    default:
      return;  // '_' and letters outside the table insert nothing
  }
  if (n > 0) out.append(number, static_cast<size_t>(n));
}

}  // namespace

int ScanWith(const char* text, const char* pattern, const char* format,
             const ScanTarget* targets, size_t count) {
  if (!pattern || !text) return Fail(kRegexInvalidArgument);
  SplitFormat f = Split(format);
  if (!ScanTargetsFit(f.letters, targets, count)) return Fail(kRegexInvalidArgument);
  text = Detach(text);

  int cflags = REG_EXTENDED;
  if (f.icase) cflags |= REG_ICASE;
  if (f.newline) cflags |= REG_NEWLINE;
  // A 'g' scan needs the end of the match even when nothing is stored.
  if (!HasLetters(f.letters) && !f.continue_scan) cflags |= REG_NOSUB;
  regex_t re;
  int rc = regcomp(&re, pattern, cflags);
  if (rc != 0) return Fail(CompileCode(rc));

  LayerState& st = State();
  const size_t length = std::strlen(text);
  const bool continuing = f.continue_scan && st.continue_pattern == pattern;
  size_t offset = continuing ? st.continue_offset : 0;
  ClearMatchTable();
  if (offset > length) {
    // The walk has passed the end of this text.
    rc = REG_NOMATCH;
  } else {
    rc = regexec(&re, text + offset, kRegexMaxRecords, st.match, 0);
  }
  if (rc != 0) {
    regfree(&re);
    ClearContinuation();
    return Fail(rc);
  }
  if (f.continue_scan) {
    size_t next = offset + static_cast<size_t>(st.match[0].rm_eo);
    // An empty match would be found again at the same place for ever:
    // the next scan starts one byte further on.
    if (st.match[0].rm_eo == st.match[0].rm_so) ++next;
    st.continue_pattern = pattern;
    st.continue_offset = next;
  }
  int ok = StoreCaptures(text + offset, f.letters, targets);
  regfree(&re);
  return ok;
}

int ScanCompiledWith(const char* text, const regex_t* record, int eflags, const char* letters,
                     const ScanTarget* targets, size_t count) {
  if (!record) {
    if (RegexLastError == 0) RegexLastError = kRegexInvalidArgument;
    return 0;
  }
  if (!text || (eflags & ~(REG_NOTBOL | REG_NOTEOL)) != 0) return Fail(kRegexInvalidArgument);
  if (!ScanTargetsFit(letters, targets, count)) return Fail(kRegexInvalidArgument);
  text = Detach(text);
  ClearMatchTable();  // a record compiled with REG_NOSUB leaves the table alone
  int rc = regexec(record, text, kRegexMaxRecords, State().match, eflags);
  if (rc != 0) return Fail(rc);
  return StoreCaptures(text, letters, targets);
}

const char* SubstituteWith(const char* text, const char* pattern, const char* format,
                           const SubstValue* values, size_t count) {
  if (!pattern || !text) {
    Fail(kRegexInvalidArgument);
    return nullptr;
  }
  SplitFormat f = Split(format);
  if (!SubstValuesFit(f.letters, values, count)) {
    Fail(kRegexInvalidArgument);
    return nullptr;
  }
  int cflags = REG_EXTENDED;
  if (f.icase) cflags |= REG_ICASE;
  if (f.newline) cflags |= REG_NEWLINE;
  if (!HasLetters(f.letters)) cflags |= REG_NOSUB;
  regex_t re;
  int rc = regcomp(&re, pattern, cflags);
  if (rc != 0) {
    Fail(CompileCode(rc));
    return nullptr;
  }

  LayerState& st = State();
  ClearMatchTable();
  rc = regexec(&re, text, kRegexMaxRecords, st.match, 0);
  if (rc == REG_NOMATCH) {
    regfree(&re);
    const char* copy = CopyToBuffer(text, std::strlen(text));
    RegexLastError = copy ? REG_NOMATCH : kRegexOutOfMemory;
    return copy;
  }
  if (rc != 0) {
    regfree(&re);
    Fail(rc);
    return nullptr;
  }

  std::string& out = st.build;
  out.clear();
  size_t source = 0;
  size_t next = 0;
  size_t n = HasLetters(f.letters) ? std::strlen(f.letters) : 0;
  for (size_t i = 0; i < n; ++i) {
    char letter = f.letters[i];
    // A value belongs to its letter even when the record took no part in
    // the match, so later letters keep their own values.
    const SubstValue* value = letter == '_' ? nullptr : &values[next++];
    const regmatch_t& m = st.match[i];
    if (m.rm_so < 0) continue;
    if (static_cast<size_t>(m.rm_so) < source) {
      // Records out of text order or overlapping: a caller error.
      regfree(&re);
      Fail(kRegexInvalidArgument);
      return nullptr;
    }
    out.append(text + source, static_cast<size_t>(m.rm_so) - source);
    if (value) AppendInserted(out, letter, *value);
    source = static_cast<size_t>(m.rm_eo);
  }
  out.append(text + source);
  regfree(&re);
  const char* result = CopyToBuffer(out.data(), out.size());
  RegexLastError = result ? 0 : kRegexOutOfMemory;
  return result;
}

}  // namespace regex_detail

regex_t* RegexCompile(regex_t* record, const char* pattern, int flags) {
  if (!record || !pattern) {
    RegexLastError = kRegexInvalidArgument;
    return nullptr;
  }
  int rc = regcomp(record, pattern, flags);
  if (rc != 0) {
    RegexLastError = regex_detail::CompileCode(rc);
    return nullptr;
  }
  RegexLastError = 0;
  return record;
}

const char* RegexErrorText(const regex_t* record) {
  const int code = RegexLastError;
  std::string text;
  if (code == kRegexInvalidArgument) {
    text = "invalid argument to regex routine";
  } else if (code < 0 || code > REG_ESIZE) {
    // glibc's regerror aborts on codes it does not know.
    text = "unknown regex error " + std::to_string(code);
  } else {
    size_t needed = regerror(code, record, nullptr, 0);
    text.resize(needed);
    regerror(code, record, text.data(), needed);
    text.resize(std::strlen(text.c_str()));
  }
  const char* out = regex_detail::CopyToBuffer(text.data(), text.size());
  return out ? out : "out of memory";
}
