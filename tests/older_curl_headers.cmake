# Compiles the tool's libcurl calls against libcurl headers older than 7.87,
# which do not name CURLOPT_QUICK_EXIT: the installed headers, copied, with
# that option taken out and their version set back to 7.86.
#
#   cmake -DCXX=<compiler> -DCURL_INCLUDE_DIR=<dir holding curl/>
#         -DSOURCE_DIR=<project> -DWORK_DIR=<scratch> -P older_curl_headers.cmake
foreach(var IN ITEMS CXX CURL_INCLUDE_DIR SOURCE_DIR WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "older_curl_headers: ${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
file(COPY "${CURL_INCLUDE_DIR}/curl" DESTINATION "${WORK_DIR}/include")

file(READ "${WORK_DIR}/include/curl/curl.h" header)
string(REGEX REPLACE "[^\n]*CURLOPT_QUICK_EXIT[^\n]*\n" "" header "${header}")
file(WRITE "${WORK_DIR}/include/curl/curl.h" "${header}")
file(READ "${WORK_DIR}/include/curl/curlver.h" version)
string(REGEX REPLACE "#define LIBCURL_VERSION_NUM 0x[0-9a-fA-F]+" "#define LIBCURL_VERSION_NUM 0x075600"
       version "${version}")
file(WRITE "${WORK_DIR}/include/curl/curlver.h" "${version}")

set(cpp "${SOURCE_DIR}/cpp")
set(common -std=c++17 -fsyntax-only -Wall -Wextra -Werror -isystem "${WORK_DIR}/include")
set(current -I${cpp}/commands -I${cpp}/console -I${cpp}/api -I${cpp})
set(gen1 -I${cpp}/gen1/commands ${current})
foreach(check IN ITEMS "current;commands/HttpClient.cpp" "current;commands/HttpClientCalls.cpp"
                       "current;commands/CurlLibrary.cpp" "gen1;commands/HttpClient.cpp"
                       "gen1;gen1/commands/HttpClientCalls.cpp")
  list(GET check 0 generation)
  list(GET check 1 file)
  execute_process(COMMAND "${CXX}" ${common} ${${generation}} "${cpp}/${file}"
                  RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(failed)
    message(FATAL_ERROR "${file} (${generation}) does not compile against libcurl 7.86 headers:\n${out}")
  endif()
endforeach()
message(STATUS "the libcurl calls compile against libcurl 7.86 headers")
