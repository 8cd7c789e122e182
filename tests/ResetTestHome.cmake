# SPDX-License-Identifier: MIT
# Empties the home the tests run with (cmake -DTEST_HOME=... -DTEST_RUNTIME=... -P ResetTestHome.cmake), so
# that every ctest run starts from an empty one and a test can tell that nothing was written there.
foreach(folder IN ITEMS "${TEST_HOME}" "${TEST_RUNTIME}")
    file(REMOVE_RECURSE "${folder}")
endforeach()
foreach(folder IN ITEMS .config .local/share .local/state .cache)
    file(MAKE_DIRECTORY "${TEST_HOME}/${folder}")
endforeach()
# Qt refuses a runtime folder that others may enter.
file(MAKE_DIRECTORY "${TEST_RUNTIME}")
file(CHMOD "${TEST_RUNTIME}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
