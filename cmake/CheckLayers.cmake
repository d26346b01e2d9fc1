# Fails when an include crosses a layer the wrong way, climbs out of its folder, or reaches the system
# outside src/platform. Run at configure time and as a test:
#   cmake -DROOT_DIR=<project root> -P CheckLayers.cmake
# (the older -DSOURCE_DIR=<project root>/src names the same root).
if(NOT ROOT_DIR AND SOURCE_DIR)
  get_filename_component(ROOT_DIR "${SOURCE_DIR}/.." ABSOLUTE)
endif()
if(NOT ROOT_DIR OR NOT EXISTS "${ROOT_DIR}/src")
  message(FATAL_ERROR "CheckLayers.cmake needs -DROOT_DIR=<the project root>")
endif()

set(include_line "^[ \t]*#[ \t]*include[ \t]*")
set(violations "")

# Appends every include line of the files that matches what, with the reason.
function(check_includes why what)
  foreach(file ${ARGN})
    file(STRINGS "${file}" hits REGEX "${include_line}${what}")
    foreach(hit ${hits})
      file(RELATIVE_PATH rel "${ROOT_DIR}" "${file}")
      string(STRIP "${hit}" hit)
      list(APPEND violations "${rel}: ${hit} (${why})")
    endforeach()
  endforeach()
  set(violations "${violations}" PARENT_SCOPE)
endfunction()

function(sources_of out)
  set(found "")
  foreach(dir ${ARGN})
    file(GLOB_RECURSE files "${ROOT_DIR}/${dir}/*.h" "${ROOT_DIR}/${dir}/*.cpp")
    list(APPEND found ${files})
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The program's layers. Each rule: a folder of src/, then the folders it must not include from
# (filter/ui counts as filter). loanfilter sits between platform and the tools: it may use platform and
# filter alone.
set(rules
  "platform|filter,account,investing,app,loanfilter,backtest"
  "filter|account,investing,app,loanfilter,backtest"
  "loanfilter|account,investing,app,backtest"
  "backtest|account,investing,app"
  "account|investing,app"
  "investing|app")
foreach(rule ${rules})
  string(REPLACE "|" ";" parts "${rule}")
  list(GET parts 0 layer)
  list(GET parts 1 above)
  string(REPLACE "," "|" above "${above}")
  sources_of(files "src/${layer}")
  check_includes("runs up a layer" "[\"<](${above})/" ${files})
endforeach()

# The tools build on src's logic and platform, never on the program's windows.
sources_of(files tools)
check_includes("a tool includes the program" "[\"<](app|src/app)/" ${files})

# What the tools share speaks to the service interface, never to one service; only the place that picks
# the service for a run knows both.
sources_of(files tools/common)
list(FILTER files EXCLUDE REGEX "/tools/common/ToolRun\\.cpp$")
check_includes("shared tool code names one service" "[\"<](lendingclub|prosper)/" ${files})

# The marketplace stands alone: neither the tools nor the program.
sources_of(files market/src)
check_includes("the market includes a tool or the program" "[\"<](tools|common|lendingclub|app|src/app)/" ${files})

# Includes name a header from an include folder, never by climbing out of their own. The tests of
# tests/, tools/tests and market/tests still do and are left out.
sources_of(files src tools market/src)
list(FILTER files EXCLUDE REGEX "/tools/tests/")
check_includes("climbs out of its folder" "[\"<]\\.\\./" ${files})

# System calls live in src/platform behind functions of our own; tests may use them directly.
sources_of(files src tools market/src)
list(FILTER files EXCLUDE REGEX "/src/platform/")
list(FILTER files EXCLUDE REGEX "/tools/tests/")
check_includes("a system header outside src/platform" "<(unistd\\.h|fcntl\\.h|sys/)" ${files})

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "Includes that break the layers:\n  ${text}")
endif()
