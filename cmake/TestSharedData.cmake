# Where the answers captured from the real services are, handed to a test when it runs: ../shared beside
# the checkout. tests/support/SharedData.h reads it; a test skips where the folder is missing, and fails
# in CI.
function(quorvane_test_shared_data test)
  cmake_path(SET dir NORMALIZE "${PROJECT_SOURCE_DIR}/../shared")
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "QUORVANE_SHARED_DIR=${dir}")
endfunction()
