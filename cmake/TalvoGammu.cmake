# Tests that cross-check PDUs with python3-gammu, an independent codec.
#
# talvo_add_gammu_test(<subsystem> <name> <script> <arguments...>) adds the
# script test <subsystem>.<name> (see TalvoTesting.cmake), which runs
# <script> with a python3 that can import gammu. Where python3-gammu is missing the script
# says so and exits 77, and where there is no python3 at all the test itself
# does: ctest counts either as skipped, not failed.

# python3-gammu comes with the system's interpreter, while the python3 that
# find_package(Python3) finds first may be another one (pyenv, a virtual
# environment). So that interpreter is tried first, then each python3 on
# PATH; the first that imports gammu is taken, else the one found.
function(talvo_find_gammu_python variable)
  find_package(Python3 COMPONENTS Interpreter QUIET)
  set(candidates)
  if(Python3_Interpreter_FOUND)
    list(APPEND candidates "${Python3_EXECUTABLE}")
  endif()
  string(REPLACE ":" ";" path "$ENV{PATH}")
  foreach(directory IN LISTS path)
    if(EXISTS "${directory}/python3")
      list(APPEND candidates "${directory}/python3")
    endif()
  endforeach()
  set(chosen "")
  if(Python3_Interpreter_FOUND)
    set(chosen "${Python3_EXECUTABLE}")
  endif()
  foreach(candidate IN LISTS candidates)
    execute_process(COMMAND "${candidate}" -c "import gammu"
                    RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
    if(failed EQUAL 0)
      set(chosen "${candidate}")
      break()
    endif()
  endforeach()
  set(${variable} "${chosen}" PARENT_SCOPE)
endfunction()

function(talvo_add_gammu_test subsystem name script)
  talvo_find_gammu_python(python)
  if(python)
    set(command "${python}" "${script}" ${ARGN})
  else()
    set(why "python3 not found: ${subsystem}.${name} needs python3 with python3-gammu; skipping")
    set(command sh -c "echo '${why}'; exit 77")
  endif()
  talvo_add_script_test(${subsystem} ${name} COMMAND ${command} PROPERTIES SKIP_RETURN_CODE 77)
endfunction()
