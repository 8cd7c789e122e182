# SPDX-License-Identifier: MIT
# cmake -DINPUT=FILE -DOUTPUT=FILE -P EmbedBytes.cmake: writes FILE's bytes as a C initializer list, one
# "0x.." a byte, for an array that #includes it.
file(READ "${INPUT}" bytes HEX)
string(LENGTH "${bytes}" length)
if(length EQUAL 0)
    message(FATAL_ERROR "${INPUT} is empty")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
file(WRITE "${OUTPUT}.part" "${bytes}\n")
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
