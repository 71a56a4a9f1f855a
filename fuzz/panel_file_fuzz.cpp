// Arbitrary bytes as the panel's "object.01", "object.02" and "object.msg":
// the readers take any input without a fault, a full table writes out the
// bytes it read, a message list reads back from its own image, and the
// text forms read back what they wrote.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "site/panel_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TUVL01List fire(16);
  if (fire.LoadFromBytes(bytes) && fire.Image() != bytes.substr(0, 128)) std::abort();
  TUVL02List guard(16);
  guard.LoadFromBytes(bytes);
  for (int i = 0; i < guard.count(); ++i) (void)site::DecodeUvlGuard(guard.at(i));

  TUVLMessList messages(8);
  messages.LoadFromBytes(bytes);
  if (messages.count() > messages.capacity()) std::abort();
  TUVLMessList again(8);
  again.LoadFromBytes(messages.Image());
  if (again.count() != messages.capacity()) std::abort();
  std::string text;
  for (int i = 0; i < messages.count(); ++i) messages.GetText(i, 0, 40, &text);

  // The text forms: whatever they read writes out and reads back alike.
  site::ParseUvlFireText(bytes, &fire);
  TUVL01List fire_again(16);
  site::ParseUvlFireText(site::FormatUvlFireText(fire), &fire_again);
  if (fire_again.Image() != fire.Image()) std::abort();
  site::ParseUvlGuardText(bytes, &guard);
  site::ParseUvlMessText(bytes, &messages);
  TUVLMessList messages_again(8);
  site::ParseUvlMessText(site::FormatUvlMessText(messages), &messages_again);
  if (messages_again.Image() != messages.Image()) std::abort();
  return 0;
}
