# cmake -DPACK=<scripts/pack-vscode> -DOUT=<file.vsix> -DUNZIP=<unzip> -P vscode_package_test.cmake
#
# The editor extension packs into a .vsix holding what an editor reads, and its launch
# configuration offers every attribute `rks debug` takes.
file(REMOVE "${OUT}")
execute_process(COMMAND "${PACK}" "${OUT}" RESULT_VARIABLE _result ERROR_VARIABLE _error)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "pack-vscode failed: ${_error}")
endif()
execute_process(COMMAND "${UNZIP}" -Z1 "${OUT}" OUTPUT_VARIABLE _entries RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "${OUT} is no zip")
endif()
foreach(_entry "[Content_Types].xml" extension.vsixmanifest extension/package.json
               extension/extension.js)
  string(FIND "${_entries}" "${_entry}\n" _at)
  if(_at EQUAL -1)
    message(FATAL_ERROR "${OUT} lacks ${_entry}:\n${_entries}")
  endif()
endforeach()

execute_process(COMMAND "${UNZIP}" -p "${OUT}" extension/package.json OUTPUT_VARIABLE _package)
string(JSON _type GET "${_package}" contributes debuggers 0 type)
string(JSON _main GET "${_package}" main)
if(NOT _type STREQUAL "rks" OR NOT _main STREQUAL "./extension.js")
  message(FATAL_ERROR "the debugger is \"${_type}\" from \"${_main}\"")
endif()
foreach(_attribute program args stopOnEntry options keys realtime)
  string(JSON _kind ERROR_VARIABLE _missing GET "${_package}" contributes debuggers 0
         configurationAttributes launch properties ${_attribute} type)
  if(_missing)
    message(FATAL_ERROR "the launch configuration lacks ${_attribute}")
  endif()
endforeach()
