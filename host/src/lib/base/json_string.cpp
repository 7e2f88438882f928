/*
 * Quotes and escapes one text with RapidJSON's writer.
 */
#include "lib/base/json_string.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace pellory {

std::string json_string(std::string_view text) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  // The explicit length lets the text hold NUL bytes and lack a terminator.
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace pellory
