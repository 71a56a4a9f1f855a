#pragma once
// TFile: a thin file handle with explicit access, sharing, creation and
// attribute values, exact-count reads and writes, 32-bit positions and three
// text helpers (write a CR LF line, read a line, write a hex dump line).
// TAppendFile: a TFile opened for writing at the end of a file.
//
// Callers pass the Win32 values they always passed (GENERIC_READ,
// FILE_SHARE_READ, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, FILE_BEGIN ...); they
// are mapped onto open(2)/flock(2)/lseek(2) here. Error codes are kept in the
// Win32 numbering (platform/win_errors.h).
//
// Sharing is rebuilt with flock(2) on the open file description, so two
// TFile objects conflict in the same process as in two processes:
//   - share mode with both FILE_SHARE_READ and FILE_SHARE_WRITE: no lock;
//   - read-only access with FILE_SHARE_READ: a shared lock (readers may
//     meet, a writer that denies sharing is kept out);
//   - anything else (a writer that does not share writing, or a share mode
//     without FILE_SHARE_READ): an exclusive lock.
// A lock that cannot be taken fails the open with ERROR_SHARING_VIOLATION
// and leaves the file untouched (CREATE_ALWAYS truncates only after the lock).

#include <cstdint>
#include <string>

// Desired access.
inline constexpr uint32_t GENERIC_READ = 0x80000000u;
inline constexpr uint32_t GENERIC_WRITE = 0x40000000u;
inline constexpr uint32_t GENERIC_ALL = 0x10000000u;  // read and write

// Share mode.
inline constexpr uint32_t FILE_SHARE_READ = 0x1u;
inline constexpr uint32_t FILE_SHARE_WRITE = 0x2u;
inline constexpr uint32_t FILE_SHARE_DELETE = 0x4u;

// Creation disposition.
inline constexpr uint32_t CREATE_NEW = 1;
inline constexpr uint32_t CREATE_ALWAYS = 2;
inline constexpr uint32_t OPEN_EXISTING = 3;
inline constexpr uint32_t OPEN_ALWAYS = 4;
inline constexpr uint32_t TRUNCATE_EXISTING = 5;

// Attributes and flags. FILE_ATTRIBUTE_READONLY gives a new file mode 0444;
// FILE_FLAG_WRITE_THROUGH maps to O_DSYNC; the others have no effect here.
inline constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x1u;
inline constexpr uint32_t FILE_ATTRIBUTE_HIDDEN = 0x2u;
inline constexpr uint32_t FILE_ATTRIBUTE_SYSTEM = 0x4u;
inline constexpr uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x20u;
inline constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80u;
inline constexpr uint32_t FILE_ATTRIBUTE_TEMPORARY = 0x100u;
inline constexpr uint32_t FILE_FLAG_WRITE_THROUGH = 0x80000000u;
inline constexpr uint32_t FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000u;
inline constexpr uint32_t FILE_FLAG_RANDOM_ACCESS = 0x10000000u;

// Move methods of Seek.
inline constexpr uint32_t FILE_BEGIN = 0;
inline constexpr uint32_t FILE_CURRENT = 1;
inline constexpr uint32_t FILE_END = 2;

class TFile {
 public:
  // A closed file object.
  explicit TFile(bool throw_on_error = false);
  // Constructs and opens; with the throw flag a failed open raises int 0.
  TFile(const char* file_name, uint32_t desired_access, uint32_t share_mode,
        uint32_t creation_disposition, uint32_t attributes, bool throw_on_error = false);
  TFile(const std::string& file_name, uint32_t desired_access, uint32_t share_mode,
        uint32_t creation_disposition, uint32_t attributes, bool throw_on_error = false);
  ~TFile();
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;

  // False at once when a file is already open (that file stays open).
  bool Open(const char* file_name, uint32_t desired_access, uint32_t share_mode,
            uint32_t creation_disposition, uint32_t attributes);
  bool Open(const std::string& file_name, uint32_t desired_access, uint32_t share_mode,
            uint32_t creation_disposition, uint32_t attributes);
  bool Close();
  bool IsOpen() const { return handle_ >= 0; }

  // True only when all `count` bytes were moved; `count` (the field) tells
  // how many were.
  bool Write(const void* data, uint32_t count);
  bool Read(void* buffer, uint32_t count);

  bool Seek(int32_t distance, uint32_t move_method);
  bool SetPosition(uint32_t position) { return Seek(static_cast<int32_t>(position), FILE_BEGIN); }
  uint32_t GetPosition();
  uint32_t GetSize();
  bool Truncate();

  // The text followed by CR LF.
  bool WriteLine(const char* text);
  bool WriteLine(const std::string& text) { return WriteLine(text.c_str()); }
  // One line into `buffer` (zero-terminated, line-break bytes included); the
  // position moves just after the bytes returned. False at the end of file.
  bool ReadLine(char* buffer, uint32_t buffer_size);
  // prefix, two blanks, "%02X" per byte, two blanks, the bytes as characters
  // ('.' for bytes outside 0x20..0x7F), CR LF. At most 199 bytes.
  bool WriteHexLine(const char* prefix, const void* data, uint32_t count);
  // The text WriteHexLine writes, CR LF included; empty past 199 bytes.
  static std::string HexLineText(const char* prefix, const void* data, uint32_t count);

  // The descriptor (for fstat and the like); -1 when closed.
  int Handle() const { return handle_; }

  // State, readable by callers.
  bool error = false;           // the last operation failed
  const bool throw_on_error;    // fixed at construction
  uint32_t last_error = 0;      // Win32 code of the last failing system call
  uint32_t count = 0;           // bytes moved by the last Read or Write

 private:
  // Sets the flags after a system call and raises when asked; returns !failed.
  bool Finish(bool failed, uint32_t code);
  bool CheckedSeek(int64_t distance, int whence, uint32_t* new_position);

  int handle_ = -1;
  uint32_t access_ = 0;
};

// A TFile without the throw flag, opened with write access, no sharing,
// OPEN_ALWAYS and normal attributes, positioned at the end of the file.
// A failed open leaves a closed object whose error flag and last error tell
// why.
class TAppendFile : public TFile {
 public:
  explicit TAppendFile(const char* file_name);
  explicit TAppendFile(const std::string& file_name) : TAppendFile(file_name.c_str()) {}
};
