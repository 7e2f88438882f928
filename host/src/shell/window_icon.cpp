/*
 * Wraps the built-in pixels in a pixbuf and makes it GTK's default window icon.
 */
#include "shell/window_icon.h"

#include <gtk/gtk.h>

#include "shell/gobject_ptr.h"

namespace pellory::shell {

void install_default_window_icon() {
  std::span<const unsigned char> rgba = window_icon_rgba();
  // Nothing is copied here, so the pixels must stay in place after return: GTK keeps its own
  // reference to the icon.
  GBytesPtr bytes(g_bytes_new_static(rgba.data(), rgba.size()));
  GObjectPtr<GdkPixbuf> icon(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                       kWindowIconSize, kWindowIconSize,
                                                       kWindowIconSize * 4));
  gtk_window_set_default_icon(icon.get());
}

}  // namespace pellory::shell
