# Read by CTest in the backend and backendserver areas: every suite whose name starts
# with "Pg" needs the private PostgreSQL cluster. Each area defines only its own list.
foreach(test_name IN LISTS backend_tests_TESTS backendserver_tests_TESTS)
  if(test_name MATCHES "^Pg")
    set_tests_properties("${test_name}" PROPERTIES FIXTURES_REQUIRED postgres)
  endif()
endforeach()
