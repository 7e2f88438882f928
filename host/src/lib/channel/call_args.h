// The argument check of the page-host channel, shared by the host commands and the shell
// services: each call declares its arguments by name and kind, and the page's JSON argument
// object is checked against that before anything runs.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/base/result.h"

namespace pellory {

// How one argument of a call is checked before the call runs.
enum class ArgKind {
  String,        // required: a JSON string
  StringOrNull,  // a JSON string, null or missing (missing counts as null)
  Bool,          // required: true or false
};

struct ArgSpec {
  std::string name;
  ArgKind kind = ArgKind::String;
};

// The checked arguments of one call: each declared argument by name, nullopt for null/missing.
class Args {
 public:
  // The value of a declared string argument; nullopt when it was null or missing.
  const std::optional<std::string>& get(std::string_view name) const;
  // The value of a required string argument (checked before the call ran).
  const std::string& text(std::string_view name) const;
  // The value of a required true-or-false argument (checked before the call ran).
  bool flag(std::string_view name) const;
  // The whole argument object as the page sent it, for a call that reads more than it declares.
  const std::string& source() const { return source_; }

  void put(std::string name, std::optional<std::string> value);
  void put_flag(std::string name, bool value);
  void set_source(std::string text) { source_ = std::move(text); }

 private:
  std::map<std::string, std::optional<std::string>, std::less<>> values_;
  std::map<std::string, bool, std::less<>> flags_;
  std::string source_;
};

// What a required argument that is missing is called: the commands name it missing, the
// shell services call it invalid like any other wrong value (the page relies on both texts).
enum class MissingArg { Missing, Invalid };

// Checks `args_json` (the JSON text of the argument object; empty counts as {}) against the
// declaration of `call`; fails with the channel's own text.
Result<Args> check_args(std::string_view call, const std::vector<ArgSpec>& specs,
                        std::string_view args_json, MissingArg missing = MissingArg::Missing);

std::string bad_argument_text(std::string_view call, std::string_view arg,
                              std::string_view expected);

}  // namespace pellory
