# The page resources compressed into the host (Brotli): the build tool that writes them, the
# pellory_embed_page() function, and the shipped page, which the core serves and its tests check.
# Kept out of the shell's folder so the core builds and tests with the shell off.

find_package(PkgConfig REQUIRED)
pkg_check_modules(PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)

# Build-time tool that writes the embedded page and icon sources.
add_executable(pellory_embed ${CMAKE_CURRENT_LIST_DIR}/src/shell/build_tools/embed.cpp)
target_compile_options(pellory_embed PRIVATE ${PELLORY_WARNINGS})
target_link_libraries(pellory_embed PRIVATE PkgConfig::BROTLIENC PkgConfig::PIXBUF)

# pellory_embed_page(<target> <function> <dir> <files...>): a static library defining
# std::span<const pellory::EmbeddedResource> pellory::<function>() with the files of <dir>
# as "/<file>". A listed file that is missing is a configure error.
function(pellory_embed_page target function dir)
  set(specs)
  set(deps)
  foreach(name ${ARGN})
    if(NOT EXISTS ${dir}/${name})
      message(FATAL_ERROR "${target}: ${dir}/${name} is listed but missing")
    endif()
    list(APPEND specs "/${name}=${dir}/${name}")
    list(APPEND deps ${dir}/${name})
  endforeach()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND pellory_embed page ${out} ${function} ${specs}
    DEPENDS pellory_embed ${deps}
    COMMENT "Embedding ${function} (Brotli)" VERBATIM)
  add_library(${target} STATIC ${out})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/host/src)
endfunction()

# The shipped page: every file of src/, listed.
# (tests/test_page_resources.cpp fails when a file of src/ is missing here.)
pellory_embed_page(pellory_page_data shipped_page ${PROJECT_SOURCE_DIR}/src
  index.html style.css app-icon.png about.js daily-tools.js daily-tools-load.js error-line.js
  file-actions.js
  folder.js
  follow-folder.js format-size.js fullscreen.js host.js i18n.js image-facts.js image-source.js
  info-panel.js keys.js language.js linked-windows.js main.js menu.js notice.js opening.js
  paths.js preload.js report-shown.js settings.js side-list.js signal.js slideshow.js
  slideshow-control.js stage-picture.js stage-ready.js stage-tiles.js stage-view.js status.js
  thumb-loader.js trail.js view-turn.js virtual-list.js window-link.js)

# The core decompresses the page resources and its start-up hands the shipped page to the shell;
# its tests check the embedded bytes against src/.
target_link_libraries(pellory_core PUBLIC pellory_page_data PkgConfig::BROTLIDEC)
