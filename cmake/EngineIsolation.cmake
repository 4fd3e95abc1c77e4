# Fails the build when a layer of the engine includes a layer above it or anything but the C++
# standard library, or links any library but the layers beneath it. Toolkits (Qt, SDL, FFmpeg,
# ...) belong to the hosts only.
set(_rkora_layers rkora_platform rkora_codecs rkora_player rkora_driver)
set(_rkora_below "")
foreach(_layer IN LISTS _rkora_layers)
  get_target_property(_links ${_layer} LINK_LIBRARIES)
  if(_links)
    foreach(_lib IN LISTS _links)
      list(FIND _rkora_below "${_lib}" _i)
      if(_i EQUAL -1)
        message(FATAL_ERROR "${_layer} may link only the layers beneath it; it links ${_lib}")
      endif()
    endforeach()
  endif()
  list(APPEND _rkora_below ${_layer})
endforeach()
add_custom_target(rkora_engine_layers ALL
  COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_CURRENT_SOURCE_DIR}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/CheckLayers.cmake
  COMMENT "Checking what each layer and host includes"
  VERBATIM)
foreach(_layer IN LISTS _rkora_layers)
  add_dependencies(${_layer} rkora_engine_layers)
endforeach()
