# The page-interface scripts, kept as .js files and compiled into pellory_shell as text.
# Included by this folder's CMakeLists.txt after pellory_shell exists.
set(PELLORY_BRIDGE_SCRIPTS
  ${CMAKE_CURRENT_LIST_DIR}/bridge.js
  ${CMAKE_CURRENT_LIST_DIR}/bridge_world.js
  ${CMAKE_CURRENT_LIST_DIR}/bridge_dialogs.js)
set(PELLORY_BRIDGE_OUT ${CMAKE_CURRENT_BINARY_DIR}/bridge_scripts.cpp)
add_custom_command(OUTPUT ${PELLORY_BRIDGE_OUT}
  COMMAND ${CMAKE_COMMAND} -DOUT=${PELLORY_BRIDGE_OUT} -DDIR=${CMAKE_CURRENT_LIST_DIR}
          -P ${CMAKE_CURRENT_LIST_DIR}/bridge_embed.cmake
  DEPENDS ${PELLORY_BRIDGE_SCRIPTS} ${CMAKE_CURRENT_LIST_DIR}/bridge_embed.cmake
  COMMENT "Embedding the page-interface scripts" VERBATIM)
target_sources(pellory_shell PRIVATE ${PELLORY_BRIDGE_OUT})
