# Additional clean files
cmake_minimum_required(VERSION 3.16)

if("${CONFIG}" STREQUAL "" OR "${CONFIG}" STREQUAL "Debug")
  file(REMOVE_RECURSE
  "src/CMakeFiles/tk47_app_autogen.dir/AutogenUsed.txt"
  "src/CMakeFiles/tk47_app_autogen.dir/ParseCache.txt"
  "src/CMakeFiles/tk47_console_autogen.dir/AutogenUsed.txt"
  "src/CMakeFiles/tk47_console_autogen.dir/ParseCache.txt"
  "src/CMakeFiles/tk47_detect_autogen.dir/AutogenUsed.txt"
  "src/CMakeFiles/tk47_detect_autogen.dir/ParseCache.txt"
  "src/CMakeFiles/tk47_protocol_autogen.dir/AutogenUsed.txt"
  "src/CMakeFiles/tk47_protocol_autogen.dir/ParseCache.txt"
  "src/CMakeFiles/tk47_serial_autogen.dir/AutogenUsed.txt"
  "src/CMakeFiles/tk47_serial_autogen.dir/ParseCache.txt"
  "src/CMakeFiles/tk47core_autogen.dir/AutogenUsed.txt"
  "src/CMakeFiles/tk47core_autogen.dir/ParseCache.txt"
  "src/CMakeFiles/tk47m-console_autogen.dir/AutogenUsed.txt"
  "src/CMakeFiles/tk47m-console_autogen.dir/ParseCache.txt"
  "src/tk47_app_autogen"
  "src/tk47_console_autogen"
  "src/tk47_detect_autogen"
  "src/tk47_protocol_autogen"
  "src/tk47_serial_autogen"
  "src/tk47core_autogen"
  "src/tk47m-console_autogen"
  "tests/CMakeFiles/protocol_tests_autogen.dir/AutogenUsed.txt"
  "tests/CMakeFiles/protocol_tests_autogen.dir/ParseCache.txt"
  "tests/CMakeFiles/tk47_test_support_autogen.dir/AutogenUsed.txt"
  "tests/CMakeFiles/tk47_test_support_autogen.dir/ParseCache.txt"
  "tests/protocol_tests_autogen"
  "tests/tk47_test_support_autogen"
  )
endif()
