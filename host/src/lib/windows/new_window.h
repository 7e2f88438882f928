// The page command "new_window": numbers, registers and opens one more viewer window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "lib/base/result.h"
#include "lib/windows/pending.h"
#include "lib/windows/window_ops.h"
#include "lib/windows/window_seq.h"

namespace pellory {

// Open windows, "main" included, beyond which new_window refuses: every window holds a web
// process of its own (about 80 MiB at rest, far more with a large picture), and windows opened
// by a runaway loop of launches would otherwise take the machine's memory.
inline constexpr std::size_t kMaxOpenWindows = 32;

// The failure text of a refused new_window.
std::string too_many_windows_text();

// Offset of window n from the shell's centred position, in physical pixels on both axes:
// (n mod 8) x 36, so every eighth window is centred again.
int window_step(std::uint32_t n);

// `path` is the already-checked argument (a string, or nullopt for null or missing): it is
// stored for the new window exactly as sent, before the window exists. Answers the label as a
// JSON string text, or the shell's error text when the window cannot be made (the number
// stays used). Position failures are ignored. With kMaxOpenWindows open it fails at once.
Result<std::string> new_window(WindowOps& ops, Pending& pending, WindowSeq& seq,
                               std::optional<std::string> path);

}  // namespace pellory
