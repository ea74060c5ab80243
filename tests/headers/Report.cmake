# The end of a check: fails with each problem on a line of its own, or says
# what held.
function(report problems summary)
  if(problems)
    string(REPLACE ";" "\n" text "${problems}")
    message(FATAL_ERROR "${text}")
  endif()
  message(STATUS "${summary}")
endfunction()
