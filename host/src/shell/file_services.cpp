#include "shell/file_services.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <memory>
#include <utility>
#include <vector>

#include "lib/pictures/exif_facts.h"
#include "lib/pictures/image_info.h"
#include "render/render_image.h"
#include "shell/gobject_ptr.h"

namespace pellory::shell {

namespace {

// Cameras put their EXIF block in the first segments; a maker's notes may make it long, but
// never longer than one segment (64 KiB) after a few small ones.
constexpr std::size_t kInfoHeadBytes = 256 * 1024;

// The answer made on a worker, handed to the UI thread's `done`.
struct Outcome {
  Result<std::string> answer = Error{"no answer"};
};

struct PixbufOutcome {
  GObjectPtr<GdkPixbuf> pixbuf;
  std::string error;
};

Result<std::string> info_of(images::ImageFiles& files, const std::string& path) {
  images::Opened opened = files.open(path, kMaxImageFileBytes);
  if (!opened.file) return Error{opened.error.text};
  auto head = opened.file->read_head(kInfoHeadBytes);
  if (!head) return Error{head.error()};
  const images::FileStamp& stamp = opened.file->stamp();
  ImageInfo info;
  info.bytes = stamp.size;
  info.modified_ms = stamp.mtime_ns / 1'000'000;
  if (auto size = image_natural_size(head.value())) info.pixels = size.value();
  if (stamp.kind == ImageKind::Jpeg) info.exif = jpeg_exif_facts(head.value());
  return image_info_json(info);
}

GdkPixbuf* load_pixbuf(std::span<const std::uint8_t> bytes, std::string& error) {
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
  GError* failure = nullptr;
  const bool written = gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), &failure);
  // Closed in any case: an open loader complains when it goes.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &failure : nullptr);
  if (!written || !closed) {
    error = failure ? failure->message : "the image cannot be decoded";
    g_clear_error(&failure);
    return nullptr;
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (pixbuf == nullptr) {
    error = "the image cannot be decoded";
    return nullptr;
  }
  // A new reference, turned upright as the view shows it.
  return gdk_pixbuf_apply_embedded_orientation(pixbuf);
}

PixbufOutcome clipboard_picture(images::ImageFiles& files, const std::string& path) {
  PixbufOutcome out;
  images::Opened opened = files.open(path, kMaxImageFileBytes);
  if (!opened.file) {
    out.error = opened.error.text;
    return out;
  }
  auto bytes = opened.file->read_whole();
  if (!bytes) {
    out.error = bytes.error();
    return out;
  }
  // The rendition's checks first (absurd sizes, directories that point past the end), as for
  // every picture the host decodes; at the image's own size it is the file itself, or the file
  // turned and converted to its colours.
  auto natural = image_natural_size(bytes.value());
  if (!natural) {
    out.error = natural.error();
    return out;
  }
  auto rendition = render_image(bytes.value(), natural.value());
  if (!rendition) {
    out.error = rendition.error();
    return out;
  }
  const std::span<const std::uint8_t> source =
      rendition.value().original ? std::span<const std::uint8_t>(bytes.value())
                                 : std::span<const std::uint8_t>(rendition.value().bytes);
  out.pixbuf.reset(load_pixbuf(source, out.error));
  return out;
}

struct ShowJob {
  std::string path;
  ServiceReply reply;
};

void open_folder_instead(ShowJob& job) {
  GObjectPtr<GFile> file(g_file_new_for_path(job.path.c_str()));
  GObjectPtr<GFile> folder(g_file_get_parent(file.get()));
  if (!folder) return job.reply(Error{"no folder holds " + job.path});
  GCharPtr uri(g_file_get_uri(folder.get()));
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.get(), nullptr, &error)) {
    std::string text = std::string("cannot show the folder: ") +
                       (error ? error->message : "no application opens it");
    g_clear_error(&error);
    return job.reply(Error{text});
  }
  job.reply(std::string("null"));
}

void on_show_items(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ShowJob> job(static_cast<ShowJob*>(data));
  GError* error = nullptr;
  GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (answer != nullptr) {
    g_variant_unref(answer);
    return job->reply(std::string("null"));
  }
  g_clear_error(&error);
  open_folder_instead(*job);
}

}  // namespace

void read_image_info(images::ImageService& images, const std::string& path, ServiceReply reply) {
  auto outcome = std::make_shared<Outcome>();
  images.run(
      images::Lane::Files,
      [outcome, path, &files = images.files()] { outcome->answer = info_of(files, path); },
      [outcome, reply = std::move(reply)] { reply(std::move(outcome->answer)); });
}

void copy_image_to_clipboard(images::ImageService& images, const std::string& path,
                             ServiceReply reply) {
  auto outcome = std::make_shared<PixbufOutcome>();
  images.run(
      images::Lane::Shown,
      [outcome, path, &files = images.files()] { *outcome = clipboard_picture(files, path); },
      [outcome, reply = std::move(reply)] {
        if (!outcome->pixbuf) return reply(Error{outcome->error});
        gtk_clipboard_set_image(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), outcome->pixbuf.get());
        reply(std::string("null"));
      });
}

void copy_text_to_clipboard(const std::string& text) {
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(),
                         static_cast<gint>(text.size()));
}

void show_in_file_manager(const std::string& path, ServiceReply reply) {
  auto job = std::make_unique<ShowJob>(ShowJob{path, std::move(reply)});
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return open_folder_instead(*job);
  GObjectPtr<GDBusConnection> owned(bus);
  GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
  GCharPtr uri(g_file_get_uri(file.get()));
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", uri.get());
  // No file manager on the bus answers at once (name not owned); one that hangs, in 5 s.
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems",
                         g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
                         nullptr, on_show_items, job.release());
}

}  // namespace pellory::shell
