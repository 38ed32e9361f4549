tests/protocol_tests_autogen/timestamp: \
  /work/main/tests/CMakeLists.txt \
  /work/main/tests/protocol/FrameCodecTest.cpp \
  /work/main/tests/protocol/NumberTextTest.cpp \
  /usr/bin/cmake
