/*
 * Turns the argument object of one link.send call into the JSON payload the other windows get. The
 * kind decides which members are read; each is checked and written afresh, so members outside that
 * kind's set never reach the output. A failure returns at once and drops the half-written buffer,
 * which is why writing can start before all checks are done.
 */
#include "lib/channel/view_link.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <cstdlib>

#include "lib/channel/call_args.h"

namespace pellory {

namespace {

constexpr std::string_view kCall = "link.send";
// Positions may lie outside the image or the stage (a cursor beside a small picture), but not
// absurdly far; scales stay within what any view can show.
constexpr double kMaxPosition = 1e4;
constexpr double kMaxScale = 1e4;
constexpr int kMaxStep = 1000;

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// Key and value go out only after both checks, so a failure writes nothing. The bound is inclusive
// and holds for either sign: ax = -250 passes, ax = 10001 does not. With `positive` set, 0 is
// refused as well.
Result<void> copy_number(const rapidjson::Value& args, const char* name, bool positive,
                         double limit, Writer& out) {
  auto it = args.FindMember(name);
  if (it == args.MemberEnd() || !it->value.IsNumber()) {
    return Error{bad_argument_text(kCall, name, "a number")};
  }
  const double v = it->value.GetDouble();
  if (!std::isfinite(v) || std::fabs(v) > limit || (positive && v <= 0)) {
    return Error{bad_argument_text(kCall, name, positive ? "a number above zero" : "a number")};
  }
  out.Key(name);
  out.Double(v);
  return {};
}

}  // namespace

Result<std::string> view_link_payload(std::string_view args_json, std::string_view from) {
  rapidjson::Document args;
  // The view need not end in a NUL, so its length is passed. The iterative parser keeps deeply
  // nested text from using up the call stack.
  args.Parse<rapidjson::kParseIterativeFlag>(args_json.data(), args_json.size());
  if (args.HasParseError() || !args.IsObject()) {
    return Error{bad_argument_text(kCall, "arguments", "an object")};
  }
  auto kind_it = args.FindMember("kind");
  if (kind_it == args.MemberEnd() || !kind_it->value.IsString()) {
    return Error{bad_argument_text(kCall, "kind", "a string")};
  }
  const std::string_view kind(kind_it->value.GetString(), kind_it->value.GetStringLength());

  rapidjson::StringBuffer buffer;
  Writer out(buffer);
  out.StartObject();
  out.Key("from");
  out.String(from.data(), static_cast<rapidjson::SizeType>(from.size()));
  out.Key("kind");
  out.String(kind.data(), static_cast<rapidjson::SizeType>(kind.size()));

  if (kind == "zoom" || kind == "pan" || kind == "actual") {
    for (const char* name : {"ax", "ay", "px", "py"}) {
      if (auto ok = copy_number(args, name, false, kMaxPosition, out); !ok)
        return Error{ok.error()};
    }
    for (const char* name : {"rel", "scale"}) {
      if (auto ok = copy_number(args, name, true, kMaxScale, out); !ok) return Error{ok.error()};
    }
  } else if (kind == "step") {
    auto it = args.FindMember("by");
    // IsInt goes by how the number was written: 2 passes, 2.0 does not.
    if (it == args.MemberEnd() || !it->value.IsInt() || it->value.GetInt() == 0 ||
        std::abs(it->value.GetInt()) > kMaxStep) {
      return Error{bad_argument_text(kCall, "by", "a whole number, not zero")};
    }
    out.Key("by");
    out.Int(it->value.GetInt());
  } else if (kind == "link") {
    auto it = args.FindMember("on");
    if (it == args.MemberEnd() || !it->value.IsBool()) {
      return Error{bad_argument_text(kCall, "on", "true or false")};
    }
    out.Key("on");
    out.Bool(it->value.GetBool());
  } else if (kind != "fit") {
    // A fit passes all branches and adds no member.
    return Error{bad_argument_text(kCall, "kind", "zoom, pan, fit, actual, step or link")};
  }

  // Leaving it out is fine, but a null counts as present and fails. kMaxPosition is not applied: a
  // clock in milliseconds is far above 10000.
  if (auto it = args.FindMember("sent"); it != args.MemberEnd()) {
    if (!it->value.IsNumber() || !std::isfinite(it->value.GetDouble())) {
      return Error{bad_argument_text(kCall, "sent", "a number")};
    }
    out.Key("sent");
    out.Double(it->value.GetDouble());
  }
  out.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace pellory
