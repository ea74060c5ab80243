# quillon_generate_idl(<out-var> OUTPUT_DIR <dir> IDL <files...> [INCLUDE_DIRS <dirs...>])
# Runs omniidl's C++ back end (with Any support) on each file at build time and
# sets <out-var> to the generated sources (<name>SK.cc and <name>DynSK.cc).
# Headers are <name>.hh in OUTPUT_DIR.
find_program(OMNIIDL_EXECUTABLE omniidl REQUIRED)

function(quillon_generate_idl out_var)
  cmake_parse_arguments(A "" "OUTPUT_DIR" "IDL;INCLUDE_DIRS;DEPENDS" ${ARGN})
  file(MAKE_DIRECTORY ${A_OUTPUT_DIR})
  set(include_flags)
  foreach(dir ${A_INCLUDE_DIRS})
    list(APPEND include_flags -I${dir})
  endforeach()
  set(sources)
  foreach(idl ${A_IDL})
    get_filename_component(idl_abs ${idl} ABSOLUTE)
    get_filename_component(name ${idl} NAME_WE)
    set(hh ${A_OUTPUT_DIR}/${name}.hh)
    set(sk ${A_OUTPUT_DIR}/${name}SK.cc)
    set(dyn ${A_OUTPUT_DIR}/${name}DynSK.cc)
    add_custom_command(
      OUTPUT ${hh} ${sk} ${dyn}
      COMMAND ${OMNIIDL_EXECUTABLE} -bcxx -Wba -Wbh=.hh -Wbs=SK.cc -Wbd=DynSK.cc
              ${include_flags} -C${A_OUTPUT_DIR} ${idl_abs}
      DEPENDS ${idl_abs} ${A_DEPENDS}
      COMMENT "omniidl ${name}.idl"
      VERBATIM)
    list(APPEND sources ${sk} ${dyn})
    # OMNI_UNLOADABLE_STUBS: each interface's nil reference is then a
    # function-local static, made once under the compiler's guard; otherwise
    # _nil() reads the pointer it sets under a lock without that lock, a data
    # race between the first threads that need it.
    set_source_files_properties(${sk} ${dyn} PROPERTIES COMPILE_OPTIONS "-w"
      COMPILE_DEFINITIONS OMNI_UNLOADABLE_STUBS)
  endforeach()
  set(${out_var} ${sources} PARENT_SCOPE)
endfunction()
