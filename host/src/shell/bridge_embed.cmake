# cmake -DOUT=<file.cpp> -DDIR=<folder> -P bridge_embed.cmake
# Writes the three page-interface scripts as string constants (see bridge_scripts.h).
set(text "// Generated from ${DIR}/bridge*.js; edit those.\n#include \"shell/bridge_scripts.h\"\n\nnamespace pellory::shell {\n")
foreach(pair "bridge.js;kBridgePage" "bridge_world.js;kBridgeWorld" "bridge_dialogs.js;kBridgeDialogs")
  list(GET pair 0 file)
  list(GET pair 1 name)
  file(READ ${DIR}/${file} body)
  string(APPEND text "const char* const ${name} = R\"pellory_js(${body})pellory_js\";\n")
endforeach()
string(APPEND text "}  // namespace pellory::shell\n")
file(WRITE ${OUT} "${text}")
