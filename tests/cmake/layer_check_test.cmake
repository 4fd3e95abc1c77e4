# cmake -DCHECK=<CheckLayers.cmake> -DWORK=<scratch dir> -P layer_check_test.cmake
#
# Builds small source trees, runs the layer check on each and compares what it says.

# tree(<name> <file> <content> [<file> <content> ...]): a fresh tree under WORK/<name>.
function(tree name)
  set(root "${WORK}/${name}")
  file(REMOVE_RECURSE "${root}")
  set(args ${ARGN})
  list(LENGTH args n)
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET args ${i} path)
    list(GET args ${j} text)
    file(WRITE "${root}/${path}" "${text}\n")
  endforeach()
endfunction()

# expect(<name> PASS|FAIL [<text that the message must hold> ...])
function(expect name outcome)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${WORK}/${name} -P ${CHECK}
                  RESULT_VARIABLE result ERROR_VARIABLE said OUTPUT_QUIET)
  if(outcome STREQUAL "PASS" AND NOT result EQUAL 0)
    message(FATAL_ERROR "${name}: the check failed a sound tree:\n${said}")
  elseif(outcome STREQUAL "FAIL")
    if(result EQUAL 0)
      message(FATAL_ERROR "${name}: the check passed a tree it must refuse")
    endif()
    foreach(text IN LISTS ARGN)
      string(FIND "${said}" "${text}" at)
      if(at EQUAL -1)
        message(FATAL_ERROR "${name}: the message does not say \"${text}\":\n${said}")
      endif()
    endforeach()
  endif()
endfunction()

tree(downward
  "platform/a.h" "#include <cstdint>"
  "codecs/b.h" "#include \"platform/a.h\""
  "player/script/c.cpp" "#include \"codecs/b.h\"\n#include \"player/d.h\""
  "driver/e.cpp" "#include \"player/script/c.h\"\n#include \"platform/a.h\"")
expect(downward PASS)

tree(upward
  "platform/a.h" "#include <cstdint>"
  "codecs/picture.cpp" "#include \"platform/a.h\"\n  #  include \"player/player.h\"")
expect(upward FAIL "codecs/picture.cpp includes player/player.h"
       "codecs/ may include only platform, codecs")

tree(sideways_to_a_host
  "player/x.cpp" "#include \"app/main_frame.h\"")
expect(sideways_to_a_host FAIL "player/x.cpp includes app/main_frame.h")

tree(toolkit
  "driver/y.cpp" "#include <QtCore/QTimer>")
expect(toolkit FAIL "driver/y.cpp includes <QtCore/QTimer>, which is not the standard library")

tree(headless_above_the_engine
  "driver/run_driver.h" "#include <cstdint>"
  "headless/run.cpp" "#include \"driver/run_driver.h\"\n#include <nlohmann/json.hpp>\n#include <openssl/evp.h>"
  "tools/rks/main.cpp" "#include \"headless/run.h\"\n#include <CLI/CLI.hpp>"
  "tests/tools/t.cpp" "#include \"bench/web/w.h\"\n#include \"tools/rks/c.h\"\n#include \"app/a.h\"")
expect(headless_above_the_engine PASS)

tree(headless_toolkit
  "headless/render.cpp" "#include <libavcodec/avcodec.h>\n#include \"tools/render/render.h\"")
expect(headless_toolkit FAIL
       "headless/render.cpp includes <libavcodec/avcodec.h>, which is not the standard library"
       "headless/render.cpp includes tools/render/render.h: headless/ may include only")

tree(hosts_apart
  "app/debugger/w.cpp" "#include \"tools/check/script_check.h\""
  "web/engine/b.cpp" "#include \"bench/web/engine_workloads.h\""
  "examples/e.cpp" "#include \"tests/support/scenario_writer.h\"")
expect(hosts_apart FAIL
       "app/debugger/w.cpp includes tools/check/script_check.h: the hosts (app, tools, web) include nothing of each other"
       "web/engine/b.cpp includes bench/web/engine_workloads.h: only tests, benchmarks and fuzz targets"
       "examples/e.cpp includes tests/support/scenario_writer.h")
