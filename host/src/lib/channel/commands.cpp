/*
 * Holds the host's commands by name and routes the page's calls to them. The table checks the
 * arguments before it runs a command and returns the result directly. The handler built on top
 * answers through a reply instead, and takes three commands aside when it was given the helpers
 * for them: listings go to ListRequests, new windows are reported to HandOffWaits, and the
 * start-up file waits for StartupPrep. Every other call goes straight through the table.
 */
#include "lib/channel/commands.h"

#include <memory>
#include <utility>

#include "lib/app/startup_file.h"
#include "lib/folders/listing.h"
#include "lib/windows/new_window.h"
#include "lib/windows/pending.h"
#include "lib/windows/window_seq.h"

namespace pellory {

void CommandTable::add(std::string name, std::vector<ArgSpec> args, CommandFn fn) {
  // Adding a name again replaces the earlier command.
  commands_.insert_or_assign(std::move(name), Command{std::move(args), std::move(fn)});
}

bool CommandTable::has(std::string_view name) const {
  return commands_.contains(name);
}

Result<std::string> CommandTable::call(std::string_view name, std::string_view args_json,
                                       CommandContext& context) const {
  Result<Args> args = check(name, args_json);
  if (!args) return Error{args.error()};
  // The lookup cannot fail here: check has already refused unknown names.
  return commands_.find(name)->second.fn(args.value(), context);
}

Result<Args> CommandTable::check(std::string_view name, std::string_view args_json) const {
  auto it = commands_.find(name);
  if (it == commands_.end()) return Error{unknown_command_text(name)};
  return check_args(name, it->second.args, args_json);
}

void add_host_commands(CommandTable& table) {
  table.add("list_images", {{"path", ArgKind::String}},
            [](const Args& args, CommandContext&) { return list_images(args.text("path")); });
  table.add("startup_file", {}, [](const Args&, CommandContext& context) -> Result<std::string> {
    Pending* pending = context.app.state().get<Pending>();
    // Commands depend on state registered with the application beforehand; without it the page
    // gets an error text as its answer.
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

CommandHandler host_command_handler(std::shared_ptr<ListRequests> lists,
                                    std::shared_ptr<StartupPrep> prep,
                                    std::shared_ptr<HandOffWaits> waits) {
  auto table = std::make_shared<CommandTable>();
  add_host_commands(*table);
  // The handler shares ownership of the table and the helpers, so they live as long as any copy of
  // it.
  return [table, lists = std::move(lists), prep = std::move(prep), waits = std::move(waits)](
             AppHandle& app, const CommandCall& call, CommandReply reply) {
    // Without `lists` the call falls through to the table, whose list_images runs on the calling
    // thread.
    if (call.name == "list_images" && lists) {
      // A folder on a slow mount must not hold up this window's keys or any other window.
      Result<Args> args = table->check(call.name, call.args_json);
      if (!args) {
        reply(Error{args.error()});
        return;
      }
      const std::string path = args.value().text("path");
      // Opened in place: a launch of that file is not refused, whatever the listing finds.
      if (waits) waits->decided(call.label, path, std::nullopt);
      lists->request(call.label, path, std::move(reply));
      return;
    }
    if (call.name == "new_window" && waits) {
      CommandContext context{app, call.label};
      Result<std::string> made = table->call(call.name, call.args_json, context);
      // The call does not hand back its parsed arguments, so they are checked a second time to
      // learn the path. Bad arguments or a null path leave nothing to report.
      if (Result<Args> args = table->check(call.name, call.args_json); args) {
        if (std::optional<std::string> path = args.value().get("path")) {
          waits->decided(call.label, *path,
                         made ? std::nullopt : std::optional<std::string>(made.error()));
        }
      }
      // Replied last, since the move empties the result that the report above still reads.
      reply(std::move(made));
      return;
    }
    // Before the preparation has begun nothing would release the wait, so the call then goes to
    // the table and answers from what Pending holds.
    if (call.name == "startup_file" && prep && prep->begun()) {
      // The waiting call keeps this plain pointer, so the registered Pending must still exist when
      // the file becomes known.
      Pending* pending = app.state().get<Pending>();
      if (pending == nullptr) {
        reply(Error{unregistered_state_text("Pending")});
        return;
      }
      // The setup step stores the file for "main" as soon as it is known; answer after it.
      prep->when_known([pending, label = call.label,
                        reply = std::move(reply)](const std::optional<std::string>&) {
        // The path is taken only now, not when the call came in; a window without an entry gets
        // "null".
        reply(startup_file(*pending, label));
      });
      return;
    }
    // Unknown names end up here too and get the table's error text as their reply.
    CommandContext context{app, call.label};
    reply(table->call(call.name, call.args_json, context));
  };
}

CommandHandler host_command_handler() {
  // Static, so all handlers made this way share one pool and its thread bound.
  static WorkerPool pool(kListingThreads);
  // With no preparation given, startup_file is answered directly by the table.
  return host_command_handler(std::make_shared<ListRequests>(list_images, pool.poster()), nullptr);
}

std::string unknown_command_text(std::string_view name) {
  return "unknown command: " + std::string(name);
}

std::string unregistered_state_text(std::string_view type) {
  return "state not registered: " + std::string(type);
}

}  // namespace pellory
