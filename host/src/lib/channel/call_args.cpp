/*
 * Checks a call's JSON arguments against its declaration and keeps the results for typed reading.
 * check_args parses the text, walks the declared arguments in order and stops at the first that
 * does not fit; those that fit go into Args, strings and flags in separate maps. The readers text
 * and flag rely on that check having run and throw when it did not cover the name.
 */
#include "lib/channel/call_args.h"

#include <rapidjson/document.h>

#include <stdexcept>
#include <utility>

namespace pellory {

namespace {

// get returns a reference, so the answer for an unknown name needs an object that outlives the
// call.
const std::optional<std::string> kAbsent;

std::string_view expected_text(ArgKind kind) {
  switch (kind) {
    case ArgKind::String:
      return "a string";
    case ArgKind::StringOrNull:
      return "a string or null";
    case ArgKind::Bool:
      return "true or false";
  }
  return "";
}

}  // namespace

const std::optional<std::string>& Args::get(std::string_view name) const {
  auto it = values_.find(name);
  return it == values_.end() ? kAbsent : it->second;
}

const std::string& Args::text(std::string_view name) const {
  const auto& value = get(name);
  // Also thrown for a declared argument that was null: a StringOrNull argument has to be read with
  // get.
  if (!value) throw std::logic_error("argument not checked as a string: " + std::string(name));
  return *value;
}

bool Args::flag(std::string_view name) const {
  auto it = flags_.find(name);
  if (it == flags_.end())
    throw std::logic_error("argument not checked as a flag: " + std::string(name));
  return it->second;
}

void Args::put(std::string name, std::optional<std::string> value) {
  values_.insert_or_assign(std::move(name), std::move(value));
}

void Args::put_flag(std::string name, bool value) {
  flags_.insert_or_assign(std::move(name), value);
}

Result<Args> check_args(std::string_view call, const std::vector<ArgSpec>& specs,
                        std::string_view args_json, MissingArg missing) {
  rapidjson::Document doc;
  if (args_json.empty()) {
    doc.SetObject();
  } else {
    // Iterative: the recursive parser overflows the host's stack on a few thousand nested
    // brackets, and the text comes from the page.
    doc.Parse<rapidjson::kParseIterativeFlag>(args_json.data(), args_json.size());
    if (doc.HasParseError() || !doc.IsObject()) {
      return Error{"invalid arguments of " + std::string(call) + ": expected an object"};
    }
  }
  Args out;
  out.set_source(args_json.empty() ? std::string("{}") : std::string(args_json));
  for (const ArgSpec& arg : specs) {
    // Members the call does not declare are ignored here; they stay readable through source.
    auto member = doc.FindMember(arg.name.c_str());
    const rapidjson::Value* value = member != doc.MemberEnd() ? &member->value : nullptr;
    if (arg.kind == ArgKind::Bool) {
      if (value != nullptr && value->IsBool()) {
        out.put_flag(arg.name, value->GetBool());
        continue;
      }
    } else if (value != nullptr && value->IsString()) {
      out.put(arg.name, std::string(value->GetString(), value->GetStringLength()));
      continue;
    }
    // Only null and missing count as no value: a number given for a StringOrNull argument still
    // ends in the error below.
    const bool null_or_missing = value == nullptr || value->IsNull();
    if (arg.kind == ArgKind::StringOrNull && null_or_missing) {
      out.put(arg.name, std::nullopt);
      continue;
    }
    // An explicit null for a required argument is not missing: it gets the "invalid argument" text
    // in either mode.
    if (value == nullptr && missing == MissingArg::Missing) {
      return Error{"missing argument \"" + arg.name + "\" of " + std::string(call)};
    }
    return Error{bad_argument_text(call, arg.name, expected_text(arg.kind))};
  }
  return out;
}

std::string bad_argument_text(std::string_view call, std::string_view arg,
                              std::string_view expected) {
  return "invalid argument \"" + std::string(arg) + "\" of " + std::string(call) + ": expected " +
         std::string(expected);
}

}  // namespace pellory
