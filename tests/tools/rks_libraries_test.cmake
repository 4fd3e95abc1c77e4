# cmake -DRKS=<rks> -P rks_libraries_test.cmake
#
# rks runs info, check and trace itself and hands render, extract and pack to programs of their
# own: it must not load the media libraries those use.
execute_process(COMMAND ldd "${RKS}" OUTPUT_VARIABLE _libs RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "ldd ${RKS} failed")
endif()
foreach(_lib libavcodec libavformat libswresample libpng libsndfile libsoxr libimagequant libz)
  if(_libs MATCHES "${_lib}[.-]")
    message(FATAL_ERROR "rks loads ${_lib}:\n${_libs}")
  endif()
endforeach()
