# cmake -DROOT=<source dir> -P CheckEngineLayers.cmake
#
# The engine is built in layers, bottom to top: platform, codecs, player, driver. A file of a
# layer may include the C++ standard library, its own layer and the layers below it; nothing
# else. Each offending include is reported with the file that has it and the file it names.
set(_layers platform codecs player driver)
set(_std_headers
  algorithm any array atomic bit bitset cassert cctype cerrno cfloat charconv chrono cinttypes
  climits cmath compare concepts cstddef cstdint cstdio cstdlib cstring ctime deque exception
  filesystem fstream functional initializer_list iomanip ios iosfwd iostream istream iterator
  limits list map memory memory_resource mutex new numbers numeric optional ostream queue random
  ranges ratio set span sstream stack stdexcept streambuf string string_view system_error tuple
  type_traits typeinfo unordered_map unordered_set utility variant vector version)
set(_bad "")
set(_level 0)
foreach(_layer IN LISTS _layers)
  # The layers this one may include: itself and every one below it.
  list(SUBLIST _layers 0 ${_level} _below)
  list(APPEND _below ${_layer})
  string(REPLACE ";" "|" _allowed "${_below}")
  string(REPLACE ";" ", " _allowedText "${_below}")
  file(GLOB_RECURSE _files RELATIVE "${ROOT}" "${ROOT}/${_layer}/*.h" "${ROOT}/${_layer}/*.cpp")
  foreach(_f IN LISTS _files)
    file(STRINGS "${ROOT}/${_f}" _lines REGEX "^[ \t]*#[ \t]*include")
    foreach(_l IN LISTS _lines)
      if(_l MATCHES "<([^>]+)>")
        list(FIND _std_headers "${CMAKE_MATCH_1}" _i)
        if(_i EQUAL -1)
          list(APPEND _bad "${_f} includes <${CMAKE_MATCH_1}>, which is not the standard library")
        endif()
      elseif(_l MATCHES "\"([^\"]+)\"")
        set(_inc "${CMAKE_MATCH_1}")
        if(NOT _inc MATCHES "^(${_allowed})/")
          list(APPEND _bad "${_f} includes ${_inc}: ${_layer}/ may include only ${_allowedText}")
        endif()
      endif()
    endforeach()
  endforeach()
  math(EXPR _level "${_level} + 1")
endforeach()
if(_bad)
  string(REPLACE ";" "\n  " _msg "${_bad}")
  message(FATAL_ERROR "An engine file includes outside the layers beneath it:\n  ${_msg}\n"
                      "(layers, bottom to top: platform, codecs, player, driver)")
endif()
