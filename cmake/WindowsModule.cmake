# What a Windows host needs of the module beyond its code: the entry under its plain name `main`
# (a .def file, since a C++ program cannot define a function of that name and 32-bit Windows would
# otherwise decorate it as _main), and the version resource that hosts and Explorer show.
function(sixband_windows_module target)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/plugin/sixband.def)
  sixband_windows_version_resource(${target} ${PROJECT_SOURCE_DIR}/plugin/VersionInfo.rc.in)
endfunction()

# A version resource, filled in from a template with the project's variables: what Explorer's
# properties page shows of a DLL. Each target gets its own file, as each binary has its own identity.
function(sixband_windows_version_resource target template)
  enable_language(RC)
  set(resource ${CMAKE_CURRENT_BINARY_DIR}/${target}.VersionInfo.rc)
  configure_file(${template} ${resource} @ONLY)
  target_sources(${target} PRIVATE ${resource})
endfunction()
