// The page's file services behind GTK and GIO: the information panel's facts, the clipboard and
// the file manager. The path was checked to name an existing regular file (shell_services); UI
// thread only, the blocking reads and decodes run on the image service's workers.
#pragma once

#include <string>

#include "images/image_service.h"
#include "lib/channel/shell_services.h"

namespace pellory::shell {

// image_info_json's answer, from the file's size, date and first bytes.
void read_image_info(images::ImageService& images, const std::string& path, ServiceReply reply);

// The picture (orientation applied) on the clipboard; null once it is there.
void copy_image_to_clipboard(images::ImageService& images, const std::string& path,
                             ServiceReply reply);

void copy_text_to_clipboard(const std::string& text);

// org.freedesktop.FileManager1.ShowItems on the session bus; when no file manager answers, the
// folder opened with its default application. Fails only when both fail.
void show_in_file_manager(const std::string& path, ServiceReply reply);

}  // namespace pellory::shell
