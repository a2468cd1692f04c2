# Fails when a source includes a path through "../": an include root stops a layer from
# naming another layer's headers, but a path relative to the including file passes it by.
# Run as: cmake -DROOT=<source dir> -P CheckRelativeIncludes.cmake
set(found)
foreach(area core platform diagnostics backend Tavrin tests bench)
  file(GLOB_RECURSE sources ${ROOT}/${area}/*.h ${ROOT}/${area}/*.cpp ${ROOT}/${area}/*.in)
  foreach(source ${sources})
    file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\./")
    foreach(line ${lines})
      file(RELATIVE_PATH name ${ROOT} ${source})
      list(APPEND found "${name}: ${line}")
    endforeach()
  endforeach()
endforeach()
if(found)
  list(JOIN found "\n  " text)
  message(FATAL_ERROR "Includes through \"../\" (name the header from its layer's root instead):\n  ${text}")
endif()
