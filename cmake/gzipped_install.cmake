# Compresses each source file as Debian installs documentation (gzip -9n: no
# name or time stamp, so the same source gives the same bytes) and installs
# the results into destination.
function(install_gzipped target destination)
  set(outputs)
  foreach(source ${ARGN})
    get_filename_component(name ${source} NAME)
    set(output ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
    add_custom_command(OUTPUT ${output}
      COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh ${CMAKE_CURRENT_SOURCE_DIR}/${source} ${output}
      DEPENDS ${source}
      VERBATIM)
    list(APPEND outputs ${output})
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs})
  install(FILES ${outputs} DESTINATION ${destination})
endfunction()
