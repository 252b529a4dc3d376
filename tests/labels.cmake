# view_discovered_labels(TARGET LABEL...): every test that
# gtest_discover_tests finds in TARGET carries these labels. (Given to
# gtest_discover_tests as one property's value, a list is split into
# properties of their own: the labels are set on the tests it found,
# TARGET_TESTS, once it has found them.)
function(view_discovered_labels target)
  set(file "${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake")
  file(WRITE "${file}" "if(${target}_TESTS)\n"
    "  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${ARGN}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
endfunction()
