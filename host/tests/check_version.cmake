# cmake -DVERSION=<x.y.z> -DROOT=<source folder> -P check_version.cmake
# The version of the top-level project() is the program's; package.json and the newest release
# of the metainfo must say the same.
file(READ ${ROOT}/package.json package)
string(JSON package_version GET "${package}" version)
if(NOT package_version STREQUAL VERSION)
  message(FATAL_ERROR "package.json says ${package_version}, the build ${VERSION}")
endif()
file(READ ${ROOT}/host/desktop/app.pellory.imageviewer.metainfo.xml metainfo)
# Releases are listed newest first.
if(NOT metainfo MATCHES "<release version=\"([^\"]*)\"")
  message(FATAL_ERROR "the metainfo lists no release")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "the metainfo's newest release is ${CMAKE_MATCH_1}, the build ${VERSION}")
endif()
