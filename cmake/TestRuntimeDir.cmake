# A runtime directory (XDG_RUNTIME_DIR) of the test's own, made when configuring: the buyers keep their
# account locks there, and tests that run at the same time on the same test account must not take each
# other's locks, nor those of a developer's own buyers.
function(quorvane_test_runtime_dir test)
  string(REPLACE "/" "_" leaf "${test}")
  set(dir "${CMAKE_BINARY_DIR}/test-runtime/${leaf}")
  file(MAKE_DIRECTORY "${dir}")
  # The buyers use a runtime directory only when nobody else has access to it.
  file(CHMOD "${dir}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "XDG_RUNTIME_DIR=${dir}")
endfunction()
