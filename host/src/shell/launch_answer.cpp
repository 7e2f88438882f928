#include "shell/launch_answer.h"

#include <memory>
#include <utility>

#include "shell/gobject_ptr.h"

namespace pellory::shell {

namespace {

struct Waiting {
  GObjectPtr<GApplicationCommandLine> line;  // held: the launching process waits while it is
  guint timer = 0;

  ~Waiting() {
    if (timer != 0) g_source_remove(timer);
  }

  void answer(const std::optional<std::string>& refusal) {
    if (timer != 0) {
      g_source_remove(timer);
      timer = 0;
    }
    if (!line) return;
    if (refusal) {
      g_application_command_line_printerr(line.get(), "%s\n", refusal->c_str());
      g_application_command_line_set_exit_status(line.get(), 1);
    }
    line.reset();  // the last hold: the launching process exits now
  }
};

}  // namespace

LaunchAnswer launch_answer(GApplicationCommandLine* line) {
  auto waiting = std::make_shared<Waiting>();
  waiting->line.reset(G_APPLICATION_COMMAND_LINE(g_object_ref(line)));
  // The timer holds no reference of its own: the answer owns the wait, and an answer dropped
  // unanswered lets the launch go as handed over through ~Waiting.
  waiting->timer = g_timeout_add(
      kLaunchAnswerAtMostMs,
      [](gpointer data) {
        auto* w = static_cast<Waiting*>(data);
        w->timer = 0;
        w->answer(std::nullopt);
        return G_SOURCE_REMOVE;
      },
      waiting.get());
  return [waiting](std::optional<std::string> refusal) { waiting->answer(refusal); };
}

}  // namespace pellory::shell
