# The host's source files, listed one by one: a file that goes missing is a configure error,
# never a silently smaller build. Used by host/CMakeLists.txt and by the Win32 cross-build.
set(PELLORY_HOST_SRC ${CMAKE_CURRENT_LIST_DIR}/src)

# The GTK-free core, the same on every system.
set(PELLORY_CORE_SOURCES
  base/json_string.cpp base/md5.cpp base/utf8.cpp base/worker_pool.cpp
  app/app_config.cpp app/crash_guard.cpp app/page_resources.cpp app/software_gl.cpp app/start_next.cpp app/startup.cpp app/startup_file.cpp app/startup_prep.cpp app/web_view_rules.cpp
  channel/call_args.cpp channel/commands.cpp channel/view_link.cpp channel/page_path.cpp channel/permissions.cpp channel/shell_services.cpp
  windows/hand_off.cpp windows/hand_off_waits.cpp windows/held_events.cpp windows/new_window.cpp windows/pending.cpp windows/session_bus.cpp windows/stage_layout.cpp windows/page_step_keys.cpp
  folders/file_url.cpp folders/folder_changes.cpp folders/is_image.cpp folders/list_requests.cpp folders/listing.cpp folders/listing_json.cpp folders/natural_order.cpp folders/normalize_path.cpp
  pictures/exif_facts.cpp pictures/exif_orientation.cpp pictures/exif_thumbnail.cpp pictures/image_info.cpp pictures/image_sniff.cpp pictures/pixel_ops.cpp pictures/rendition_geometry.cpp pictures/rendition_query.cpp pictures/thumbnail_cache.cpp pictures/tile_grid.cpp pictures/url_query.cpp)
list(TRANSFORM PELLORY_CORE_SOURCES PREPEND ${PELLORY_HOST_SRC}/lib/)

# The file-system backends.
set(PELLORY_FS_POSIX_SOURCES posix_fs.cpp posix_storage_keeper.cpp)
list(TRANSFORM PELLORY_FS_POSIX_SOURCES PREPEND ${PELLORY_HOST_SRC}/fs/)
set(PELLORY_FS_WIN32_SOURCES
  win32_args.cpp win32_error.cpp win32_fs.cpp win32_path.cpp win32_text.cpp)
list(TRANSFORM PELLORY_FS_WIN32_SOURCES PREPEND ${PELLORY_HOST_SRC}/fs/)

# Renditions: decoding and encoding of images.
set(PELLORY_RENDER_SOURCES colour_profile.cpp jpeg_codec.cpp jpeg_region.cpp pixbuf_codec.cpp
  png_decoder.cpp region_decode.cpp render_image.cpp tile_png.cpp)
list(TRANSFORM PELLORY_RENDER_SOURCES PREPEND ${PELLORY_HOST_SRC}/render/)

# The image service: requests to answers, the order of sources, caches, the one scheduler.
set(PELLORY_IMAGES_SOURCES
  decode_ahead.cpp image_scheduler.cpp image_service.cpp job_queue.cpp posix_image_files.cpp
  render_decoder.cpp)
list(TRANSFORM PELLORY_IMAGES_SOURCES PREPEND ${PELLORY_HOST_SRC}/images/)

# The GTK 3 + WebKitGTK shell, but main.cpp (the executable's own).
set(PELLORY_SHELL_SOURCES
  app.cpp channel.cpp channel_services.cpp dialog.cpp dnd.cpp dom_key.cpp early_input.cpp events.cpp
  instance_lock.cpp
  file_scheme.cpp file_services.cpp
  file_scheme_stream.cpp folder_watch.cpp gl_probe.cpp gtk_window_ops.cpp launch_answer.cpp
  launch_handshake.cpp main_loop.cpp
  page_scheme.cpp scheme_trace.cpp session_bus_env.cpp shown_state.cpp start_picture.cpp window.cpp
  window_icon.cpp)
list(TRANSFORM PELLORY_SHELL_SOURCES PREPEND ${PELLORY_HOST_SRC}/shell/)
