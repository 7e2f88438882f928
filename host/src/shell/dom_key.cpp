/*
 * Names a key press in three steps: a press with a modifier held gives an empty string, then the
 * table is searched, then the key's Unicode character is used.
 */
#include "shell/dom_key.h"

namespace pellory::shell {

namespace {

struct Named {
  guint keyval;
  const char* name;
};

// The keypad's keys give the same names as the main ones, as in the web view.
constexpr Named kNamed[] = {
    {GDK_KEY_Right, "ArrowRight"},
    {GDK_KEY_KP_Right, "ArrowRight"},
    {GDK_KEY_Left, "ArrowLeft"},
    {GDK_KEY_KP_Left, "ArrowLeft"},
    {GDK_KEY_Up, "ArrowUp"},
    {GDK_KEY_KP_Up, "ArrowUp"},
    {GDK_KEY_Down, "ArrowDown"},
    {GDK_KEY_KP_Down, "ArrowDown"},
    {GDK_KEY_Page_Down, "PageDown"},
    {GDK_KEY_KP_Page_Down, "PageDown"},
    {GDK_KEY_Page_Up, "PageUp"},
    {GDK_KEY_KP_Page_Up, "PageUp"},
    {GDK_KEY_Home, "Home"},
    {GDK_KEY_KP_Home, "Home"},
    {GDK_KEY_End, "End"},
    {GDK_KEY_KP_End, "End"},
    {GDK_KEY_BackSpace, "Backspace"},
    {GDK_KEY_Escape, "Escape"},
};

}  // namespace

std::string plain_dom_key(const GdkEventKey& event) {
  constexpr guint kModifiers = GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK |
                               GDK_HYPER_MASK | GDK_META_MASK;
  // Caps Lock is not in the mask, so a press under it is still named.
  if ((event.state & kModifiers) != 0) return {};
  for (const Named& n : kNamed) {
    if (n.keyval == event.keyval) return n.name;
  }
  // Escape and BackSpace have no printable character, so only the table above can name them.
  const gunichar c = gdk_keyval_to_unicode(event.keyval);
  if (c < 0x20 || c == 0x7f) return {};  // none, or a control character
  char utf8[6] = {};
  const int n = g_unichar_to_utf8(c, utf8);
  // No terminator is written, so the returned length counts: é comes as two bytes.
  return std::string(utf8, static_cast<std::size_t>(n));
}

}  // namespace pellory::shell
