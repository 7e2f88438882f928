# The host's source files, listed one by one: a file that goes missing is a configure error,
# never a silently smaller build. Used by host/CMakeLists.txt and by the Win32 cross-build.
set(PELLORY_HOST_SRC ${CMAKE_CURRENT_LIST_DIR}/src)

# The GTK-free core, the same on every system.
set(PELLORY_CORE_SOURCES
  app_config.cpp call_args.cpp commands.cpp crash_guard.cpp exif_facts.cpp exif_orientation.cpp
  exif_thumbnail.cpp image_info.cpp view_link.cpp
  file_url.cpp
  folder_changes.cpp hand_off.cpp hand_off_waits.cpp held_events.cpp image_sniff.cpp is_image.cpp json_string.cpp
  list_requests.cpp listing.cpp listing_json.cpp md5.cpp natural_order.cpp new_window.cpp
  normalize_path.cpp page_path.cpp page_resources.cpp pending.cpp permissions.cpp pixel_ops.cpp
  rendition_geometry.cpp rendition_query.cpp session_bus.cpp shell_services.cpp software_gl.cpp
  stage_layout.cpp start_next.cpp startup.cpp startup_file.cpp startup_prep.cpp thumbnail_cache.cpp
  tile_grid.cpp url_query.cpp utf8.cpp web_view_rules.cpp worker_pool.cpp)
list(TRANSFORM PELLORY_CORE_SOURCES PREPEND ${PELLORY_HOST_SRC}/lib/)

# The file-system backends.
set(PELLORY_FS_POSIX_SOURCES posix_fs.cpp posix_storage_keeper.cpp)
list(TRANSFORM PELLORY_FS_POSIX_SOURCES PREPEND ${PELLORY_HOST_SRC}/fs/)
set(PELLORY_FS_WIN32_SOURCES
  win32_args.cpp win32_error.cpp win32_fs.cpp win32_path.cpp win32_text.cpp)
list(TRANSFORM PELLORY_FS_WIN32_SOURCES PREPEND ${PELLORY_HOST_SRC}/fs/)

# Renditions: decoding and encoding of images.
set(PELLORY_RENDER_SOURCES colour_profile.cpp jpeg_codec.cpp jpeg_region.cpp pixbuf_codec.cpp
  png_codec.cpp region_decode.cpp render_image.cpp tile_png.cpp)
list(TRANSFORM PELLORY_RENDER_SOURCES PREPEND ${PELLORY_HOST_SRC}/render/)

# The image service: requests to answers, the order of sources, caches, the one scheduler.
set(PELLORY_IMAGES_SOURCES
  decode_ahead.cpp image_scheduler.cpp image_service.cpp job_queue.cpp posix_image_files.cpp
  render_decoder.cpp)
list(TRANSFORM PELLORY_IMAGES_SOURCES PREPEND ${PELLORY_HOST_SRC}/images/)

# The GTK 3 + WebKitGTK shell, but main.cpp (the executable's own).
set(PELLORY_SHELL_SOURCES
  app.cpp channel.cpp channel_services.cpp dialog.cpp dnd.cpp early_input.cpp events.cpp
  instance_lock.cpp
  file_scheme.cpp file_services.cpp
  file_scheme_stream.cpp folder_watch.cpp gl_probe.cpp gtk_window_ops.cpp launch_answer.cpp main_loop.cpp
  page_scheme.cpp scheme_trace.cpp session_bus_env.cpp shown_state.cpp start_picture.cpp window.cpp
  window_icon.cpp)
list(TRANSFORM PELLORY_SHELL_SOURCES PREPEND ${PELLORY_HOST_SRC}/shell/)
