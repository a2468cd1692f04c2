# Read by CTest: every sync suite whose name starts with "Pg" needs the private PostgreSQL cluster.
foreach(test_name IN LISTS sync_tests_TESTS)
  if(test_name MATCHES "^Pg")
    set_tests_properties("${test_name}" PROPERTIES FIXTURES_REQUIRED postgres)
  endif()
endforeach()
