# Run by CPack after it made the ZIP: the same bytes from every build of a version
# (see reproducible_zip.py).
find_program(python python3 REQUIRED)
foreach(zip ${CPACK_PACKAGE_FILES})
  execute_process(COMMAND "${python}" "${CMAKE_CURRENT_LIST_DIR}/reproducible_zip.py" "${zip}"
                          "${CPACK_KELP_RELEASE_DATE}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "could not make ${zip} reproducible")
  endif()
endforeach()
