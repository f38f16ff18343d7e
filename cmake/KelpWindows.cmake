# A manifest and a version resource for each Windows program, from one template.
function(kelp_windows_resources target description)
  if(NOT WIN32)
    return()
  endif()
  set(KELP_PROGRAM ${target})
  set(KELP_DESCRIPTION "${description}")
  set(KELP_MANIFEST "${PROJECT_SOURCE_DIR}/cmake/windows/app.manifest")
  set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}.rc")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/windows/version.rc.in" "${rc}" @ONLY)
  target_sources(${target} PRIVATE "${rc}")
  # The manifest is read when the resource is compiled.
  set_property(SOURCE "${rc}" APPEND PROPERTY OBJECT_DEPENDS "${KELP_MANIFEST}")
endfunction()
