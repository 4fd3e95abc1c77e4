# cmake -DROOT=<source dir> -P CheckLayers.cmake
#
# What each part of the tree may include, checked on every build:
#   - The engine is built in layers, bottom to top: platform, codecs, player, driver, and above
#     them the headless run. A file of a layer may include its own layer and the layers below
#     it, and of the rest the C++ standard library only (headless also its JSON, hashing,
#     vector-instruction and CPU-affinity headers).
#   - The hosts (app, tools, web) include nothing of each other: what two hosts need belongs
#     below them.
#   - Nothing but the tests, the benchmarks and the fuzz targets includes tests/ or bench/.
# Each offending include is reported with the file that has it and the file it names.
set(_layers platform codecs player driver headless)
set(_hosts app tools web)
set(_std_headers
  algorithm any array atomic barrier bit bitset cassert cctype cerrno cfloat charconv chrono
  cinttypes climits cmath compare concepts condition_variable cstddef cstdint cstdio cstdlib
  cstring ctime deque exception filesystem fstream functional future initializer_list iomanip
  ios iosfwd iostream istream iterator latch limits list map memory memory_resource mutex new
  numbers numeric optional ostream queue random ranges ratio semaphore set shared_mutex span
  sstream stack stdexcept stop_token streambuf string string_view system_error thread tuple
  type_traits typeinfo unordered_map unordered_set utility variant vector version)
# What the headless layer may include beyond the standard library.
set(_headless_headers_regex "^(nlohmann/.*|openssl/.*|immintrin\\.h|sched\\.h)$")

set(_bad "")

# The includes of one file, as "<name>" or "\"name\"" entries of the list named by `out`.
function(_includes file out)
  file(STRINGS "${ROOT}/${file}" _lines REGEX "^[ \t]*#[ \t]*include")
  set(_found "")
  foreach(_l IN LISTS _lines)
    if(_l MATCHES "<([^>]+)>")
      list(APPEND _found "<${CMAKE_MATCH_1}>")
    elseif(_l MATCHES "\"([^\"]+)\"")
      list(APPEND _found "\"${CMAKE_MATCH_1}\"")
    endif()
  endforeach()
  set(${out} "${_found}" PARENT_SCOPE)
endfunction()

# The layers.
set(_level 0)
foreach(_layer IN LISTS _layers)
  # The layers this one may include: itself and every one below it.
  list(SUBLIST _layers 0 ${_level} _below)
  list(APPEND _below ${_layer})
  string(REPLACE ";" "|" _allowed "${_below}")
  string(REPLACE ";" ", " _allowedText "${_below}")
  file(GLOB_RECURSE _files RELATIVE "${ROOT}" "${ROOT}/${_layer}/*.h" "${ROOT}/${_layer}/*.cpp")
  foreach(_f IN LISTS _files)
    _includes("${_f}" _incs)
    foreach(_inc IN LISTS _incs)
      if(_inc MATCHES "^<(.*)>$")
        set(_name "${CMAKE_MATCH_1}")
        list(FIND _std_headers "${_name}" _i)
        if(_i EQUAL -1 AND NOT (_layer STREQUAL "headless" AND _name MATCHES
                                "${_headless_headers_regex}"))
          list(APPEND _bad "${_f} includes <${_name}>, which is not the standard library")
        endif()
      elseif(_inc MATCHES "^\"(.*)\"$")
        set(_name "${CMAKE_MATCH_1}")
        if(NOT _name MATCHES "^(${_allowed})/")
          list(APPEND _bad "${_f} includes ${_name}: ${_layer}/ may include only ${_allowedText}")
        endif()
      endif()
    endforeach()
  endforeach()
  math(EXPR _level "${_level} + 1")
endforeach()

# The hosts, and everything else outside the tests, benchmarks and fuzz targets.
file(GLOB _top RELATIVE "${ROOT}" "${ROOT}/*")
foreach(_dir IN LISTS _top)
  if(NOT IS_DIRECTORY "${ROOT}/${_dir}" OR _dir MATCHES "^(\\..*|build|tests|bench|fuzz)$")
    continue()
  endif()
  list(FIND _hosts "${_dir}" _isHost)
  set(_otherHosts ${_hosts})
  list(REMOVE_ITEM _otherHosts "${_dir}")
  string(REPLACE ";" "|" _others "${_otherHosts}")
  file(GLOB_RECURSE _files RELATIVE "${ROOT}" "${ROOT}/${_dir}/*.h" "${ROOT}/${_dir}/*.cpp")
  foreach(_f IN LISTS _files)
    if(_f MATCHES "/node_modules/")
      continue()
    endif()
    _includes("${_f}" _incs)
    foreach(_inc IN LISTS _incs)
      if(NOT _inc MATCHES "^\"(.*)\"$")
        continue()
      endif()
      set(_name "${CMAKE_MATCH_1}")
      if(_name MATCHES "^(tests|bench)/")
        list(APPEND _bad
             "${_f} includes ${_name}: only tests, benchmarks and fuzz targets may include tests/ or bench/")
      elseif(NOT _isHost EQUAL -1 AND _name MATCHES "^(${_others})/")
        list(APPEND _bad
             "${_f} includes ${_name}: the hosts (app, tools, web) include nothing of each other")
      endif()
    endforeach()
  endforeach()
endforeach()

if(_bad)
  string(REPLACE ";" "\n  " _msg "${_bad}")
  message(FATAL_ERROR "A file includes what its part of the tree may not:\n  ${_msg}\n"
                      "(engine layers, bottom to top: platform, codecs, player, driver, headless;"
                      " hosts: app, tools, web)")
endif()
