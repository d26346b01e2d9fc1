# Fails when a lower layer includes a header of a layer above it. Run at configure time and as a test:
#   cmake -DSOURCE_DIR=<src> -P CheckLayers.cmake
# Each rule: a folder, then the folders it must not include from (filter/ui counts as filter).
set(rules
  "platform|filter,loanfilter,account,investing,app"
  "filter|loanfilter,account,investing,app"
  "loanfilter|account,investing,app"
  "account|investing,app"
  "investing|app")

set(violations "")
foreach(rule ${rules})
  string(REPLACE "|" ";" parts "${rule}")
  list(GET parts 0 layer)
  list(GET parts 1 above)
  string(REPLACE "," "|" above "${above}")
  file(GLOB_RECURSE files "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.cpp")
  foreach(file ${files})
    file(STRINGS "${file}" hits REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](${above})/")
    foreach(hit ${hits})
      file(RELATIVE_PATH rel "${SOURCE_DIR}" "${file}")
      string(STRIP "${hit}" hit)
      list(APPEND violations "${rel}: ${hit}")
    endforeach()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "An include runs up a layer:\n  ${text}")
endif()
