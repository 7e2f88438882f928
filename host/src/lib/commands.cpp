/*
 * Checks and runs the host's commands, and decides which service calls a page may make. A call's
 * JSON text is checked against the command's declaration into an Args, which the registered
 * handler then reads by name. The command handler puts two special cases before that path:
 * listings go to ListRequests and the start-up file may wait for StartupPrep, both answering
 * through the moved reply. Everything else is answered before the handler returns.
 */
#include "lib/commands.h"

#include <rapidjson/document.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <utility>

#include "lib/listing.h"
#include "lib/new_window.h"
#include "lib/pending.h"
#include "lib/startup_file.h"
#include "lib/window_seq.h"

namespace pellory {

namespace {

// Args::get returns a reference, so the "no value" answer needs an object that outlives the call.
const std::optional<std::string> kAbsent;

std::string_view expected_text(ArgKind kind) {
  return kind == ArgKind::String ? "a string" : "a string or null";
}

// Checks the argument object against the declaration; the checked values go to `out`.
Result<void> check_args(std::string_view command, const std::vector<ArgSpec>& specs,
                        std::string_view args_json, Args& out) {
  rapidjson::Document doc;
  if (args_json.empty()) {
    doc.SetObject();
  } else {
    doc.Parse(args_json.data(), args_json.size());
    if (doc.HasParseError() || !doc.IsObject()) {
      return Error{"invalid arguments of " + std::string(command) + ": expected an object"};
    }
  }
  // The loop follows the declaration, not the object: members nobody declared are ignored, and the
  // first bad argument in declared order gives the error.
  for (const ArgSpec& arg : specs) {
    auto member = doc.FindMember(arg.name.c_str());
    const bool missing = member == doc.MemberEnd();
    if (!missing && member->value.IsString()) {
      const auto& v = member->value;
      // Taken with its length, so a NUL inside the JSON string does not cut the value short.
      out.put(arg.name, std::string(v.GetString(), v.GetStringLength()));
      continue;
    }
    const bool null_or_missing = missing || member->value.IsNull();
    // For a StringOrNull path, {} and {"path":null} end the same way, as a stored empty optional.
    if (arg.kind == ArgKind::StringOrNull && null_or_missing) {
      out.put(arg.name, std::nullopt);
      continue;
    }
    if (missing) {
      return Error{"missing argument \"" + arg.name + "\" of " + std::string(command)};
    }
    // Reached with a member of the wrong type. A null for a String argument lands here too, not in
    // the "missing" case above.
    return Error{bad_argument_text(command, arg.name, expected_text(arg.kind))};
  }
  return {};
}

}  // namespace

// A null argument and a name that was never put look the same to the caller.
const std::optional<std::string>& Args::get(std::string_view name) const {
  auto it = values_.find(name);
  return it == values_.end() ? kAbsent : it->second;
}

// Only for arguments declared String, which check_args guarantees to hold a value. Reading a
// StringOrNull argument this way throws when it is null; use get() for those.
const std::string& Args::text(std::string_view name) const {
  const auto& value = get(name);
  if (!value) throw std::logic_error("argument not checked as a string: " + std::string(name));
  return *value;
}

void Args::put(std::string name, std::optional<std::string> value) {
  values_.insert_or_assign(std::move(name), std::move(value));
}

void CommandTable::add(std::string name, std::vector<ArgSpec> args, CommandFn fn) {
  commands_.insert_or_assign(std::move(name), Command{std::move(args), std::move(fn)});
}

bool CommandTable::has(std::string_view name) const {
  return commands_.contains(name);
}

Result<std::string> CommandTable::call(std::string_view name, std::string_view args_json,
                                       CommandContext& context) const {
  Result<Args> args = check(name, args_json);
  if (!args) return Error{args.error()};
  // The second lookup needs no test against end(): check() has just found the name, and nothing
  // changes the table in between.
  return commands_.find(name)->second.fn(args.value(), context);
}

Result<Args> CommandTable::check(std::string_view name, std::string_view args_json) const {
  auto it = commands_.find(name);
  if (it == commands_.end()) return Error{unknown_command_text(name)};
  Args args;
  if (auto checked = check_args(name, it->second.args, args_json, args); !checked) {
    return Error{checked.error()};
  }
  return args;
}

// The handlers look up Pending and WindowSeq at each call, not here, so the table can be filled
// before that state is registered.
void add_host_commands(CommandTable& table) {
  table.add("list_images", {{"path", ArgKind::String}},
            [](const Args& args, CommandContext&) { return list_images(args.text("path")); });
  table.add("startup_file", {}, [](const Args&, CommandContext& context) -> Result<std::string> {
    Pending* pending = context.app.state().get<Pending>();
    if (pending == nullptr) return Error{unregistered_state_text("Pending")};
    return startup_file(*pending, context.label);
  });
  table.add("new_window", {{"path", ArgKind::StringOrNull}},
            [](const Args& args, CommandContext& context) -> Result<std::string> {
              Pending* pending = context.app.state().get<Pending>();
              WindowSeq* seq = context.app.state().get<WindowSeq>();
              if (pending == nullptr) return Error{unregistered_state_text("Pending")};
              if (seq == nullptr) return Error{unregistered_state_text("WindowSeq")};
              return new_window(context.app.windows(), *pending, *seq, args.get("path"));
            });
}

// The returned handler shares ownership of the table, `lists` and `prep`, keeping them alive as
// long as it exists. Without `lists`, list_images falls through to the table and runs on the
// calling thread; without `prep`, or before it has begun, startup_file is answered at once from
// Pending.
CommandHandler host_command_handler(std::shared_ptr<ListRequests> lists,
                                    std::shared_ptr<StartupPrep> prep) {
  auto table = std::make_shared<CommandTable>();
  add_host_commands(*table);
  return [table, lists, prep](AppHandle& app, const CommandCall& call, CommandReply reply) {
    if (call.name == "list_images" && lists) {
      // A folder on a slow mount must not hold up this window's keys or any other window.
      Result<Args> args = table->check(call.name, call.args_json);
      // Bad arguments are answered here, before anything is queued; the text is the one
      // table->call() would give.
      if (!args) {
        reply(Error{args.error()});
        return;
      }
      lists->request(call.label, args.value().text("path"), std::move(reply));
      // `reply` has been moved away, so falling through to the table call below would use an empty
      // one.
      return;
    }
    if (call.name == "startup_file" && prep && prep->begun()) {
      // Looked up before waiting, so missing state fails at once. The callback keeps the bare
      // pointer, so Pending must stay registered until the file is known.
      Pending* pending = app.state().get<Pending>();
      if (pending == nullptr) {
        reply(Error{unregistered_state_text("Pending")});
        return;
      }
      // The setup step stores the file for "main" as soon as it is known; answer after it.
      prep->when_known([pending, label = call.label,
                        reply = std::move(reply)](const std::optional<std::string>&) {
        reply(startup_file(*pending, label));
      });
      return;
    }
    CommandContext context{app, call.label};
    reply(table->call(call.name, call.args_json, context));
  };
}

CommandHandler host_command_handler() {
  // Static, so handlers made by this overload share one pool, created on the first call and kept
  // until the program exits.
  static WorkerPool pool(kListingThreads);
  return host_command_handler(std::make_shared<ListRequests>(list_images, pool.poster()), nullptr);
}

std::string unknown_command_text(std::string_view name) {
  return "unknown command: " + std::string(name);
}

std::string not_allowed_text(std::string_view service) {
  return "not allowed: " + std::string(service);
}

std::string unregistered_state_text(std::string_view type) {
  return "state not registered: " + std::string(type);
}

// For example: invalid argument "on" of link.send: expected true or false.
std::string bad_argument_text(std::string_view command, std::string_view arg,
                              std::string_view expected) {
  return "invalid argument \"" + std::string(arg) + "\" of " + std::string(command) +
         ": expected " + std::string(expected);
}

bool is_service_name(std::string_view name) {
  return name.find('.') != std::string_view::npos;
}

bool page_from(std::string_view uri, std::string_view origin) {
  return uri.size() > origin.size() && uri.starts_with(origin) && uri[origin.size()] == '/';
}

bool service_granted(std::string_view service) {
  // Only what the page calls is offered; window size, position, focus, new windows and web
  // views, and every other dialog stay refused.
  static constexpr std::array<std::string_view, 7> kGranted = {
      "app.getVersion",  "dialog.open",         "event.listen",         "event.unlisten",
      "window.setTitle", "window.isFullscreen", "window.setFullscreen",
  };
  for (std::string_view granted : kGranted) {
    // Whole names are compared, case included; there are no patterns as there are for window
    // labels.
    if (service == granted) return true;
  }
  return false;
}

Result<void> permit_service(const PermissionSet& permissions, std::string_view label,
                            std::string_view page_uri, std::string_view service) {
  // The three refusals share one text, so the caller cannot tell from it whether label, origin or
  // service was the reason.
  if (!permissions.grants_window(label) || !page_from(page_uri, permissions.page_origin) ||
      !service_granted(service)) {
    return Error{not_allowed_text(service)};
  }
  return {};
}

}  // namespace pellory
