# A runtime directory (XDG_RUNTIME_DIR) of the test's own, made when configuring: the buyers keep their
# account locks there, and tests that run at the same time on the same test account must not take each
# other's locks, nor those of a developer's own buyers. Likewise a state folder (XDG_STATE_HOME), where the
# buyers keep the account journals: emptied before every ctest run, so that no run sees an earlier run's
# orders, and never the developer's own.
add_test(NAME test-state/clean COMMAND ${CMAKE_COMMAND} -E rm -rf "${CMAKE_BINARY_DIR}/test-state")
set_tests_properties(test-state/clean PROPERTIES FIXTURES_SETUP quorvane_test_state)

function(quorvane_test_runtime_dir test)
  string(REPLACE "/" "_" leaf "${test}")
  set(dir "${CMAKE_BINARY_DIR}/test-runtime/${leaf}")
  file(MAKE_DIRECTORY "${dir}")
  # The buyers use a runtime directory only when nobody else has access to it.
  file(CHMOD "${dir}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT
               "XDG_RUNTIME_DIR=${dir};XDG_STATE_HOME=${CMAKE_BINARY_DIR}/test-state/${leaf}")
  set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED quorvane_test_state)
endfunction()
