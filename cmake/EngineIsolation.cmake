# Fails the build when the engine includes anything but the C++ standard library and its own
# headers, or links any library. Toolkits (Qt, SDL, FFmpeg, ...) belong to the hosts only.
get_target_property(_rkora_engine_links rkora_engine LINK_LIBRARIES)
if(_rkora_engine_links)
  message(FATAL_ERROR "rkora_engine must not link libraries; it links: ${_rkora_engine_links}")
endif()
add_custom_target(rkora_engine_isolation ALL
  COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_CURRENT_SOURCE_DIR} -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/CheckEngineIncludes.cmake
  COMMENT "Checking that the engine includes only the standard library"
  VERBATIM)
add_dependencies(rkora_engine rkora_engine_isolation)
