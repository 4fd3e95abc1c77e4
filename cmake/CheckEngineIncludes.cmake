# cmake -DROOT=<source dir> -P CheckEngineIncludes.cmake
set(_std_headers
  algorithm any array atomic bit bitset cassert cctype cerrno cfloat charconv chrono cinttypes
  climits cmath compare concepts cstddef cstdint cstdio cstdlib cstring ctime deque exception
  filesystem fstream functional initializer_list iomanip ios iosfwd iostream istream iterator
  limits list map memory memory_resource mutex new numbers numeric optional ostream queue random
  ranges ratio set span sstream stack stdexcept streambuf string string_view system_error tuple
  type_traits typeinfo unordered_map unordered_set utility variant vector version)
set(_bad "")
foreach(_dir core gfx sound script)
  file(GLOB_RECURSE _files "${ROOT}/${_dir}/*.h" "${ROOT}/${_dir}/*.cpp")
  foreach(_f IN LISTS _files)
    file(STRINGS "${_f}" _lines REGEX "^[ \t]*#[ \t]*include")
    foreach(_l IN LISTS _lines)
      if(_l MATCHES "<([^>]+)>")
        list(FIND _std_headers "${CMAKE_MATCH_1}" _i)
        if(_i EQUAL -1)
          list(APPEND _bad "${_f}: <${CMAKE_MATCH_1}>")
        endif()
      elseif(_l MATCHES "\"([^\"]+)\"")
        set(_inc "${CMAKE_MATCH_1}")
        if(NOT _inc MATCHES "^(core|gfx|sound|script)/")
          list(APPEND _bad "${_f}: \"${_inc}\"")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()
if(_bad)
  string(REPLACE ";" "\n  " _msg "${_bad}")
  message(FATAL_ERROR "The engine may include only the standard library and its own headers:\n  ${_msg}")
endif()
